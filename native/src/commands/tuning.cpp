/*
 * Loads the weapon list without naming a folder, strips each entry to its weapon record and hands
 * the records to the weight search. Each failing stage has its own prefix in the error text.
 */
#include "commands/tuning.hpp"

#include "commands/encoding.hpp"
#include "weapon/list_load.hpp"
#include "weapon/tuner.hpp"

namespace hullscope::commands {

std::vector<weapon::Weapon> collect_weapon_records(std::vector<weapon::WeaponWithScore>&& list) {
  // Taking the list into a local releases what is left of the entries on return, before the search
  // starts.
  std::vector<weapon::WeaponWithScore> items = std::move(list);
  std::vector<weapon::Weapon> records;
  records.reserve(items.size());
  for (auto& item : items) records.push_back(std::move(item.weapon));
  return records;
}

Reply tune_weights(const CommandContext& ctx, const InvokeBody&) {
  auto loaded = weapon::load_weapon_list(ctx.paths, std::nullopt);
  if (!loaded) return failure_reply("加载武器数据失败: " + loaded.error().message);
  auto report = weapon::tune_weights_search(ctx.paths.configs_dir,
                                            collect_weapon_records(std::move(loaded->weapons)));
  if (!report) return failure_reply("调参失败: " + report.error().message);
  return body_reply(weapon::tune_report_json(*report));
}

}  // namespace hullscope::commands
