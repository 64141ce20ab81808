#pragma once

#include <cmath>
#include <limits>

namespace kadrion {

// Nearest integer with halves going to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2),
// the rounding every geometry and colour rule of the program uses. Works the same whatever
// rounding mode the processor is set to; out-of-range values saturate, NaN gives 0.
inline int RoundHalfEven(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (x <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  const double floor = std::floor(x);
  const double fraction = x - floor;
  int result = static_cast<int>(floor);
  if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) result += 1;
  return result;
}

}  // namespace kadrion
