#include "fighter/variants.hpp"

#include <vector>

#include "common/files/fs.hpp"
#include "common/log.hpp"
#include "ship/hull_resolution.hpp"

namespace hullscope::fighter {

namespace fs = std::filesystem;

VariantFiles::VariantFiles()
    : variant_ids_([this](const fs::path& file) { return read(file).variant_id; }) {}

// A candidate that does not exist fails to open like one that cannot be read: either way
// it is passed over, so no separate existence test is made.
const VariantFiles::Read& VariantFiles::read(const fs::path& file) {
  auto [at, fresh] = files_.try_emplace(file.native());
  if (fresh) {
    if (auto doc = common::read_json_lenient(file, common::kItemFileCap)) {
      at->second.variant_id = common::string_member(*doc, "variantId");
      at->second.hull_id = common::string_member(*doc, "hullId");
    }
  }
  return at->second;
}

std::optional<VariantHullId> VariantFiles::hull_id(const fs::path& file) {
  const auto& id = read(file).hull_id;
  if (!id || id->empty()) return std::nullopt;
  return VariantHullId{*id, common::path_text(file)};
}

namespace {

// The base game's fighter variants.
fs::path base_fighter_variants_dir(const fs::path& game_dir) {
  return game_dir / "voidfarer-core" / "data" / "variants" / "fighters";
}

}  // namespace

VariantHullId find_variant_hull_id(common::FolderIndex& folders, VariantFiles& files,
                                   const fs::path& variants_dir, const fs::path& hulls_dir,
                                   std::string_view variant_id) {
  if (variant_id.empty() || !common::names_file_inside(variant_id)) return {};
  const std::string file = std::string(variant_id) + ".variant";
  auto hull_id = [&](const fs::path& p) { return files.hull_id(p); };
  std::vector<fs::path> dirs = common::distinct_folders({variants_dir, hulls_dir});
  if (auto found = common::find_by_name(folders, dirs, file, hull_id)) return std::move(*found);
  // Then the other sub-folders of the variants folder's parent, and the parent itself. They
  // are listed anyway, so a folder whose listing lacks the file is not opened.
  const size_t named = dirs.size();
  if (const fs::path parent = variants_dir.parent_path(); !parent.empty()) {
    const auto& subs = folders.listing(parent).sub_folders;
    dirs.insert(dirs.end(), subs.begin(), subs.end());
    dirs.push_back(parent);
    dirs = common::distinct_folders(std::move(dirs));
  }
  const std::span<const fs::path> listed(dirs.begin() + static_cast<ptrdiff_t>(named), dirs.end());
  if (auto found =
          common::find_by_name(folders, listed, file, hull_id, common::ExactName::ListFirst))
    return std::move(*found);
  return common::find_by_id(folders, dirs, variant_id, ".variant", files.variant_ids(), hull_id)
      .value_or(VariantHullId{});
}

WingHull resolve_wing_hull(common::FolderIndex& folders, VariantFiles& files,
                           const fs::path& hulls_dir, const fs::path& variants_dir,
                           const fs::path& game_dir, std::string_view variant_id) {
  VariantHullId found = find_variant_hull_id(folders, files, variants_dir, hulls_dir, variant_id);
  if (found.hull_id.empty() && !variant_id.empty())
    found = find_variant_hull_id(folders, files, base_fighter_variants_dir(game_dir), hulls_dir,
                                 variant_id);
  WingHull hull;
  hull.hull_id = std::move(found.hull_id);
  hull.variant_path = std::move(found.variant_path);
  if (hull.hull_id.empty()) return hull;
  auto match = ship::find_hull(folders, hulls_dir, game_dir, hull.hull_id, "hullName");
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
