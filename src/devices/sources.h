// Independent and controlled sources as netlist lines: CVSource (102) and CCSource (103) between pins 1 and
// 2; the controlled sources VCCS (108), VCVS (116), CCCS (118) and CCVS (119) with output pins 1, 2 and control
// pins 3, 4; SquareLaw (110), two pins. All use the common component record.
#pragma once

#include "circuit/component.h"
#include "circuit/line_types.h"

namespace voltrace::devices {

using circuit::Extended;
using circuit::LineArguments;

class CVSource : public circuit::Component {
 public:
  CVSource() = default;
  explicit CVSource(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCVSource; }
};

class CCSource : public circuit::Component {
 public:
  CCSource() = default;
  explicit CCSource(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCCSource; }
};

class SquareLaw : public circuit::Component {
 public:
  SquareLaw() = default;
  explicit SquareLaw(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kSquareLaw; }
};

// A source with output pins 1, 2 and control pins 3, 4.
class ControlledSource : public circuit::Component {
 public:
  ControlledSource() = default;
  explicit ControlledSource(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] int PinCount() const override { return 4; }
};

class VCCS : public ControlledSource {
 public:
  VCCS() = default;
  explicit VCCS(const LineArguments& arguments) : ControlledSource(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kVCCS; }
};

class VCVS : public ControlledSource {
 public:
  VCVS() = default;
  explicit VCVS(const LineArguments& arguments) : ControlledSource(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kVCVS; }
};

class CCCS : public ControlledSource {
 public:
  CCCS() = default;
  explicit CCCS(const LineArguments& arguments) : ControlledSource(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCCCS; }
};

class CCVS : public ControlledSource {
 public:
  CCVS() = default;
  explicit CCVS(const LineArguments& arguments) : ControlledSource(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCCVS; }
};

}  // namespace voltrace::devices
