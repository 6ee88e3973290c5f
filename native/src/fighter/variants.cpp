#include "fighter/variants.hpp"

#include <vector>

#include "common/fs.hpp"
#include "common/log.hpp"
#include "ship/hull_resolution.hpp"

namespace hullscope::fighter {
namespace {

namespace fs = std::filesystem;

// A candidate that does not exist fails to open like one that cannot be read: either way
// it is passed over, so no separate existence test is made.
std::optional<std::string> hull_id_of(const fs::path& candidate) {
  auto doc = common::read_json_lenient(candidate);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto it = doc->find("hullId");
  if (it == doc->end() || !it->is_string()) return std::nullopt;
  std::string id = it->get<std::string>();
  if (id.empty()) return std::nullopt;
  return id;
}

// The sub-folders of `parent` joined with `file`, in listing order, leaving out any path
// already in `tried`.
std::vector<fs::path> sibling_candidates(const fs::path& parent, const std::string& file,
                                         const std::vector<fs::path>& tried) {
  std::vector<fs::path> out;
  if (parent.empty() || !common::path_exists(parent)) return out;
  std::error_code ec;
  fs::directory_iterator it(parent, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!fs::is_directory(it->path(), type_ec) || type_ec) continue;
    fs::path candidate = it->path() / file;
    bool seen = false;
    for (const auto& t : tried) seen = seen || t == candidate;
    for (const auto& t : out) seen = seen || t == candidate;
    if (!seen) out.push_back(std::move(candidate));
  }
  return out;
}

}  // namespace

fs::path base_fighter_variants_dir(const fs::path& game_dir) {
  return game_dir / "voidfarer-core" / "data" / "variants" / "fighters";
}

VariantHullId find_variant_hull_id(const fs::path& variants_dir, const fs::path& hulls_dir,
                                   std::string_view variant_id) {
  if (variant_id.empty() || !common::names_file_inside(variant_id)) return {};
  const std::string file = std::string(variant_id) + ".variant";
  std::vector<fs::path> first{variants_dir / file, hulls_dir / file};
  for (const auto& candidate : first)
    if (auto id = hull_id_of(candidate)) return {std::move(*id), common::path_text(candidate)};
  // The siblings are listed only when the two usual places give nothing.
  for (const auto& candidate : sibling_candidates(variants_dir.parent_path(), file, first))
    if (auto id = hull_id_of(candidate)) return {std::move(*id), common::path_text(candidate)};
  return {};
}

WingHull resolve_wing_hull(const fs::path& hulls_dir, const fs::path& variants_dir,
                           const fs::path& game_dir, std::string_view variant_id) {
  VariantHullId found = find_variant_hull_id(variants_dir, hulls_dir, variant_id);
  if (found.hull_id.empty() && !variant_id.empty())
    found = find_variant_hull_id(base_fighter_variants_dir(game_dir), hulls_dir, variant_id);
  WingHull hull;
  hull.hull_id = std::move(found.hull_id);
  hull.variant_path = std::move(found.variant_path);
  if (hull.hull_id.empty()) return hull;
  auto match = ship::find_hull(hulls_dir, game_dir, hull.hull_id, "hullName");
  if (!match) {
    common::log_line("[fighter][resolve_ship] .ship/.skin file not found: hull_id=" + hull.hull_id);
    return hull;
  }
  hull.hull_name = std::move(match->data.name_value);
  hull.sprite_path = std::move(match->data.sprite_name);
  hull.raw_ship = std::move(match->data.raw);
  return hull;
}

}  // namespace hullscope::fighter
