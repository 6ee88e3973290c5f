#include "commands/weapon.hpp"

#include "commands/args.hpp"
#include "commands/encoding.hpp"
#include "commands/sprite.hpp"
#include "common/cache_store.hpp"
#include "common/log.hpp"
#include "weapon/list_load.hpp"
#include "weapon/tuner.hpp"

namespace hullscope::commands {

namespace {

Reply weapons_reply(common::Result<weapon::WeaponsPayload> loaded) {
  if (!loaded) return failure_reply(loaded.error());
  return body_reply(weapons_payload_body(std::move(*loaded)));
}

}  // namespace

std::string weapons_payload_body(weapon::WeaponsPayload&& payload) {
  weapon::WeaponsPayload list = std::move(payload);
  std::string body;
  body.reserve(128);
  weapon::append_weapons_payload_compact(body, list);
  return body;
}

std::vector<weapon::Weapon> collect_weapon_records(std::vector<weapon::WeaponWithScore>&& list) {
  std::vector<weapon::WeaponWithScore> items = std::move(list);
  std::vector<weapon::Weapon> records;
  records.reserve(items.size());
  for (auto& item : items) records.push_back(std::move(item.weapon));
  return records;
}

Reply load_data(const CommandContext& ctx, const InvokeBody&) {
  return weapons_reply(weapon::load_weapon_list(ctx.paths, std::nullopt));
}

Reply load_from_dir(const CommandContext& ctx, const InvokeBody& call) {
  auto args = parse_load_from_dir_args(call);
  if (!args) return failure_reply(args.error());
  common::log_line("[load_from_dir] args = " + debug_load_from_dir_args(*args));
  return weapons_reply(weapon::load_weapon_list(ctx.paths, args->game_dir));
}

Reply get_cached_meta(const CommandContext& ctx, const InvokeBody&) {
  auto meta = common::read_cached_meta(ctx.paths);
  if (!meta) return failure_reply(meta.error());
  return json_value_reply(*meta);
}

Reply export_csv(const CommandContext&, const InvokeBody& call) {
  // The rows are only checked for shape; nothing is written.
  auto rows = parse_rows_arg(call, "export_csv");
  if (!rows) return failure_reply(rows.error());
  return null_reply();
}

Reply clear_cache(const CommandContext& ctx, const InvokeBody&) {
  auto cleared = common::clear_cache_dir(ctx.paths);
  if (!cleared) return failure_reply(cleared.error());
  return null_reply();
}

Reply tune_weights(const CommandContext& ctx, const InvokeBody&) {
  auto loaded = weapon::load_weapon_list(ctx.paths, std::nullopt);
  if (!loaded) return failure_reply("加载武器数据失败: " + loaded.error().message);
  auto report = weapon::tune_weights_search(ctx.paths.configs_dir,
                                            collect_weapon_records(std::move(loaded->weapons)));
  if (!report) return failure_reply("调参失败: " + report.error().message);
  auto value = weapon::tune_report_to_value(*report);
  if (!value) return failure_reply("序列化报告失败: " + value.error().message);
  return json_value_reply(*value);
}

Reply read_weapon_sprite(const CommandContext&, const InvokeBody& call) {
  return sprite_reply(parse_read_weapon_sprite_args(call));
}

}  // namespace hullscope::commands
