#pragma once
// What the weapon and fighter weights files share: one strict JSON object of rows keyed by
// text, each row a record of float fields (full or short names, or an array of all of
// them), written pretty with the record float layout; created with its defaults when absent.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/error.hpp"
#include "common/files/fs.hpp"
#include "common/json/json_reader.hpp"
#include "common/json/json_writer.hpp"
#include "common/json/record_json.hpp"

namespace hullscope::common {

template <class Row>
using WeightRows = std::unordered_map<std::string, Row>;

// A repeated row key keeps the later row; the error is the reader's own message.
template <DescribedRecord Row>
Result<WeightRows<Row>> parse_weight_rows(std::string_view text) {
  JsonReader r(text);
  WeightRows<Row> rows;
  if (auto b = r.begin_object("a map"); !b) return fail(b.error());
  for (;;) {
    auto key = r.next_key();
    if (!key) return fail(key.error());
    if (!*key) break;
    auto row = read_record<Row>(r);
    if (!row) return fail(row.error());
    rows.insert_or_assign(std::move(**key), *row);
  }
  if (auto f = r.finish(); !f) return fail(f.error());
  return rows;
}

// Rows in the map's order, each under its full field names; "{}" when empty.
template <DescribedRecord Row>
std::string weight_rows_pretty_json(const WeightRows<Row>& rows) {
  std::string out;
  JsonWriter w(out, true);
  w.begin_object();
  for (const auto& [key, row] : rows) {
    w.key(key);
    write_record(w, row);
  }
  w.end_object();
  return out;
}

// The text of the weights file at `path`, or none when this call created it with
// `default_text`. Creation goes through a temporary file linked into place, so it never
// replaces a file (one that appeared meanwhile is read instead) and a crash never leaves a
// torn one. Failure: the OS text of the read, or of the creation when no file is there.
Result<std::optional<std::string>> read_or_create_weights_file(const fs::path& path,
                                                               std::string_view default_text);

}  // namespace hullscope::common
