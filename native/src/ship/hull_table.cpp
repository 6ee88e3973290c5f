/*
 * Turns one source's hull table into Ship records. Each table row is built under lower-cased
 * headers for reading cells and, once it is known to have an id, again under the headers as
 * written, for raw_csv. ship_from_row fills what the table knows; the hull resolution then adds
 * size, sprite, file and raw document. The fighter test has to wait for that resolution, because
 * the hull size comes from the hull file and not from the table.
 */
#include "ship/hull_table.hpp"

#include "common/files/fs.hpp"
#include "common/tables/csv.hpp"
#include "common/tables/game_table.hpp"
#include "common/text/text.hpp"
#include "ship/hull_resolution.hpp"

namespace hullscope::ship {
namespace {

namespace fs = std::filesystem;
using common::CsvRow;
using common::Result;

// A cell that yields no number becomes 0, so the record cannot tell a missing stat from a stored
// 0.
float number_or_zero(const CsvRow& lookup, std::string_view column) {
  return common::row_number(lookup, column).value_or(0.0f);
}

// "8/6/4" when it holds a number that is not zero (NaN is taken), else "flux dissipation".
float flux_dissipation_of(const CsvRow& lookup) {
  // With "8/6/4" at 250 the result is 250 and the other column is not consulted; with 0 there and
  // "flux dissipation" at 300 it is 300.
  auto v = common::row_number(lookup, "8/6/4");
  if (v && *v != 0.0f) return *v;
  return number_or_zero(lookup, "flux dissipation");
}

// `raw` and `lookup` hold the same row under two spellings of the headers. Column names used here
// must be lower case to match `lookup`.
Ship ship_from_row(CsvRow raw, const CsvRow& lookup) {
  Ship s;
  s.id = common::row_get(lookup, "id");
  s.name = common::row_get(lookup, "name");
  s.designation = common::row_get(lookup, "designation");
  s.tech_mfg = common::row_get(lookup, "tech/mfg");
  s.hitpoints = number_or_zero(lookup, "hitpoints");
  s.armor_rating = number_or_zero(lookup, "armor rating");
  s.max_flux = number_or_zero(lookup, "max flux");
  s.flux_dissipation = flux_dissipation_of(lookup);
  s.max_speed = number_or_zero(lookup, "max speed");
  s.shield_type = common::row_get(lookup, "shield type");
  s.shield_arc = number_or_zero(lookup, "shield arc");
  s.fleet_pts = number_or_zero(lookup, "fleet pts");
  s.raw_csv = std::move(raw);
  return s;
}

}  // namespace

Result<std::vector<Ship>> load_ship_source(common::FolderIndex& folders, const fs::path& hulls_dir,
                                           const fs::path& game_dir, std::string_view source,
                                           std::string_view source_display,
                                           std::string_view mod_dir) {
  const fs::path table = hulls_dir / "ship_data.csv";
  const std::string table_text = common::path_text(table);
  auto reader = common::open_game_table(table);
  if (!reader)
    return common::fail_wrapping("读取 ship_data.csv 失败: " + table_text, reader.error());
  std::vector<Ship> ships;
  // The outer result carries a read failure, the inner one absence: a source without a table ends
  // here with an empty list.
  if (!*reader) return ships;

  std::vector<std::string> headers, lower;
  // The text is valid UTF-8 and in memory, so the walk cannot fail; should it, the table
  // simply ends there.
  (void)common::for_each_record(
      **reader,
      [&](const std::vector<std::string>& header) {
        headers = common::trim_headers(header);
        lower = common::trim_lower_headers(header);
      },
      [&](const std::vector<std::string>& fields) {
        CsvRow lookup = common::build_csv_row(lower, fields);
        // Tested first, so a row without an id costs neither a second row map nor a hull lookup.
        if (common::row_get(lookup, "id").empty()) return;
        Ship s = ship_from_row(common::build_csv_row(headers, fields), lookup);
        ResolvedHull hull = resolve_ship_hull(folders, hulls_dir, game_dir, s.id);
        // A hull that did not resolve has an empty size, which is not a fighter's, so its ship
        // stays in the list.
        if (is_fighter_hull_size(hull.hull_size)) return;
        // Modules and stations leave the name cell empty; their hull file names them.
        if (s.name.empty())
          s.name = !common::trim_view(hull.hull_name).empty() ? std::move(hull.hull_name) : s.id;
        // These values are copied because later rows need them again; the hull's own strings
        // belong to this row and are moved.
        s.source = source;
        s.source_display = source_display;
        s.file_path = std::move(hull.file_path);
        s.csv_path = table_text;
        s.hull_size = std::move(hull.hull_size);
        s.sprite_path = std::move(hull.sprite_path);
        s.mod_dir = mod_dir;
        s.raw_ship = std::move(hull.raw_ship);
        ships.push_back(std::move(s));
      });
  return ships;
}

}  // namespace hullscope::ship
