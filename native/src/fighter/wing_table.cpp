/*
 * Turns one source's CSV tables into fighter records. The hull name map is loaded first by the
 * caller and passed in; each wing row then has its hull resolved from its variant id, and the hull
 * id found there is the key into that map. One variant file cache serves the whole table, so wings
 * sharing files do not read them again. A missing wing table is an empty result, while one that
 * cannot be read is an error.
 */
#include "fighter/wing_table.hpp"

#include <optional>

#include "common/files/fs.hpp"
#include "common/log.hpp"
#include "common/tables/csv.hpp"
#include "common/tables/game_table.hpp"
#include "common/text/float32.hpp"
#include "common/text/number.hpp"
#include "common/text/text.hpp"
#include "fighter/variants.hpp"

namespace hullscope::fighter {
namespace {

namespace fs = std::filesystem;
using common::CsvRow;

float number_of(const CsvRow& row, std::string_view column) {
  return common::row_number(row, column).value_or(0.0f);
}

// The value passes through float first, so whole numbers above 2^24 can lose exactness: 16777217
// becomes 16777216. A missing number gives 0.
int32_t whole_number_of(const CsvRow& row, std::string_view column) {
  return common::saturating_i32(number_of(row, column));
}

}  // namespace

HullNameMap load_hull_name_map(const fs::path& hulls_dir) {
  const fs::path table = hulls_dir / "ship_data.csv";
  HullNameMap names;
  auto reader = common::open_game_table(table);
  // A read failure and an absent table end alike here, since wings can still be listed without
  // these names.
  if (!reader || !*reader) return names;
  std::optional<size_t> name_col, id_col;
  bool has_header = false;
  (void)common::for_each_record(
      **reader,
      [&](const std::vector<std::string>& header) {
        // Headers are lower-cased here, so "ID" or "Name" also match; the wing table below keeps
        // their case.
        const std::vector<std::string> headers = common::trim_lower_headers(header);
        has_header = true;
        name_col = common::find_column(headers, "name");
        id_col = common::find_column(headers, "id");
      },
      [&](const std::vector<std::string>& fields) {
        if (!name_col || !id_col) return;
        std::string id = common::trim(common::cell(fields, id_col));
        std::string name = common::trim(common::cell(fields, name_col));
        // A later row with the same id replaces the earlier name. Refusing empty ids also means a
        // wing with no hull id finds nothing in the map.
        if (!id.empty() && !name.empty()) names.insert_or_assign(std::move(id), std::move(name));
      });
  if (!has_header || !name_col || !id_col) return names;
  common::log_line("[fighter] ship_data.csv 映射: " + std::to_string(names.size()) + " 条(" +
                   common::path_text(table) + ")");
  return names;
}

// For example "talon_wing_heavy" loses "_wing" to give "talon_heavy", then becomes "talon heavy".
// Text joined by a removal is not searched again: "a_wi_wingng" ends as "a wing".
std::string name_from_wing_id(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  size_t pos = 0;
  // Resumes 5 characters on, the length of "_wing"; the tail after the last match is appended
  // below the loop.
  for (size_t at; (at = id.find("_wing", pos)) != std::string_view::npos; pos = at + 5)
    out.append(id.substr(pos, at - pos));
  out.append(id.substr(pos));
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

namespace {

common::Error with_wing_csv_context(const fs::path& table, common::Error cause) {
  return common::fail_wrapping("读取 wing_data.csv 失败: " + common::path_text(table),
                               std::move(cause))
      .error();
}

}  // namespace

common::Result<std::vector<Fighter>> load_fighter_source(
    common::FolderIndex& folders, const fs::path& hulls_dir, const fs::path& variants_dir,
    const fs::path& game_dir, std::string_view source, std::string_view source_display,
    const HullNameMap& names, std::string_view mod_dir) {
  const fs::path table = hulls_dir / "wing_data.csv";
  auto reader = common::open_game_table(table);
  if (!reader) return common::fail(with_wing_csv_context(table, reader.error()));
  std::vector<Fighter> wings;
  if (!*reader) return wings;
  const std::string csv_path = common::path_text(table);

  // Filled by the header callback and read by the row callback, so it must outlive both.
  std::vector<std::string> headers;
  VariantFiles variant_files;
  // The text is valid UTF-8 and in memory, so the walk cannot fail; should it, the table
  // simply ends there.
  (void)common::for_each_record(
      **reader,
      [&](const std::vector<std::string>& header) { headers = common::trim_headers(header); },
      [&](const std::vector<std::string>& fields) {
        CsvRow row = common::build_csv_row(headers, fields);
        Fighter f;
        f.id = common::row_get(row, "id");
        // Checked before the hull search, so rows without an id cost no file lookups.
        if (f.id.empty()) return;
        f.variant_id = common::row_get(row, "variant");
        f.role = common::row_get(row, "role");
        f.role_desc = common::row_get(row, "role desc");
        f.op_cost = number_of(row, "op cost");
        f.num = whole_number_of(row, "num");
        f.refit_time = number_of(row, "refit");
        f.range = number_of(row, "range");
        f.tier = whole_number_of(row, "tier");
        f.formation = common::row_get(row, "formation");

        WingHull hull = resolve_wing_hull(folders, variant_files, hulls_dir, variants_dir, game_dir,
                                          f.variant_id);
        // The fallback uses the wing's id, not the variant's, so a wing whose hull is not found
        // still gets a name.
        f.name = hull.hull_name.empty() ? name_from_wing_id(f.id) : std::move(hull.hull_name);
        // Must run before hull.hull_id is moved into the record below.
        if (auto it = names.find(hull.hull_id); it != names.end()) f.name_cn = it->second;
        f.source = source;
        f.source_display = source_display;
        f.file_path = std::move(hull.variant_path);
        f.csv_path = csv_path;
        f.hull_id = std::move(hull.hull_id);
        f.sprite_path = std::move(hull.sprite_path);
        f.mod_dir = mod_dir;
        f.raw_ship = std::move(hull.raw_ship);
        // Moved last, because the fields above are read from the row; the record keeps every
        // column as raw data.
        f.raw_csv = std::move(row);
        wings.push_back(std::move(f));
      });
  return wings;
}

}  // namespace hullscope::fighter
