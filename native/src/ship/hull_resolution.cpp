#include "ship/hull_resolution.hpp"

#include <array>

#include "common/fs.hpp"
#include "common/log.hpp"
#include "common/text.hpp"

namespace hullscope::ship {
namespace {

namespace fs = std::filesystem;
using common::JsonDocument;

// The skin's base hull id: "baseHullId" when present at all, else "baseHullID"; it must
// be a non-empty string.
std::optional<std::string> base_hull_id(const JsonDocument& skin) {
  if (!skin.is_object()) return std::nullopt;
  auto it = skin.find("baseHullId");
  if (it == skin.end()) it = skin.find("baseHullID");
  if (it == skin.end() || !it->is_string()) return std::nullopt;
  std::string id = it->get<std::string>();
  if (id.empty()) return std::nullopt;
  return id;
}

// The first of the two hulls folders holding a readable "<id>.ship".
std::optional<HullMatch> find_ship_file(const std::array<fs::path, 2>& dirs, const std::string& id,
                                        std::string_view name_member) {
  for (const auto& dir : dirs) {
    fs::path p = dir / (id + ".ship");
    // A missing file fails its read like an unreadable one, so no separate look first.
    if (auto data = read_hull_file(p, name_member)) return HullMatch{std::move(*data), p};
  }
  return std::nullopt;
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

fs::path base_hulls_dir(const fs::path& game_dir) {
  return game_dir / "voidfarer-core" / "data" / "hulls";
}

std::optional<HullFileData> read_hull_file(const fs::path& path, std::string_view name_member) {
  const std::string_view members[] = {name_member, "spriteName"};
  auto file = common::read_json_lenient_flat(path, members);
  if (!file) return std::nullopt;
  return HullFileData{std::move(file->members[0]), std::move(file->members[1]),
                      std::move(file->flat)};
}

std::optional<HullMatch> find_hull(const fs::path& hulls_dir, const fs::path& game_dir,
                                   std::string_view hull_id, std::string_view name_member) {
  if (!common::names_file_inside(hull_id)) return std::nullopt;
  const std::array<fs::path, 2> dirs{hulls_dir, base_hulls_dir(game_dir)};
  const std::string id(hull_id);
  if (auto ship = find_ship_file(dirs, id, name_member)) return ship;

  for (const auto& dir : dirs) {
    fs::path skin_path = dir / (id + ".skin");
    auto skin = common::read_json_lenient(skin_path, common::kItemFileCap);
    if (!skin) continue;
    auto base_id = base_hull_id(*skin);
    if (!base_id || !common::names_file_inside(*base_id)) continue;
    auto base = find_ship_file(dirs, *base_id, name_member);
    if (!base) continue;
    HullFileData merged = std::move(base->data);
    override_member(*skin, name_member, merged.name_value, merged.raw);
    override_member(*skin, "spriteName", merged.sprite_name, merged.raw);
    common::flatten_json(*skin, "", merged.raw);
    return HullMatch{std::move(merged), skin_path};
  }
  return std::nullopt;
}

std::optional<HullFileData> read_ship_hull_file(const fs::path& path) {
  return read_hull_file(path, "hullSize");
}

ResolvedHull resolve_ship_hull(const fs::path& hulls_dir, const fs::path& game_dir,
                               std::string_view hull_id) {
  auto match = find_hull(hulls_dir, game_dir, hull_id, "hullSize");
  if (!match) {
    common::log_line("[ship][resolve] .ship/.skin file not found: hull_id=" + std::string(hull_id));
    return {};
  }
  return ResolvedHull{std::move(match->data.name_value), std::move(match->data.sprite_name),
                      std::move(match->data.raw), common::path_text(match->file)};
}

bool is_fighter_hull_size(std::string_view hull_size) {
  return common::to_upper(hull_size) == "FIGHTER";
}

}  // namespace hullscope::ship
