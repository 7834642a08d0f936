// The 80-bit x87 extended real in which all arithmetic of the simulator is done.
#pragma once

#include <limits>

namespace voltrace::numeric {

using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "Extended must be the 80-bit x87 format with a 64-bit mantissa");

}  // namespace voltrace::numeric
