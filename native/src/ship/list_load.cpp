#include "ship/list_load.hpp"

#include <filesystem>

#include "common/fs.hpp"
#include "common/list_road.hpp"
#include "common/log.hpp"
#include "ship/hull_table.hpp"

namespace hullscope::ship {
namespace {

namespace fs = std::filesystem;

// The score every ship carries while ships are not scored.
ShipWithScore attach_placeholder_ship_score(Ship ship) {
  ShipWithScore e{std::move(ship), {}};
  e.score.comment = "评分功能开发中";
  return e;
}

ShipList attach_placeholder_scores(const common::AppPaths&, std::vector<Ship> ships) {
  ShipList payload;
  payload.ships.reserve(ships.size());
  for (auto& s : ships) payload.ships.push_back(attach_placeholder_ship_score(std::move(s)));
  return payload;
}

}  // namespace

// Ships keep none of the weapons' start-up and cache-reuse lines, and a failing source
// fails the load with its own error.
const common::ListKind<Ship, ShipList> kShipList{
    .name = "ships",
    .boot_miss = {},
    .start_log_prefix = {},
    .reuse_cache = false,
    .cache_miss = {},
    .scan_source = scan_ship_source,
    .scan_failed = {},
    .scanned = {"[ship][scan] done, total ships=", ""},
    .score = attach_placeholder_scores,
    .written = {"[ship] cache written, ships=", ""},
};

common::Result<std::vector<Ship>> scan_ship_source(const common::Installation& inst,
                                                   const common::Source& s) {
  const fs::path hulls = s.dir / "data" / "hulls";
  if (!common::path_exists(hulls)) return std::vector<Ship>{};
  if (s.is_mod && !common::path_exists(hulls / "ship_data.csv")) return std::vector<Ship>{};
  const std::string hulls_text = common::path_text(hulls);
  common::log_line(s.is_mod ? "[ship][scan] 处理 mod=" + s.name + "(" + s.display +
                                  ") 目录: " + hulls_text
                            : "[ship][scan] 处理 vanilla: " + hulls_text);
  auto ships = load_ship_source(hulls, fs::path(inst.game_dir), s.name, s.display,
                                common::source_mod_dir(s));
  if (!ships) return ships;
  const std::string n = std::to_string(ships->size());
  common::log_line(s.is_mod ? "[ship][scan]   mod " + s.name + ": " + n + " ships"
                            : "[ship][scan] vanilla: " + n + " ships");
  return ships;
}

common::Result<ShipList> load_ship_list(const common::AppPaths& paths,
                                        const std::optional<std::string>& game_dir) {
  return common::load_list(paths, kShipList, game_dir);
}

}  // namespace hullscope::ship
