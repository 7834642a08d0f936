// The lossless transmission line (122, "Line") as a netlist line: ports 1-2 and 3-4, the characteristic
// impedance as its value and the delay setting De ("De=", written even when 0, stored after the component
// record). De up to 0.5 is the one-way delay in seconds; above 0.5 it is the frequency in hertz at which the
// line is a quarter wavelength long. A composite whose parts are built by the line model.
#pragma once

#include "circuit/composite_component.h"
#include "circuit/line_types.h"

namespace voltrace::devices {

class Line : public circuit::CompositeComponent {
 public:
  Line() = default;
  explicit Line(const circuit::LineArguments& arguments);
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kLine; }
  [[nodiscard]] int PinCount() const override { return 4; }

  void Store(circuit::ObjectStream& stream) override;
  [[nodiscard]] bool Load(circuit::ObjectStream& stream) override;
  void AppendTypeText(std::string& buffer, char separator) override;

  [[nodiscard]] circuit::Extended GetDelaySetting() const { return m_delaySetting; }
  void SetDelaySetting(circuit::Extended de);
  // The one-way delay T in seconds: De when De <= 0.5, else 0.25 / De.
  [[nodiscard]] circuit::Extended OneWayDelay() const;

 private:
  circuit::Extended m_delaySetting = 0;
};

}  // namespace voltrace::devices
