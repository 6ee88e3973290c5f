/*
 * Lists folders and indexes their item files by the id inside, once per FolderIndex however many
 * threads ask. Each map entry carries its own once_flag, so the first caller does the file work
 * and later ones reuse the result. files_by_id builds on listing, whose sorted names give both the
 * id lists and the case variants their byte order.
 */
#include "common/item_lookup.hpp"

#include <algorithm>
#include <system_error>

#include "common/files/fs.hpp"
#include "common/json/json_parser.hpp"

namespace hullscope::common {

namespace fs = std::filesystem;

bool FolderListing::may_hold(std::string_view name) const {
  return !complete || std::binary_search(names.begin(), names.end(), name);
}

std::vector<std::string_view> FolderListing::case_variants(std::string_view name) const {
  std::vector<std::string_view> out;
  auto it = by_folded_name.find(ascii_lower(name));
  if (it == by_folded_name.end()) return out;
  // The indexes ascend into the sorted names, so the variants come out in byte order without
  // another sort.
  for (size_t i : it->second)
    if (names[i] != name) out.push_back(names[i]);
  return out;
}

struct FolderIndex::Folder {
  std::once_flag made;
  FolderListing listing;
};

struct FolderIndex::Ids {
  std::once_flag made;
  std::unordered_map<std::string, std::vector<std::string>> files;
};

FolderIndex::FolderIndex() = default;
FolderIndex::~FolderIndex() = default;

namespace {

FolderListing list_folder(const fs::path& dir) {
  FolderListing f;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  // A failed step leaves the iterator at its end and ec set: the names read so far stay, but
  // complete is false, so may_hold rules nothing out. The separate type_ec keeps one unreadable
  // entry type from ending the listing.
  for (; !ec && it != end; it.increment(ec)) {
    f.names.push_back(it->path().filename().native());
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !type_ec) f.sub_folders.push_back(it->path());
  }
  f.complete = !ec;
  std::sort(f.names.begin(), f.names.end());
  for (size_t i = 0; i < f.names.size(); ++i)
    f.by_folded_name[ascii_lower(f.names[i])].push_back(i);
  return f;
}

bool ends_with_ignoring_case(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         ascii_iequals(name.substr(name.size() - ending.size()), ending);
}

}  // namespace

// The map lock only finds or adds an entry; the listing and the reads run outside it, so
// sources that need other folders do not wait, and those that need the same one wait for it.
const FolderListing& FolderIndex::listing(const fs::path& dir) {
  Folder* folder;
  {
    std::lock_guard lock(mutex_);
    auto& slot = folders_[dir.native()];
    if (!slot) slot = std::make_unique<Folder>();
    folder = slot.get();
  }
  // The entry is held by unique_ptr, so the pointer and the returned reference survive a rehash
  // caused by other folders.
  std::call_once(folder->made, [&] { folder->listing = list_folder(dir); });
  return folder->listing;
}

const std::unordered_map<std::string, std::vector<std::string>>& FolderIndex::files_by_id(
    const fs::path& dir, std::string_view ending, const ItemIdReader& read_id) {
  Ids* ids;
  {
    std::lock_guard lock(mutex_);
    // No path contains a NUL, so the key splits one way only: "a" with "bc" never meets "ab" with
    // "c".
    auto& slot = ids_[dir.native() + '\0' + std::string(ending)];
    if (!slot) slot = std::make_unique<Ids>();
    ids = slot.get();
  }
  std::call_once(ids->made, [&] {
    // listing takes mutex_ itself, and std::mutex is not recursive, so this must run after the
    // lock above is released.
    for (const auto& name : listing(dir).names)
      if (ends_with_ignoring_case(name, ending))
        if (auto id = read_id(dir / name)) ids->files[std::move(*id)].push_back(name);
  });
  return ids->files;
}

// Compared as spelt: a lookup makes these per item, and a folder spelt two ways is merely
// looked into twice.
std::vector<fs::path> distinct_folders(std::vector<fs::path> dirs) {
  std::vector<fs::path> out;
  out.reserve(dirs.size());
  for (auto& d : dirs)
    if (std::none_of(out.begin(), out.end(),
                     [&](const fs::path& o) { return o.native() == d.native(); }))
      out.push_back(std::move(d));
  return out;
}

ItemIdReader json_member_id(std::string member) {
  return [member = std::move(member)](const fs::path& path) -> std::optional<std::string> {
    auto doc = read_json_lenient(path, kItemFileCap);
    if (!doc) return std::nullopt;
    return string_member(*doc, member);
  };
}

}  // namespace hullscope::common
