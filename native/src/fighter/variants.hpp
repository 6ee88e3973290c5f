#pragma once
// From a wing's variant id to its hull: the variant file names the hull id, and the hull
// file (or a skin over a base hull) gives the hull name, the sprite and the flattened data.
// A mod may rely on the base game for any of these files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/item_lookup.hpp"
#include "common/json/json_parser.hpp"

namespace hullscope::fighter {

struct WingHull {
  std::string hull_id;
  std::string variant_path;  // the variant file that gave the hull id
  std::string hull_name;
  std::string sprite_path;
  common::FlatJsonMap raw_ship;
};

struct VariantHullId {
  std::string hull_id;
  std::string variant_path;
};

// The variant files one source has read, each read once: the lookups by name and the index
// of "variantId"s read the same files. One source's, used by one thread.
class VariantFiles {
 public:
  VariantFiles();
  VariantFiles(const VariantFiles&) = delete;
  VariantFiles& operator=(const VariantFiles&) = delete;

  // The file's top-level "hullId" when it is a non-empty string.
  std::optional<VariantHullId> hull_id(const std::filesystem::path& file);
  // The index rule: the file's top-level "variantId".
  const common::ItemIdReader& variant_ids() const { return variant_ids_; }

 private:
  struct Read {
    std::optional<std::string> variant_id;
    std::optional<std::string> hull_id;
  };
  const Read& read(const std::filesystem::path& file);
  std::unordered_map<std::string, Read> files_;  // by path
  common::ItemIdReader variant_ids_;
};

// "<variant id>.variant" in the variants folder, then in the hulls folder, then in each
// other immediate sub-folder of the variants folder's parent (listing order, links
// followed), then in that parent itself, each by name as the game finds it
// (common/item_lookup.hpp); only then the files of those folders whose "variantId" is the id.
// The first whose top-level "hullId" is a non-empty string answers. Both empty when the id
// is empty, could step out of those folders, or no file gives a hull id. Never fails,
// prints nothing.
VariantHullId find_variant_hull_id(common::FolderIndex& folders, VariantFiles& files,
                                   const std::filesystem::path& variants_dir,
                                   const std::filesystem::path& hulls_dir,
                                   std::string_view variant_id);

// The whole chain for one wing: the variant search by name in the source's folders, again
// with the base game's fighter variants in place of the source's when that gives no hull id;
// only then the files of all those folders by "variantId" (the source's folders first); then
// the hull with "hullName".
// Prints "[fighter][resolve_ship] .ship/.skin file not found: hull_id=<id>" when a hull id
// was found but no hull file resolves it.
WingHull resolve_wing_hull(common::FolderIndex& folders, VariantFiles& files,
                           const std::filesystem::path& hulls_dir,
                           const std::filesystem::path& variants_dir,
                           const std::filesystem::path& game_dir, std::string_view variant_id);

}  // namespace hullscope::fighter
