#pragma once
// The on-disk cache of the three lists: one meta record shared by all kinds and one list
// file per kind ("weapons", "ships", "fighters") under $XDG_DATA_HOME/hullscope/cache.
// Nothing is kept in memory between calls; every file is replaced by rename, so readers
// never meet a half-written file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/fs.hpp"
#include "common/json_parser.hpp"
#include "common/json_reader.hpp"
#include "common/list_codec.hpp"

namespace hullscope::common {

struct CacheMeta {
  std::string game_dir;
  std::string env_hash;
  int64_t updated_at = 0;
};

// The data folder, created when missing: $XDG_DATA_HOME/hullscope, else
// $HOME/.local/share/hullscope (an unset, empty or relative variable does not count).
// Neither: "无法定位本地数据目录"; not creatable: the OS text.
Result<fs::path> app_data_dir();
// The data folder's "cache" joined with the file name; the cache folder is not created.
Result<fs::path> cache_meta_path();
Result<fs::path> cache_data_path(std::string_view kind);

// The meta file's text: pretty, members game_dir, env_hash, updated_at.
std::string cache_meta_pretty_json(const CacheMeta& meta);
// Strict: two strings and an i64 integer, object or array form, only white space after.
Result<CacheMeta> read_cache_meta(JsonReader& r);
Result<CacheMeta> parse_cache_meta(std::string_view text);

// The meta file as a generic document, unvalidated; {"exists":false} when absent.
Result<JsonDocument> read_cached_meta();

// Removes the cache folder (a failure ignored) and creates it again empty.
Result<void> clear_cache_dir();

namespace cache_detail {

struct Paths {
  fs::path meta;
  fs::path data;
};

struct StoredList {
  Paths paths;
  std::string game_dir;  // as the meta file holds it
  std::string text;      // the list file's whole text
};

Result<Paths> paths_for(std::string_view kind);
// Everything of the start-up check before the list is parsed. None: no usable cache, the
// reason already logged. An error: the stored folder's fingerprint could not be computed.
Result<std::optional<StoredList>> read_stored_list(std::string_view kind);
// Logs the parse failure and copies the list text to the backup beside it.
void list_unreadable(std::string_view kind, const StoredList& stored, const Error& e);
void list_hit(std::string_view kind, const StoredList& stored);
Result<void> write_meta(const Paths& paths, const CacheMeta& meta);
void written(const Paths& paths);

}  // namespace cache_detail

// The start-up check of one kind: the stored list, none when no usable cache exists (each
// reason logged as a "[cache]" line), or an error (data folder, fingerprint of the stored
// game folder) returned unchanged.
template <class List, class Codec = ListCodec<List>>
Result<std::optional<List>> load_list_cache(std::string_view kind) {
  auto stored = cache_detail::read_stored_list(kind);
  if (!stored) return fail(stored.error());
  if (!*stored) return std::optional<List>{};
  auto list = Codec::read((*stored)->text);
  if (!list) {
    cache_detail::list_unreadable(kind, **stored, list.error());
    return std::optional<List>{};
  }
  cache_detail::list_hit(kind, **stored);
  return std::optional<List>(std::move(*list));
}

// Stores one kind: the meta file first, then the list file, then the "[cache]" line; the
// first failure is returned with the OS text.
template <class List, class Codec = ListCodec<List>>
Result<void> write_list_cache(std::string_view kind, const CacheMeta& meta, const List& list) {
  auto paths = cache_detail::paths_for(kind);
  if (!paths) return fail(paths.error());
  if (auto m = cache_detail::write_meta(*paths, meta); !m) return m;
  if (auto d = write_file_with_parent(paths->data, Codec::pretty_json(list)); !d) return d;
  cache_detail::written(*paths);
  return {};
}

}  // namespace hullscope::common
