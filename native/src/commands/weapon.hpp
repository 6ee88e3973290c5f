#pragma once
// The weapon commands: the weapons list loads, its export and the weapon sprite.
#include <string>

#include "commands/dispatch.hpp"
#include "weapon/records.hpp"

namespace hullscope::commands {

Reply load_data(const CommandContext& ctx, const InvokeBody& call);
Reply load_from_dir(const CommandContext& ctx, const InvokeBody& call);
Reply export_csv(const CommandContext& ctx, const InvokeBody& call);
Reply read_weapon_sprite(const CommandContext& ctx, const InvokeBody& call);

// `{"weapons":[…]}` written straight from the records; the list is released afterwards.
std::string weapons_payload_body(weapon::WeaponList&& payload);

}  // namespace hullscope::commands
