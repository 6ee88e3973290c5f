#include "weapon/scan.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/files/fs.hpp"
#include "common/item_lookup.hpp"
#include "common/log.hpp"
#include "common/tables/csv.hpp"
#include "common/tables/game_table.hpp"
#include "common/text/text.hpp"

namespace hullscope::weapon {
namespace {

namespace fs = std::filesystem;
using common::CsvReader;
using common::Result;

// UTF mode; (*LF) makes a line feed the only line end, so "." also takes a carriage return.
// White space is spelled out as the Unicode White_Space set: PCRE2's \s also takes U+180E.
// Compiled once, shared by all threads (a compiled pattern is read-only during matching).
const pcre2_code* compile(const char* pattern) {
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF | PCRE2_UCP, &err, &offset, nullptr);
  if (code == nullptr) std::abort();  // the patterns are constants
  // The item files of a large installation number in the thousands; JIT matching makes the
  // pattern passes a small share of a scan. Without JIT support the interpreter is used.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

// `\s*` of the item-file patterns.
constexpr char kSpaces[] =
    R"([\t-\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]*)";

const pcre2_code* quoted_pattern() {
  static const pcre2_code* p = compile(
      (std::string(R"re((*LF)"([A-Za-z0-9_]+)")re") + kSpaces + ":" + kSpaces + R"re("(.*?)")re")
          .c_str());
  return p;
}

const pcre2_code* bare_pattern() {
  static const pcre2_code* p = compile((std::string(R"re((*LF)"([A-Za-z0-9_]+)")re") + kSpaces +
                                        ":" + kSpaces + R"re(([A-Za-z0-9_\-\.]+))re")
                                           .c_str());
  return p;
}

// Every match left to right, each search resuming where the previous match ended; a key
// already in the map keeps its value.
void collect_pairs(const pcre2_code* code, std::string_view text, TextMap& into) {
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  PCRE2_SIZE start = 0;
  while (start <= text.size()) {
    int rc = pcre2_match(code, subject, text.size(), start, PCRE2_NO_UTF_CHECK, md, nullptr);
    if (rc < 3) break;  // no match (or a limit hit): nothing further is found
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    into.try_emplace(std::string(text.substr(ov[2], ov[3] - ov[2])),
                     std::string(text.substr(ov[4], ov[5] - ov[4])));
    start = ov[1];  // both patterns match at least one character, so this moves on
  }
  pcre2_match_data_free(md);
}

// Calls `on_header` with the header row, then `on_row` with every well-formed record of a
// weapon table; a failure to open or read the file, at the header or mid-table, fails the
// whole reading.
template <class H, class F>
Result<void> read_weapon_table(const fs::path& path, H&& on_header, F&& on_row) {
  auto reader = CsvReader::open(path, common::CsvMode::Strict);
  if (!reader) return common::fail(reader.error());
  return common::for_each_record(*reader, on_header, on_row);
}

// Weapon tables find their columns ignoring ASCII case, the header cell untrimmed.
std::optional<size_t> find_column(const std::vector<std::string>& header, std::string_view word) {
  return common::find_column(header, word, common::HeaderMatch::AsciiCaseInsensitive);
}

using DamageTypes = std::unordered_map<std::string, std::string>;

// Keeps the id -> type of the "id" and "type" columns of one table; a later row wins.
struct DamageTypeColumns {
  std::optional<size_t> id_col, type_col;

  void find(const std::vector<std::string>& header) {
    id_col = find_column(header, "id");
    type_col = find_column(header, "type");
  }
  void add(const std::vector<std::string>& record, DamageTypes& into) const {
    std::string id = common::trim(common::cell(record, id_col));
    std::string type = common::trim(common::cell(record, type_col));
    if (!id.empty() && !type.empty()) into.insert_or_assign(std::move(id), std::move(type));
  }
};

Result<void> read_damage_types(const fs::path& path, DamageTypes& into) {
  DamageTypeColumns columns;
  return read_weapon_table(
      path, [&](const std::vector<std::string>& header) { columns.find(header); },
      [&](const std::vector<std::string>& record) { columns.add(record, into); });
}

// A candidate row waits for the damage types, which need the whole of both tables. It keeps
// its cells packed in one text and becomes a `CsvRow` only when it makes a weapon: a map
// per row of a large table would take many times the table's size.
struct Candidate {
  std::string id;
  std::string name;
  std::string cells;           // the record's cells, back to back
  std::vector<uint32_t> ends;  // where each cell ends in `cells` (tables are far below 4 GiB)

