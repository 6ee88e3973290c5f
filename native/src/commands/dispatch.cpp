/*
 * Looks a command name up in a fixed table and runs its body as a pool task, turning whatever the
 * body returns or throws into one reply. All bodies share one signature, so the table can hold
 * plain function pointers, template instances among them. The caller gets its result before the
 * body has necessarily run, so the task owns what it needs.
 */
#include "commands/dispatch.hpp"

#include <array>
#include <exception>

#include "commands/cache.hpp"
#include "commands/encoding.hpp"
#include "commands/fighter.hpp"
#include "commands/reveal.hpp"
#include "commands/ship.hpp"
#include "commands/tuning.hpp"
#include "commands/weapon.hpp"
#include "platform/task_runtime.hpp"

namespace hullscope::commands {
namespace {

using Body = Reply (*)(const CommandContext&, const InvokeBody&);

// A row that gives no kind counts as a cache command; a body that never waits for the cache's lock
// is marked kNoCache instead.
struct Command {
  std::string_view name;
  Body body;
  // Whether the command may wait for the cache's lock: those never take every task thread.
  common::TaskKind kind = common::TaskKind::cache;
};

constexpr auto kNoCache = common::TaskKind::other;

constexpr std::array kCommands{
    Command{"load_data", cached_list_command<kWeaponListCommands>},
    Command{"load_from_dir", folder_list_command<kWeaponListCommands>},
    Command{"get_cached_meta", get_cached_meta},
    Command{"export_csv", export_csv, kNoCache},
    Command{"clear_cache", clear_cache},
    Command{"tune_weights", tune_weights},
    Command{"read_weapon_sprite", read_weapon_sprite, kNoCache},
    Command{"reveal_file", reveal_file, kNoCache},
    Command{"load_ships", cached_list_command<kShipListCommands>},
    Command{"load_ships_from_dir", folder_list_command<kShipListCommands>},
    Command{"read_ship_sprite", read_ship_sprite, kNoCache},
    Command{"load_fighters", cached_list_command<kFighterListCommands>},
    Command{"load_fighters_from_dir", folder_list_command<kFighterListCommands>},
    Command{"read_fighter_sprite", read_fighter_sprite, kNoCache},
};

// Compares whole names in table order; the returned pointer stays good because the table is a
// constant with static storage.
const Command* find_command(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

bool dispatch_command(const CommandContext& ctx, std::string_view name, InvokeBody body,
                      Responder respond) {
  const Command* command = find_command(name);
  if (!command) return false;
  const Body run = command->body;
  // The context is captured by copy and the argument and responder are moved in, because the
  // caller's objects may be gone when the task runs.
  platform::spawn_task(
      [run, ctx, body = std::move(body), respond = std::move(respond)] {
        Reply reply;
        // Whatever the body does, the call gets its one answer.
        try {
          reply = run(ctx, body);
        } catch (const std::exception& e) {
          reply = failure_reply(e.what());
        } catch (...) {
          reply = failure_reply("unknown error");
        }
        // Placed after the try block so that the normal path and both catch paths meet in a single
        // call to the responder.
        respond(std::move(reply));
      },
      command->kind);
  return true;
}

}  // namespace hullscope::commands
