#pragma once
// The weapon commands: the weapons list loads, its export and the weapon sprite.
#include "commands/args.hpp"
#include "commands/dispatch.hpp"
#include "commands/list_command.hpp"
#include "weapon/list_load.hpp"

namespace hullscope::commands {

// The only list whose folder load answers from its cache, unless the call asks to rescan.
inline constexpr ListCommands kWeaponListCommands{&weapon::kWeaponList, kLoadFromDirArgs};

Reply export_csv(const CommandContext& ctx, const InvokeBody& call);
Reply read_weapon_sprite(const CommandContext& ctx, const InvokeBody& call);

}  // namespace hullscope::commands
