#include "ship/list_load.hpp"

#include <chrono>
#include <filesystem>

#include "common/cache_store.hpp"
#include "common/fs.hpp"
#include "common/game_dir.hpp"
#include "common/log.hpp"
#include "common/parallel.hpp"
#include "common/text.hpp"
#include "ship/hull_table.hpp"

namespace hullscope::ship {
namespace {

namespace fs = std::filesystem;
using common::fail;
using common::Result;

constexpr std::string_view kKind = "ships";

int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct SourceScan {
  fs::path hulls;
  std::string source;
  std::string display;
  std::string mod_dir;
  bool is_mod = false;
  Result<std::vector<Ship>> ships = std::vector<Ship>{};
};

void scan_source(const fs::path& game_dir, SourceScan& s) {
  const std::string hulls = common::path_text(s.hulls);
  common::log_line(s.is_mod
                       ? "[ship][scan] 处理 mod=" + s.source + "(" + s.display + ") 目录: " + hulls
                       : "[ship][scan] 处理 vanilla: " + hulls);
  s.ships = load_ship_source(s.hulls, game_dir, s.source, s.display, s.mod_dir);
  if (!s.ships) return;
  const std::string n = std::to_string(s.ships->size());
  common::log_line(s.is_mod ? "[ship][scan]   mod " + s.source + ": " + n + " ships"
                            : "[ship][scan] vanilla: " + n + " ships");
}

// The mod folder as text for the sprite lookup; "" when it is not UTF-8, since a path
// with replacement characters in it would name another folder.
std::string mod_dir_text(const fs::path& dir) {
  return common::is_valid_utf8(dir.native()) ? dir.native() : std::string();
}

}  // namespace

Result<std::vector<Ship>> load_all_ships(const std::string& game_dir) {
  auto mods = common::scan_mod_names(game_dir);
  if (!mods) return fail(mods.error());

  const fs::path root(game_dir);
  std::vector<SourceScan> sources;
  fs::path base = root / "voidfarer-core" / "data" / "hulls";
  if (common::path_exists(base)) sources.push_back({base, "vanilla", "原版", "", false});
  for (const auto& [name, display] : *mods) {
    fs::path mod_dir = root / "mods" / name;
    fs::path hulls = mod_dir / "data" / "hulls";
    if (!common::path_exists(hulls) || !common::path_exists(hulls / "ship_data.csv")) continue;
    sources.push_back({hulls, name, display, mod_dir_text(mod_dir), true});
  }
  // Sources are independent, so they are read on several threads; their lines are printed
  // and their ships joined in source order, as a one-by-one walk would, up to the first
  // source that failed.
  auto lines = common::parallel_for_captured(sources.size(), 1,
                                             [&](size_t i) { scan_source(root, sources[i]); });
  std::vector<Ship> all;
  for (size_t i = 0; i < sources.size(); ++i) {
    common::log_raw(lines[i]);
    auto& s = sources[i];
    if (!s.ships) return fail(s.ships.error());
    std::move(s.ships->begin(), s.ships->end(), std::back_inserter(all));
  }
  common::log_line("[ship][scan] done, total ships=" + std::to_string(all.size()));
  return all;
}

ShipWithScore attach_placeholder_ship_score(Ship ship) {
  ShipWithScore e{std::move(ship), {}};
  e.score.comment = "评分功能开发中";
  return e;
}

namespace {

Result<ShipsPayload> load_from_cache() {
  auto cached = common::load_list_cache<ShipsPayload>(kKind);
  if (!cached) return fail(cached.error());
  if (!*cached) return fail("NEED_GAME_DIR");
  return std::move(**cached);
}

Result<ShipsPayload> load_from_dir(const std::string& game_dir) {
  auto ships = load_all_ships(game_dir);
  if (!ships) return fail(ships.error());
  ShipsPayload payload;
  payload.ships.reserve(ships->size());
  for (auto& s : *ships) payload.ships.push_back(attach_placeholder_ship_score(std::move(s)));

  auto env_hash = common::compute_env_hash(game_dir);
  if (!env_hash) return fail(env_hash.error());
  common::CacheMeta meta{game_dir, std::move(*env_hash), unix_now()};
  if (auto w = common::write_list_cache(kKind, meta, payload); !w) return fail(w.error());
  common::log_line("[ship] cache written, ships=" + std::to_string(payload.ships.size()));
  return payload;
}

}  // namespace

Result<ShipsPayload> load_ship_list(const std::optional<std::string>& game_dir) {
  auto result = game_dir ? load_from_dir(*game_dir) : load_from_cache();
  if (!result) return fail(result.error().message);
  return result;
}

}  // namespace hullscope::ship
