#include "fighter/list_load.hpp"

#include "common/fs.hpp"
#include "common/log.hpp"
#include "fighter/scoring/score.hpp"
#include "fighter/wing_table.hpp"

namespace hullscope::fighter {
namespace {

namespace fs = std::filesystem;

FighterList score_fighter_list(const common::AppPaths& paths, std::vector<Fighter> wings) {
  return FighterList{score_fighters(paths.configs_dir, std::move(wings))};
}

}  // namespace

common::Result<std::vector<Fighter>> scan_fighter_source(const common::Installation& inst,
                                                         const common::Source& s) {
  const fs::path hulls = s.dir / "data" / "hulls";
  const fs::path variants = s.dir / "data" / "variants" / "fighters";
  if (!common::path_exists(hulls)) return std::vector<Fighter>{};
  if (s.is_mod && !common::path_exists(hulls / "wing_data.csv")) return std::vector<Fighter>{};
  const std::string hulls_text = common::path_text(hulls);
  common::log_line(s.is_mod ? "[fighter][scan] 处理 mod=" + s.name + "(" + s.display +
                                  ") 目录: " + hulls_text
                            : "[fighter][scan] 处理 vanilla: " + hulls_text);
  const HullNameMap names = load_hull_name_map(hulls);
  auto wings = load_fighter_source(hulls, variants, fs::path(inst.game_dir), s.name, s.display,
                                   names, common::source_mod_dir(s));
  if (!wings) return wings;
  const std::string count = std::to_string(wings->size());
  common::log_line(s.is_mod ? "[fighter][scan]   mod " + s.name + ": " + count + " wings"
                            : "[fighter][scan] vanilla: " + count + " wings");
  return wings;
}

const common::ListKind<Fighter, FighterList> kFighterList{
    .name = "fighters",
    .boot_miss = {},
    .start_log_prefix = {},
    .reuse_cache = false,
    .cache_miss = {},
    .scan_source = scan_fighter_source,
    .scan_failed = {},
    .scanned = {"[fighter][scan] done, total wings=", ""},
    .score = score_fighter_list,
    .written = {"[fighter] cache written, fighters=", ""},
};

common::Result<FighterList> load_fighter_list(const common::AppPaths& paths,
                                              const std::optional<std::string>& game_dir) {
  return common::load_list(paths, kFighterList, game_dir);
}

}  // namespace hullscope::fighter
