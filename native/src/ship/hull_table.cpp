#include "ship/hull_table.hpp"

#include "common/csv.hpp"
#include "common/fs.hpp"
#include "common/game_table.hpp"
#include "common/number.hpp"
#include "common/text.hpp"
#include "ship/hull_resolution.hpp"

namespace hullscope::ship {
namespace {

namespace fs = std::filesystem;
using common::CsvRow;
using common::Result;

// The number rule of the hull table: the trimmed cell as a float, none when absent or not
// a number.
std::optional<float> number_of(const CsvRow& lookup, std::string_view column) {
  auto it = lookup.find(std::string(column));
  if (it == lookup.end()) return std::nullopt;
  return common::parse_f32_number(common::trim_view(it->second));
}

float number_or_zero(const CsvRow& lookup, std::string_view column) {
  return number_of(lookup, column).value_or(0.0f);
}

// "8/6/4" when it holds a number that is not zero (NaN is taken), else "flux dissipation".
float flux_dissipation_of(const CsvRow& lookup) {
  auto v = number_of(lookup, "8/6/4");
  if (v && *v != 0.0f) return *v;
  return number_or_zero(lookup, "flux dissipation");
}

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
  auto text = common::read_game_table_text(table);
  if (!text) return common::fail_wrapping("读取 ship_data.csv 失败: " + table_text, text.error());
  std::vector<Ship> ships;
  if (!*text) return ships;

  auto reader = common::CsvReader::from_text(std::move(**text), common::CsvMode::Ragged);
  // The text is valid UTF-8 and in memory, so the reader cannot fail here; should it, the
  // table simply has no header and no ships.
  auto header = reader.header();
  if (!header) return ships;
  const std::vector<std::string> headers = common::trim_headers(*header);
  std::vector<std::string> lower;
  lower.reserve(headers.size());
  for (const auto& h : headers) lower.push_back(common::to_lower(h));

  for (;;) {
    auto next = reader.next();
    if (!next || next->status == common::CsvStatus::End) break;
    if (next->status == common::CsvStatus::Faulty) continue;
    CsvRow lookup = common::build_csv_row(lower, next->fields);
    if (common::row_get(lookup, "id").empty()) continue;
    Ship s = ship_from_row(common::build_csv_row(headers, next->fields), lookup);
    ResolvedHull hull = resolve_ship_hull(folders, hulls_dir, game_dir, s.id);
    if (is_fighter_hull_size(hull.hull_size)) continue;
    s.source = source;
    s.source_display = source_display;
    s.file_path = std::move(hull.file_path);
    s.csv_path = table_text;
    s.hull_size = std::move(hull.hull_size);
    s.sprite_path = std::move(hull.sprite_path);
    s.mod_dir = mod_dir;
    s.raw_ship = std::move(hull.raw_ship);
    ships.push_back(std::move(s));
  }
  return ships;
}

}  // namespace hullscope::ship
