#pragma once
// The one reader of statistic texts as 32-bit floats, shared by every table that holds
// numbers as text (weapon statistics, ship and wing tables). It never follows the locale.
#include <optional>
#include <string_view>

namespace hullscope::common {

// The whole of `s` as the nearest binary32: an optional sign, decimal digits with at most
// one point and at least one digit ("5." and ".5" pass), an optional exponent
// ("e"/"E", optional sign, digits); or "inf", "infinity", "nan" in any letter case after
// the optional sign. No blanks, hex forms, "nan(...)", separators or units. Magnitudes
// beyond the float range read as +-inf, below it as +-0. Callers that trim do so first.
std::optional<float> parse_f32_number(std::string_view s);

}  // namespace hullscope::common