  static Candidate pack(std::string id, std::string name, const std::vector<std::string>& record) {
    Candidate c{std::move(id), std::move(name), {}, {}};
    size_t total = 0;
    for (const auto& f : record) total += f.size();
    c.cells.reserve(total);
    c.ends.reserve(record.size());
    for (const auto& f : record) {
      c.cells += f;
      c.ends.push_back(static_cast<uint32_t>(c.cells.size()));
    }
    return c;
  }

  std::vector<std::string> unpack() const {
    std::vector<std::string> record;
    record.reserve(ends.size());
    uint32_t start = 0;
    for (uint32_t end : ends) {
      record.emplace_back(cells, start, end - start);
      start = end;
    }
    return record;
  }
};
static_assert(common::kGameTableCap < UINT32_MAX);

}  // namespace

TextMap wpn_item_map(std::string_view text) {
  TextMap map;
  if (!common::is_valid_utf8(text)) return map;
  collect_pairs(quoted_pattern(), text, map);
  collect_pairs(bare_pattern(), text, map);
  return map;
}

namespace {

// The rows that name a weapon (a name that is not empty and no comment ("#"), and an id)
// with the table's trimmed headers, and the damage types of the table's own "type" column
// (where every row counts, comment rows too).
struct CandidateTable {
  std::vector<Candidate> rows;
  std::vector<std::string> headers;
  DamageTypes own_types;
};

Result<CandidateTable> read_candidates(const fs::path& table) {
  CandidateTable out;
  std::optional<size_t> name_col, id_col;
  DamageTypeColumns types;
  auto read = read_weapon_table(
      table,
      [&](const std::vector<std::string>& header) {
        name_col = find_column(header, "name");
        id_col = find_column(header, "id");
        types.find(header);
        out.headers = common::trim_headers(header);
      },
      [&](const std::vector<std::string>& record) {
        types.add(record, out.own_types);
        std::string name = common::trim(common::cell(record, name_col));
        if (name.empty() || name.starts_with('#')) return;  // comment or blank row
        std::string id = common::trim(common::cell(record, id_col));
        if (id.empty()) return;
        out.rows.push_back(Candidate::pack(std::move(id), std::move(name), record));
      });
  if (!read) return common::fail(read.error());
  return out;
}

// The damage types of "weapons.csv" when present, falling back on the weapon table's own.
Result<DamageTypes> read_all_damage_types(const fs::path& weapons_dir, DamageTypes own_types) {
  DamageTypes damage;
  const fs::path type_table = weapons_dir / "weapons.csv";
  if (common::path_exists(type_table)) {
    common::log_line("[scan] 读取 weapons.csv: " + common::path_text(type_table));
    if (auto r = read_damage_types(type_table, damage); !r) return common::fail(r.error());
  }
  for (auto& [id, type] : own_types) damage.try_emplace(id, std::move(type));
  return damage;
}

struct Origin {
  std::string_view source;
  std::string_view source_display;
  const std::string& table_text;
  const std::vector<std::string>& headers;
};

// An item file found for a row, with its text.
struct ItemFile {
  fs::path path;
  std::string text;
};

std::optional<ItemFile> read_item_file(const fs::path& path) {
  auto text = common::read_text_file(path, common::kGameFileCap);
  if (!text) return std::nullopt;
  return ItemFile{path, std::move(*text)};
}

// An item file's own id: its "id" pair.
const common::ItemIdReader& item_ids() {
  static const common::ItemIdReader read = [](const fs::path& path) -> std::optional<std::string> {
    auto file = read_item_file(path);
    if (!file) return std::nullopt;
    TextMap pairs = wpn_item_map(file->text);
    auto id = pairs.find("id");
    if (id == pairs.end()) return std::nullopt;
    return std::move(id->second);
  };
  return read;
}

enum class Skip { ItemFile, DamageType };

struct Skipped {
  Skip why;
  std::string id;
};

// The weapon of one row with its item file and damage type, or why the row is skipped.
std::expected<Weapon, Skipped> weapon_from_row(Candidate c, const fs::path& weapons_dir,
                                               common::FolderIndex& folders,
                                               const DamageTypes& damage, const Origin& origin) {
  auto skip = [&](Skip why) { return std::unexpected(Skipped{why, std::move(c.id)}); };
  if (!common::names_file_inside(c.id)) return skip(Skip::ItemFile);
  const fs::path dirs[] = {weapons_dir};
  auto item = common::find_item_file(folders, dirs, c.id, ".wpn", item_ids(), read_item_file);
  if (!item) return skip(Skip::ItemFile);
  TextMap pairs = wpn_item_map(item->text);
  auto type = pairs.find("type");
  auto size = pairs.find("size");
  if (type == pairs.end() || type->second.empty() || size == pairs.end() || size->second.empty()) {
    common::log_line("[scan][wpn][warn] 解析失败或缺字段: " + common::path_text(item->path) +
                     " (id=" + c.id + ")");
    return skip(Skip::ItemFile);
  }
  auto dmg = damage.find(c.id);
  if (dmg == damage.end()) return skip(Skip::DamageType);
  Weapon w;
  w.id = std::move(c.id);
  w.name = std::move(c.name);
  w.source = origin.source;
  w.source_display = origin.source_display;
  w.file_path = common::path_text(item->path);
  w.csv_path = origin.table_text;
  w.slot_size = size->second;
  w.weapon_type = type->second;
  w.damage_type = dmg->second;
  w.raw_csv = common::build_csv_row(origin.headers, c.unpack());
  w.raw_wpn = std::move(pairs);
  return w;
}

// The item-file line names this many of the ids it counts, and counts the rest.
constexpr size_t kNamedSkips = 5;

std::string named_ids(const std::vector<std::string>& ids) {
  std::string out = "：";
  for (size_t i = 0; i < ids.size() && i < kNamedSkips; ++i) out += (i > 0 ? ", " : "") + ids[i];
  if (ids.size() > kNamedSkips)
    out += " …（另 " + std::to_string(ids.size() - kNamedSkips) + " 条）";
  return out;
}

void log_skips(const std::vector<std::string>& item_skips, size_t damage_skips) {
  if (!item_skips.empty())
    common::log_line("[scan][skip] 本目录 " + std::to_string(item_skips.size()) +
                     " 条缺少 .wpn 或缺字段（type/size）" + named_ids(item_skips));
  if (damage_skips > 0)
    common::log_line("[scan][skip] 本目录 " + std::to_string(damage_skips) +
                     " 条缺少伤害类型（weapons.csv[type] + weapon_data.csv[type] 回退后仍缺）");
}

}  // namespace

Result<std::vector<Weapon>> scan_weapon_dir(const fs::path& weapons_dir, std::string_view source,
                                            std::string_view source_display) {
  const fs::path table = weapons_dir / "weapon_data.csv";
  const std::string table_text = common::path_text(table);
  if (!common::path_exists(table)) {
    common::log_line("[scan][warn] 缺少 weapon_data.csv: " + common::path_text(weapons_dir) +
                     " → 本目录跳过");
    return std::vector<Weapon>{};
  }
  common::log_line("[scan] 读取 weapon_data.csv: " + table_text);

  auto candidates = read_candidates(table);
  if (!candidates) return common::fail(candidates.error());
  if (candidates->rows.empty()) {
    common::log_line("[scan][warn] 从 " + table_text + " 未获取到任何记录");
    return std::vector<Weapon>{};
  }
  auto damage = read_all_damage_types(weapons_dir, std::move(candidates->own_types));
  if (!damage) return common::fail(damage.error());

  const Origin origin{source, source_display, table_text, candidates->headers};
  std::vector<Weapon> weapons;
  std::vector<std::string> item_skips;
  size_t damage_skips = 0;
  common::FolderIndex folders;
  for (auto& slot : candidates->rows) {
    // Moved out, so each row's cells are freed as soon as the row is done.
    auto w = weapon_from_row(std::move(slot), weapons_dir, folders, *damage, origin);
    if (w)
      weapons.push_back(std::move(*w));
    else if (w.error().why == Skip::ItemFile)
      item_skips.push_back(std::move(w.error().id));
    else
      ++damage_skips;
  }
  log_skips(item_skips, damage_skips);
  return weapons;
}

}  // namespace hullscope::weapon
