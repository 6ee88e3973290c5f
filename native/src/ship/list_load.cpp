#include "ship/list_load.hpp"

#include <filesystem>

#include "common/files/fs.hpp"
#include "common/list_road.hpp"
#include "common/log.hpp"
#include "ship/hull_table.hpp"

namespace hullscope::ship {
namespace {

namespace fs = std::filesystem;

common::Result<std::vector<Ship>> scan_ship_source(const common::Installation& inst,
                                                   const common::Source& s, const fs::path& hulls,
                                                   common::FolderIndex& folders) {
  return load_ship_source(folders, hulls, fs::path(inst.game_dir), s.name, s.display,
                          common::source_mod_dir(s));
}

// The score every ship carries while ships are not scored.
ShipWithScore attach_placeholder_ship_score(Ship ship) {
  ShipWithScore e{std::move(ship), {}};
  e.score.comment = "评分功能开发中";
  return e;
}

ShipList attach_placeholder_scores(const common::AppPaths&, std::vector<Ship> ships) {
  ShipList list;
  list.ships.reserve(ships.size());
  for (auto& s : ships) list.ships.push_back(attach_placeholder_ship_score(std::move(s)));
  return list;
}

}  // namespace

// Ships keep none of the weapons' start-up and cache-reuse lines, and a failing source
// fails the load with its own error. The base game needs its hulls folder, a mod its hulls
// folder and its "ship_data.csv"; otherwise the source has no ships and no line.
const common::ListKind<Ship, ShipList> kShipList{
    .name = "ships",
    .boot_miss = {},
    .start_log_prefix = {},
    .reuse_cache = false,
    .cache_miss = {},
    .folder = "data/hulls",
    .mod_table = "ship_data.csv",
    .source_tag = "[ship][scan]",
    .count_noun = "ships",
    .scan_source = scan_ship_source,
    .scan_failed = {},
    .scanned = {"[ship][scan] done, total ships=", ""},
    .score = attach_placeholder_scores,
    .written = {"[ship] cache written, ships=", ""},
};

common::Result<ShipList> load_ship_list(const common::AppPaths& paths,
                                        const std::optional<std::string>& game_dir) {
  return common::load_list(paths, kShipList, game_dir);
}

}  // namespace hullscope::ship
