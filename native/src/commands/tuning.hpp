#pragma once
// tune_weights: refits the weapon weights against the anchors over the cached weapons list.
#include <vector>

#include "commands/dispatch.hpp"
#include "weapon/records.hpp"

namespace hullscope::commands {

Reply tune_weights(const CommandContext& ctx, const InvokeBody& call);

// The plain weapon records of a scored list, in list order.
std::vector<weapon::Weapon> collect_weapon_records(std::vector<weapon::WeaponWithScore>&& list);

}  // namespace hullscope::commands
