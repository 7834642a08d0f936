// The remark line (type 115, "Rem"): a plain line whose name holds the remark's text verbatim; no pins.
#pragma once

#include "circuit/line_types.h"
#include "circuit/net_line.h"

namespace voltrace::circuit {

class RemarkLine final : public NetLine {
 public:
  RemarkLine() = default;
  explicit RemarkLine(const LineArguments& arguments) : NetLine(arguments) {}

  [[nodiscard]] std::uint16_t TypeNumber() const override { return line_type::kRemark; }
};

}  // namespace voltrace::circuit
