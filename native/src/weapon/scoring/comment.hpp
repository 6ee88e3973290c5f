#pragma once
// The one-line comment of a scored weapon.
#include <string>
#include <string_view>

#include "weapon/scoring/metrics.hpp"

namespace hullscope::weapon {

// The grade of the unrounded total plus the burst, high-explosive and charge-up remarks.
std::string build_weapon_comment(float total, float burst_score, const WeaponMetrics& metrics,
                                 std::string_view slot_text);

}  // namespace hullscope::weapon
