#pragma once
// Binary32 helpers for arithmetic defined on 32-bit floats.
#include <cmath>
#include <cstdint>
#include <limits>

namespace hullscope::common {

// NaN-dropping min/max: a NaN operand gives the other one, so a NaN statistic never
// survives a clamp.
inline float fmax32(float a, float b) { return std::fmax(a, b); }
inline float fmin32(float a, float b) { return std::fmin(a, b); }

// Float -> int32 without undefined behaviour: NaN gives 0, the rest is clamped.
inline int32_t saturating_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace hullscope::common
