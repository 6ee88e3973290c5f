/*
 * Works out where the cache lives, reads and writes its meta record, and does the parts of loading
 * and storing a list that do not depend on the list's type. A load through load_list_cache runs
 * read_stored_list, then the codec, then list_hit or list_unreadable. A store through
 * write_list_cache runs paths_for, write_meta, the write of the list file, then written. Paths are
 * derived from the environment on each call, and deriving one creates the data folder, even for a
 * read.
 */
#include "common/cache_store.hpp"

#include <array>
#include <cstdlib>
#include <system_error>

#include "common/game_dir.hpp"
#include "common/json_writer.hpp"
#include "common/log.hpp"

namespace hullscope::common {
namespace {

// An environment folder that counts: set, non-empty and absolute. Read on every call, as
// tests (and users) may change it between calls.
std::optional<fs::path> env_folder(const char* name) {
  const char* v = std::getenv(name);
  // An empty value fails this test too, since its first character is the terminating zero.
  if (v == nullptr || *v != '/') return std::nullopt;
  return fs::path(v);
}

Result<fs::path> cache_dir() {
  auto base = app_data_dir();
  if (!base) return base;
  return *base / "cache";
}

}  // namespace

// A variable that does not count falls through to the next: with XDG_DATA_HOME=data and
// HOME=/home/u the result is /home/u/.local/share/hullscope.
Result<fs::path> app_data_dir() {
  fs::path dir;
  if (auto xdg = env_folder("XDG_DATA_HOME")) {
    dir = *xdg / "hullscope";
  } else if (auto home = env_folder("HOME")) {
    dir = *home / ".local" / "share" / "hullscope";
  } else {
    return fail("无法定位本地数据目录");
  }
  std::error_code ec;
  // A folder that already exists is no error here, so repeated calls succeed.
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  return dir;
}

Result<fs::path> cache_meta_path() {
  auto dir = cache_dir();
  if (!dir) return dir;
  return *dir / "meta.json";
}

// The kind becomes the file name unchanged: "ships" gives ships.json. A kind named "meta" would
// land on the meta file itself.
Result<fs::path> cache_data_path(std::string_view kind) {
  auto dir = cache_dir();
  if (!dir) return dir;
  return *dir / (std::string(kind) + ".json");
}

std::string cache_meta_pretty_json(const CacheMeta& meta) {
  std::string out;
  JsonWriter w(out, true);
  w.begin_object();
  w.key("game_dir");
  w.string(meta.game_dir);
  w.key("env_hash");
  w.string(meta.env_hash);
  w.key("updated_at");
  w.i64(meta.updated_at);
  w.end_object();
  return out;
}

Result<CacheMeta> read_cache_meta(JsonReader& r) {
  static constexpr std::array<JsonField, 3> fields{
      {{"game_dir"}, {"env_hash"}, {"updated_at"}}};
  CacheMeta m;
  // The index is the position in `fields`: 2 is the integer, 0 and 1 are the strings. Reordering
  // that array means changing these tests as well.
  auto field = [&](size_t i) -> Result<void> {
    if (i == 2) {
      auto v = r.read_i64();
      if (!v) return fail(v.error());
      m.updated_at = *v;
      return {};
    }
    auto s = r.read_string();
    if (!s) return fail(s.error());
    (i == 0 ? m.game_dir : m.env_hash) = std::move(*s);
    return {};
  };
  if (auto ok = read_json_record(r, "struct CacheMeta", fields, field, [](size_t) {}); !ok)
    return fail(ok.error());
  return m;
}

Result<CacheMeta> parse_cache_meta(std::string_view text) {
  JsonReader r(text);
  auto m = read_cache_meta(r);
  if (!m) return m;
  // The record reader stops after the record, so this check is what refuses trailing text.
  if (auto end = r.finish(); !end) return fail(end.error());
  return m;
}

// Unlike the start-up check, this compares no fingerprint, so a stale record is returned as it
// stands.
Result<JsonDocument> read_cached_meta() {
  auto meta = cache_meta_path();
  if (!meta) return fail(meta.error());
  if (!path_exists(*meta)) return JsonDocument{{"exists", false}};
  auto text = read_text_file(*meta);
  if (!text) return fail_wrapping("读取缓存元信息失败: " + path_text(*meta), text.error());
  auto doc = parse_json_strict(*text);
  if (!doc) return fail("解析缓存元信息 JSON 失败: " + path_text(*meta));
  return std::move(*doc);
}

// The meta record and the lists share this folder, so one call drops every kind.
Result<void> clear_cache_dir() {
  auto dir = cache_dir();
  if (!dir) return fail(dir.error());
  std::error_code ec;
  fs::remove_all(*dir, ec);  // whatever cannot go stays; the folder is made again below
  ec.clear();
  fs::create_directories(*dir, ec);
  if (ec) return fail(ec.message());
  log_line("[cache] 已清理缓存目录: " + path_text(*dir));
  return {};
}

namespace cache_detail {

Result<Paths> paths_for(std::string_view kind) {
  auto meta = cache_meta_path();
  if (!meta) return fail(meta.error());
  auto data = cache_data_path(kind);
  if (!data) return fail(data.error());
  return Paths{std::move(*meta), std::move(*data)};
}

// The checks run from cheap to costly, and the list file is read only once the fingerprint
// matches. An empty optional is a success meaning "load afresh", while an error stops the caller.
Result<std::optional<StoredList>> read_stored_list(std::string_view kind) {
  using None = std::optional<StoredList>;
  auto paths = paths_for(kind);
  if (!paths) return fail(paths.error());
  std::string meta_text = path_text(paths->meta);
  std::string data_text = path_text(paths->data);
  if (!path_exists(paths->meta) || !path_exists(paths->data)) {
    log_line("[cache] 启动校验：缓存文件不存在 meta:" + meta_text + " data:" + data_text);
    return None{};
  }
  auto raw_meta = read_text_file(paths->meta);
  if (!raw_meta) {
    log_line("[cache][boot] 读取 meta 失败: " + meta_text + " → " + raw_meta.error().message);
    return None{};
  }
  auto meta = parse_cache_meta(*raw_meta);
  if (!meta) {
    log_line("[cache][boot] 解析 meta 失败: " + meta_text + " → " + meta.error().message);
    return None{};
  }
  // The folder hashed is the one recorded in the meta file, as the caller passes none.
  auto fresh = compute_env_hash(meta->game_dir);
  if (!fresh) return fail(fresh.error());
  if (*fresh != meta->env_hash) {
    log_line("[cache][boot] 环境已变化（mods/目录变动）→ 忽略缓存\n  meta.env_hash=" +
             meta->env_hash + "\n  curr.env_hash=" + *fresh);
    return None{};
  }
  auto text = read_text_file(paths->data);
  if (!text) {
    log_line("[cache][boot] 读取 " + std::string(kind) + ".json 失败: " + data_text + " → " +
             text.error().message);
    return None{};
  }
  // `None` is only the optional's short name; here it holds a value. The moves come last because
  // the steps above still use the paths and the meta.
  return None{StoredList{std::move(*paths), std::move(meta->game_dir), std::move(*text)}};
}

// The unreadable file itself stays in place, so later checks fail on it again until it is
// rewritten or cleared.
void list_unreadable(std::string_view kind, const StoredList& stored, const Error& e) {
  log_line("[cache][boot] 解析 " + std::string(kind) + ".json 失败: " +
           path_text(stored.paths.data) + " → " + e.message);
  // The copy is written from the text that failed, by rename like every other file of
  // the store, so two checks meeting the same bad file never leave a torn backup.
  fs::path backup = stored.paths.data;
  // Appended after the extension, giving weapons.json.bak rather than weapons.bak.
  backup += ".bak";
  (void)write_file_with_parent(backup, stored.text);
}

void list_hit(std::string_view kind, const StoredList& stored) {
  log_line("[cache][boot] 直接使用有效缓存（" + std::string(kind) + "，目录：" + stored.game_dir +
           "）");
}

// On an error write_list_cache returns before it touches the list file.
Result<void> write_meta(const Paths& paths, const CacheMeta& meta) {
  return write_file_with_parent(paths.meta, cache_meta_pretty_json(meta));
}

// Called after both writes succeeded, so this log line means both files are in place.
void written(const Paths& paths) {
  log_line("[cache] 写入完成: meta=" + path_text(paths.meta) + ", data=" + path_text(paths.data));
}

}  // namespace cache_detail
}  // namespace hullscope::common
