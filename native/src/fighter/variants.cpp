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
  auto doc = common::read_json_lenient(candidate, common::kItemFileCap);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto it = doc->find("hullId");
  if (it == doc->end() || !it->is_string()) return std::nullopt;
  std::string id = it->get<std::string>();
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

VariantListings::Folder& VariantListings::folder(const fs::path& dir) {
  auto [at, fresh] = folders_.try_emplace(dir.native());
  Folder& f = at->second;
  if (!fresh) return f;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    f.names.insert(it->path().filename().native());
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !type_ec) f.sub_folders.push_back(it->path());
  }
  f.complete = !ec;
  return f;
}

VariantListings::Folder& VariantListings::sub_folder(Folder& parent, size_t k) {
  if (parent.sub_listings.size() <= k) parent.sub_listings.resize(k + 1);
  if (!parent.sub_listings[k]) parent.sub_listings[k] = &folder(parent.sub_folders[k]);
  return *parent.sub_listings[k];
}

fs::path base_fighter_variants_dir(const fs::path& game_dir) {
  return game_dir / "voidfarer-core" / "data" / "variants" / "fighters";
}

VariantHullId find_variant_hull_id(const fs::path& variants_dir, const fs::path& hulls_dir,
                                   std::string_view variant_id, VariantListings& listings) {
  if (variant_id.empty() || !common::names_file_inside(variant_id)) return {};
  const std::string file = std::string(variant_id) + ".variant";
  const fs::path tried[] = {variants_dir / file, hulls_dir / file};
  for (const auto& candidate : tried)
    if (auto id = hull_id_of(candidate)) return {std::move(*id), common::path_text(candidate)};
  // Then the other sub-folders of the variants folder's parent, and the parent itself; a
  // folder whose listing lacks the file is passed over without opening it. Those candidates
  // differ from each other (one more component, or another entry of the parent), so only
  // the first two can repeat one.
  const fs::path parent = variants_dir.parent_path();
  if (parent.empty()) return {};
  auto try_in = [&](const fs::path& dir) -> std::optional<VariantHullId> {
    fs::path candidate = dir / file;
    if (candidate == tried[0] || candidate == tried[1]) return std::nullopt;
    auto id = hull_id_of(candidate);
    if (!id) return std::nullopt;
    return VariantHullId{std::move(*id), common::path_text(candidate)};
  };
  VariantListings::Folder& listed = listings.folder(parent);
  for (size_t k = 0; k < listed.sub_folders.size(); ++k)
    if (listings.sub_folder(listed, k).may_hold(file))
      if (auto found = try_in(listed.sub_folders[k])) return std::move(*found);
  if (listed.may_hold(file))
    if (auto found = try_in(parent)) return std::move(*found);
  return {};
}

WingHull resolve_wing_hull(const fs::path& hulls_dir, const fs::path& variants_dir,
                           const fs::path& game_dir, std::string_view variant_id,
                           VariantListings& listings) {
  VariantHullId found = find_variant_hull_id(variants_dir, hulls_dir, variant_id, listings);
  if (found.hull_id.empty() && !variant_id.empty())
    found =
        find_variant_hull_id(base_fighter_variants_dir(game_dir), hulls_dir, variant_id, listings);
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
