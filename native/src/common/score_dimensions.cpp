/*
 * Derives a scale that brings a high value of a set to 100, and rounds scores.
 */
#include "common/score_dimensions.hpp"

#include <algorithm>
#include <cmath>

namespace hullscope::common {

float p90_scale(std::vector<float> values) {
  // The negated test also drops NaN, which would break the ordering std::sort relies on.
  std::erase_if(values, [](float v) { return !(v > 0.000001f); });
  if (values.empty()) return 1.0f;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const size_t at = static_cast<size_t>(std::ceil(static_cast<float>(n) * 0.9f));
  // For a single value ceil(0.9) is 1, so min brings the index back to 0.
  return 100.0f / values[std::min(at, n - 1)];
}

float round_score(float v) {
  const float rounded = std::round(v * 10.0f) / 10.0f;
  return std::isfinite(rounded) ? rounded : 0.0f;
}

}  // namespace hullscope::common
