#pragma once
// From a wing's variant id to its hull: the variant file names the hull id, and the hull
// file (or a skin over a base hull) gives the hull name, the sprite and the flattened data.
// A mod may rely on the base game for any of these files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/json_parser.hpp"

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

// The folders that the variant searches of one load list, each listed at most once, when a
// search first needs it; the other wings of the load look their candidates up in it.
class VariantListings {
 public:
  struct Folder {
    bool complete = false;  // every entry was read
    std::unordered_set<std::string> names;
    std::vector<std::filesystem::path> sub_folders;  // links followed, in listing order
    std::vector<Folder*> sub_listings;               // theirs, as far as made
    // False only when the complete listing has no entry named `file`.
    bool may_hold(const std::string& file) const { return !complete || names.contains(file); }
  };
  // The listing of `dir`; an empty, incomplete one when it cannot be listed.
  Folder& folder(const std::filesystem::path& dir);
  // The listing of `parent`'s sub-folder number `k`.
  Folder& sub_folder(Folder& parent, size_t k);

 private:
  std::unordered_map<std::string, Folder> folders_;  // by the folder's path
};

// "<variant id>.variant" in the variants folder, then in the hulls folder, then in each
// other immediate sub-folder of the variants folder's parent (listing order, links
// followed), then in that parent itself; the first whose top-level "hullId" is a non-empty
// string answers. Both empty when the id is empty, could step out of those folders, or no
// file gives a hull id. Never fails, prints nothing.
VariantHullId find_variant_hull_id(const std::filesystem::path& variants_dir,
                                   const std::filesystem::path& hulls_dir,
                                   std::string_view variant_id, VariantListings& listings);

// The base game's fighter variants: game_dir/voidfarer-core/data/variants/fighters.
std::filesystem::path base_fighter_variants_dir(const std::filesystem::path& game_dir);

// The whole chain for one wing: the variant search in the source's folders, again with the
// base game's fighter variants when that gives no hull id, then the hull with "hullName".
// Prints "[fighter][resolve_ship] .ship/.skin file not found: hull_id=<id>" when a hull id
// was found but no hull file resolves it.
WingHull resolve_wing_hull(const std::filesystem::path& hulls_dir,
                           const std::filesystem::path& variants_dir,
                           const std::filesystem::path& game_dir, std::string_view variant_id,
                           VariantListings& listings);

}  // namespace hullscope::fighter
