/*
 * Builds the remark by choosing one grade from the total and appending each extra that applies, in
 * fixed order.
 */
#include "weapon/scoring/comment.hpp"

#include "common/text/text.hpp"

namespace hullscope::weapon {

using common::contains;

std::string build_weapon_comment(float total, float burst_score, const WeaponMetrics& metrics,
                                 std::string_view slot_text) {
  std::string c;
  if (total > 120.0f)
    c = "超纲强度，需重点关注数值。";
  else if (total > 85.0f)
    c = "顶级武器，推荐主力使用。";
  else if (total > 70.0f)
    c = "优秀武器，适合主力输出。";
  else if (total > 50.0f)
    c = "中等强度，可作辅助。";
  else
    c = "较弱，偏向特定场景。";
  if (burst_score > 100.0f) c += " 爆发极高。";
  // The comparison is strict: in a SMALL slot 300 damage earns no remark, 301 does.
  if (metrics.damage_per_shot > damage_threshold(slot_text) &&
      contains(metrics.damage_type_text, "HIGH_EXPLOSIVE"))
    c += " 破甲出色。";
  if (metrics.chargeup > 1.0f) c += " 预热较长，AI不友好。";
  return c;
}

}  // namespace hullscope::weapon
