#include "fighter/variants.hpp"

#include <span>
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

// The lookup by name of one variant search; `dirs` gets the folders it looked into, in order,
// for the lookup by id that follows once every search by name has failed.
std::optional<VariantHullId> find_variant_by_name(common::FolderIndex& folders, VariantFiles& files,
                                                  const fs::path& variants_dir,
                                                  const fs::path& hulls_dir,
                                                  std::string_view variant_id,
                                                  std::vector<fs::path>& dirs) {
  if (variant_id.empty() || !common::names_file_inside(variant_id)) return std::nullopt;
  const std::string file = std::string(variant_id) + ".variant";
  auto hull_id = [&](const fs::path& p) { return files.hull_id(p); };
  std::vector<fs::path> named = common::distinct_folders({variants_dir, hulls_dir});
  dirs.insert(dirs.end(), named.begin(), named.end());
  if (auto found = common::find_by_name(folders, named, file, hull_id)) return found;
  // Then the other sub-folders of the variants folder's parent, and the parent itself. They
  // are listed anyway, so a folder whose listing lacks the file is not opened.
  if (const fs::path parent = variants_dir.parent_path(); !parent.empty()) {
    std::vector<fs::path> all = named;
    const auto& subs = folders.listing(parent).sub_folders;
    all.insert(all.end(), subs.begin(), subs.end());
    all.push_back(parent);
    all = common::distinct_folders(std::move(all));
    const std::span<const fs::path> listed(all.begin() + static_cast<ptrdiff_t>(named.size()),
                                           all.end());
    dirs.insert(dirs.end(), listed.begin(), listed.end());
    return common::find_by_name(folders, listed, file, hull_id, common::ExactName::ListFirst);
  }
  return std::nullopt;
}

VariantHullId find_variant_by_id(common::FolderIndex& folders, VariantFiles& files,
                                 std::vector<fs::path> dirs, std::string_view variant_id) {
  auto hull_id = [&](const fs::path& p) { return files.hull_id(p); };
  return common::find_by_id(folders, common::distinct_folders(std::move(dirs)), variant_id,
                            ".variant", files.variant_ids(), hull_id)
      .value_or(VariantHullId{});
}

}  // namespace

VariantHullId find_variant_hull_id(common::FolderIndex& folders, VariantFiles& files,
                                   const fs::path& variants_dir, const fs::path& hulls_dir,
                                   std::string_view variant_id) {
  std::vector<fs::path> dirs;
  if (auto found = find_variant_by_name(folders, files, variants_dir, hulls_dir, variant_id, dirs))
    return std::move(*found);
  if (dirs.empty()) return {};
  return find_variant_by_id(folders, files, std::move(dirs), variant_id);
}

WingHull resolve_wing_hull(common::FolderIndex& folders, VariantFiles& files,
                           const fs::path& hulls_dir, const fs::path& variants_dir,
                           const fs::path& game_dir, std::string_view variant_id) {
  // The base game's retry by name comes before any file found by its id, so a mod wing
  // naming a base-game variant reads no id of the mod's variant files.
  std::vector<fs::path> dirs;
  auto by_name = find_variant_by_name(folders, files, variants_dir, hulls_dir, variant_id, dirs);
  if (!by_name)
    by_name = find_variant_by_name(folders, files, base_fighter_variants_dir(game_dir), hulls_dir,
                                   variant_id, dirs);
  VariantHullId found;
  if (by_name)
    found = std::move(*by_name);
  else if (!dirs.empty())
    found = find_variant_by_id(folders, files, std::move(dirs), variant_id);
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
