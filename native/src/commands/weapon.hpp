#pragma once
// The weapon and common commands: weapon list loads, the cached meta record, export, cache
// clearing, weight tuning and the weapon sprite.
#include <string>
#include <vector>

#include "commands/dispatch.hpp"
#include "weapon/models.hpp"

namespace hullscope::commands {

Reply load_data(const CommandContext& ctx, const InvokeBody& call);
Reply load_from_dir(const CommandContext& ctx, const InvokeBody& call);
Reply get_cached_meta(const CommandContext& ctx, const InvokeBody& call);
Reply export_csv(const CommandContext& ctx, const InvokeBody& call);
Reply clear_cache(const CommandContext& ctx, const InvokeBody& call);
Reply tune_weights(const CommandContext& ctx, const InvokeBody& call);
Reply read_weapon_sprite(const CommandContext& ctx, const InvokeBody& call);

// `{"weapons":[…]}` written straight from the records; the list is released afterwards.
std::string weapons_payload_body(weapon::WeaponsPayload&& payload);

// The plain weapon records of a scored list, in list order.
std::vector<weapon::Weapon> collect_weapon_records(std::vector<weapon::WeaponWithScore>&& list);

}  // namespace hullscope::commands
