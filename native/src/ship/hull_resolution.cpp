/*
 * Resolves a hull id to its data from .ship and .skin files, trying the source's hulls folder
 * before the base game's. A .ship file gives its data directly, while a .skin file is laid over
 * the .ship file of the base hull it names. The search takes the name of one extra member to read;
 * the ship entry points pass "hullSize" for it and turn a miss into an empty result.
 */
#include "ship/hull_resolution.hpp"

#include <vector>

#include "common/files/fs.hpp"
#include "common/log.hpp"
#include "common/text/text.hpp"

namespace hullscope::ship {
namespace {

namespace fs = std::filesystem;
using common::JsonDocument;

// The skin's base hull id: "baseHullId" when present at all, else "baseHullID"; it must
// be a non-empty string.
std::optional<std::string> base_hull_id(const JsonDocument& skin) {
  if (!skin.is_object()) return std::nullopt;
  // Presence alone picks the spelling: with "baseHullId" empty and "baseHullID" set to "wolf", the
  // result is still nothing.
  auto id = common::string_member(skin, skin.contains("baseHullId") ? "baseHullId" : "baseHullID");
  if (!id || id->empty()) return std::nullopt;
  return id;
}

// Where one hull id's files are looked for, in order.
struct HullFolders {
  std::vector<fs::path> ships;  // the source's hulls folder, the base game's
  std::vector<fs::path> skins;  // each of those followed by its "skins"
};

fs::path base_hulls_dir(const fs::path& game_dir) {
  return game_dir / "voidfarer-core" / "data" / "hulls";
}

HullFolders hull_folders(const fs::path& hulls_dir, const fs::path& game_dir) {
  const fs::path base = base_hulls_dir(game_dir);
  // The order is the precedence, so a source's file comes before the base game's. Skins are also
  // looked for directly in the hulls folders.
  return {common::distinct_folders({hulls_dir, base}),
          common::distinct_folders({hulls_dir, hulls_dir / "skins", base, base / "skins"})};
}

const common::ItemIdReader& ship_ids() {
  // Built on the first call and kept, so the returned reference stays valid for later searches.
  static const common::ItemIdReader read = common::json_member_id("hullId");
  return read;
}

const common::ItemIdReader& skin_ids() {
  static const common::ItemIdReader read = common::json_member_id("skinHullId");
  return read;
}

// A skin's own value of `member` replaces the base hull's when it is a string with
// something besides blanks in it.
void override_member(const JsonDocument& skin, std::string_view member, std::string& value,
                     common::FlatJsonMap& raw) {
  if (!skin.is_object()) return;
  auto it = skin.find(member);
  if (it == skin.end() || !it->is_string()) return;
  const auto& text = it->get_ref<const std::string&>();
  if (common::trim_view(text).empty()) return;
  value = text;
  raw.insert_or_assign(std::string(member), text);
}

}  // namespace

std::optional<HullFileData> read_hull_file(const fs::path& path, std::string_view name_member) {
  // The order here fixes the indexes below: 0 is the caller's member, 1 the hull name, 2 the
  // sprite name.
  const std::string_view members[] = {name_member, "hullName", "spriteName"};
  auto file = common::read_json_lenient_flat(path, members);
  if (!file) return std::nullopt;
  return HullFileData{std::move(file->members[0]), std::move(file->members[1]),
                      std::move(file->members[2]), std::move(file->flat)};
}

std::optional<HullMatch> find_hull(common::FolderIndex& folders, const fs::path& hulls_dir,
                                   const fs::path& game_dir, std::string_view hull_id,
                                   std::string_view name_member) {
  // The id becomes part of a file name below, so it is checked before any path is built from it.
  if (!common::names_file_inside(hull_id)) return std::nullopt;
  const HullFolders dirs = hull_folders(hulls_dir, game_dir);
  auto take_ship = [&](const fs::path& p) -> std::optional<HullMatch> {
    // A missing file fails its read like an unreadable one, so no separate look first.
    if (auto data = read_hull_file(p, name_member)) return HullMatch{std::move(*data), p};
    return std::nullopt;
  };
  auto take_skin = [&](const fs::path& p) -> std::optional<HullMatch> {
    auto skin = common::read_json_lenient(p, common::kItemFileCap);
    if (!skin) return std::nullopt;
    auto base_id = base_hull_id(*skin);
    // This id comes from the skin file's content and also ends up in a file name, so it gets the
    // same check as the caller's.
    if (!base_id || !common::names_file_inside(*base_id)) return std::nullopt;
    // Only .ship files are searched for the base, so a skin that names another skin as its base
    // gives no match, and skins cannot form a loop.
    auto base =
        common::find_item_file(folders, dirs.ships, *base_id, ".ship", ship_ids(), take_ship);
    if (!base) return std::nullopt;
    // Starts from the base hull's values; the skin then replaces just those it sets to non-blank
    // text. The match reports the skin's path, not the base's.
    HullFileData merged = std::move(base->data);
    override_member(*skin, name_member, merged.name_value, merged.raw);
    override_member(*skin, "hullName", merged.hull_name, merged.raw);
    override_member(*skin, "spriteName", merged.sprite_name, merged.raw);
    common::flatten_json(*skin, "", merged.raw);
    return HullMatch{std::move(merged), p};
  };
  const std::string id(hull_id);
  // File names are tried before the ids inside files, and ships before skins within each round.
  // For "wolf" that means wolf.ship, wolf.skin, a .ship whose "hullId" is "wolf", then a .skin
  // whose "skinHullId" is; so wolf.skin wins over a differently named ship file with that id.
  if (auto m = common::find_by_name(folders, dirs.ships, id + ".ship", take_ship)) return m;
  if (auto m = common::find_by_name(folders, dirs.skins, id + ".skin", take_skin)) return m;
  if (auto m = common::find_by_id(folders, dirs.ships, id, ".ship", ship_ids(), take_ship))
    return m;
  return common::find_by_id(folders, dirs.skins, id, ".skin", skin_ids(), take_skin);
}

std::optional<HullFileData> read_ship_hull_file(const fs::path& path) {
  return read_hull_file(path, "hullSize");
}

ResolvedHull resolve_ship_hull(common::FolderIndex& folders, const fs::path& hulls_dir,
                               const fs::path& game_dir, std::string_view hull_id) {
  auto match = find_hull(folders, hulls_dir, game_dir, hull_id, "hullSize");
  if (!match) {
    common::log_line("[ship][resolve] .ship/.skin file not found: hull_id=" + std::string(hull_id));
    // A miss is no error to the caller, who gets an empty value; the log line is its one other
    // trace.
    return {};
  }
  return ResolvedHull{std::move(match->data.name_value), std::move(match->data.hull_name),
                      std::move(match->data.sprite_name), std::move(match->data.raw),
                      common::path_text(match->file)};
}

bool is_fighter_hull_size(std::string_view hull_size) {
  return common::icu_upper(hull_size) == "FIGHTER";
}

}  // namespace hullscope::ship
