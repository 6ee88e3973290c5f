#pragma once
// Finding the file of a game item (a weapon, hull, skin or variant) the way the game finds
// it: the game reads every item file of a folder and keys it by the id written inside, on a
// file system that matches names without regard to ASCII letter case. So a lookup tries, in
// each of its folders in order, the exact name "<id><ending>" and then the names equal to it
// ignoring ASCII case (byte order); only when no folder has such a file, the files whose own
// id is the id, folder by folder, each folder's in byte order of their names.
//
// A source whose names all match lists no folder and reads no id.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text/text.hpp"

namespace hullscope::common {

// One folder's entries.
struct FolderListing {
  bool complete = false;                           // every entry was read
  std::vector<std::string> names;                  // byte order
  std::vector<std::filesystem::path> sub_folders;  // links followed, in listing order
  // Indexes into `names` by the name with ASCII letters lower-cased, ascending.
  std::unordered_map<std::string, std::vector<size_t>> by_folded_name;

  // False only when the complete listing has no entry `name`.
  bool may_hold(std::string_view name) const;
  // The other entries whose names equal `name` ignoring ASCII case, in byte order.
  std::vector<std::string_view> case_variants(std::string_view name) const;
};

// The own id of one item file; none when the file cannot be read or gives none.
using ItemIdReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// The folders the lookups of one load look into: each listed at most once, and the ids of
// each folder's item files of one ending read at most once, when a lookup first needs
// them. The sources of a load share one, side by side.
class FolderIndex {
 public:
  FolderIndex();
  ~FolderIndex();
  FolderIndex(const FolderIndex&) = delete;
  FolderIndex& operator=(const FolderIndex&) = delete;

  // An empty, incomplete listing when the folder cannot be listed.
  const FolderListing& listing(const std::filesystem::path& dir);

  // The files of `dir` whose names end in `ending` (ASCII case aside), by their own id, each
  // id's names in byte order. `read_id` is called only while the index is made, once a file;
  // every call for one ending must pass the same rule.
  const std::unordered_map<std::string, std::vector<std::string>>& files_by_id(
      const std::filesystem::path& dir, std::string_view ending, const ItemIdReader& read_id);

 private:
  struct Folder;
  struct Ids;
  std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;  // by path
  std::unordered_map<std::string, std::unique_ptr<Ids>> ids_;         // by path and ending
};

// Whether a folder's listing is consulted before its exact name is opened: folders listed
// anyway (the sub-folders a variant search walks) spare the opens of names they lack.
enum class ExactName { Open, ListFirst };

// The lookup by name: in each folder the exact name `file`, then its case variants; the
// first path that `take` accepts (`take` answers an optional).
template <class Take>
auto find_by_name(FolderIndex& index, std::span<const std::filesystem::path> dirs,
                  const std::string& file, Take&& take, ExactName exact = ExactName::Open)
    -> decltype(take(std::filesystem::path())) {
  for (const auto& dir : dirs) {
    if (exact == ExactName::Open || index.listing(dir).may_hold(file))
      if (auto found = take(dir / file)) return found;
    for (std::string_view name : index.listing(dir).case_variants(file))
      if (auto found = take(dir / name)) return found;
  }
  return std::nullopt;
}

// The lookup by id: in each folder the files whose own id is `id`, in byte order of their
// names, leaving out those the lookup by name has tried.
template <class Take>
auto find_by_id(FolderIndex& index, std::span<const std::filesystem::path> dirs,
                std::string_view id, std::string_view ending, const ItemIdReader& read_id,
                Take&& take) -> decltype(take(std::filesystem::path())) {
  const std::string by_name = std::string(id) + std::string(ending);
  for (const auto& dir : dirs) {
    const auto& by_id = index.files_by_id(dir, ending, read_id);
    auto it = by_id.find(std::string(id));
    if (it == by_id.end()) continue;
    for (const auto& name : it->second)
      if (!ascii_iequals(name, by_name))
        if (auto found = take(dir / name)) return found;
  }
  return std::nullopt;
}

// The whole lookup of `id` over `dirs`: by name in every folder, then by id.
template <class Take>
auto find_item_file(FolderIndex& index, std::span<const std::filesystem::path> dirs,
                    std::string_view id, std::string_view ending, const ItemIdReader& read_id,
                    Take&& take) -> decltype(take(std::filesystem::path())) {
  if (auto found = find_by_name(index, dirs, std::string(id) + std::string(ending), take))
    return found;
  return find_by_id(index, dirs, id, ending, read_id, take);
}

// `dirs` without the folders named twice, spelt alike (the base game's own folder is also
// its base game's), the first of each kept.
std::vector<std::filesystem::path> distinct_folders(std::vector<std::filesystem::path> dirs);

// The id rule of the game's JSON item files: the string value of the top-level member
// `member` of the file read leniently.
ItemIdReader json_member_id(std::string member);

}  // namespace hullscope::common
