/*
 * Supplies the shared list loader with what is particular to fighter wings: a table of settings
 * that holds two callbacks. The first turns one source's folders into wings, the second turns the
 * gathered wings into the scored list. The entry point only passes that table on with the caller's
 * arguments, so the order of scanning, scoring and caching is decided in the shared loader.
 */
#include "fighter/list_load.hpp"

#include "common/files/fs.hpp"
#include "fighter/scoring/score.hpp"
#include "fighter/wing_table.hpp"

namespace hullscope::fighter {
namespace {

namespace fs = std::filesystem;

common::Result<std::vector<Fighter>> scan_fighter_source(const common::Installation& inst,
                                                         const common::Source& s,
                                                         const fs::path& hulls,
                                                         common::FolderIndex& folders) {
  const fs::path variants = s.dir / "data" / "variants" / "fighters";
  // The map is built anew at each call from the hulls folder being scanned, before the wings are
  // loaded, because the loader takes it as an argument.
  const HullNameMap names = load_hull_name_map(hulls);
  return load_fighter_source(folders, hulls, variants, fs::path(inst.game_dir), s.name, s.display,
                             names, common::source_mod_dir(s));
}

// Owns the wings it is given and moves them on to the scorer.
FighterList score_fighter_list(const common::AppPaths& paths, std::vector<Fighter> wings) {
  return FighterList{score_fighters(paths.configs_dir, std::move(wings))};
}

}  // namespace

// A base game without a hulls folder, and a mod without a hulls folder or without
// "wing_data.csv" in it, give no wings and no line.
const common::ListKind<Fighter, FighterList> kFighterList{
    .name = "fighters",
    .boot_miss = {},
    .start_log_prefix = {},
    .reuse_cache = false,
    .cache_miss = {},
    .folder = "data/hulls",
    .mod_table = "wing_data.csv",
    .source_tag = "[fighter][scan]",
    .count_noun = "wings",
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
