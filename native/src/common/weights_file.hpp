#pragma once
// What the weapon and fighter weights files share: one strict JSON object of rows keyed by
// text, each row a record of float fields (full or short names, or an array of all of
// them), written pretty with the record float layout; created once with its defaults and
// never rewritten afterwards.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/error.hpp"
#include "common/fs.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"

namespace hullscope::common {

// How one kind's row looks: its record name for the reader's messages, its fields in file
// order, and the float behind field i.
template <class Row>
struct WeightRowShape {
  std::string_view record;
  std::span<const JsonField> fields;
  float& (*field)(Row&, size_t);
};

template <class Row>
using WeightRows = std::unordered_map<std::string, Row>;

// A repeated row key keeps the later row; the error is the reader's own message.
template <class Row>
Result<WeightRows<Row>> parse_weight_rows(std::string_view text, const WeightRowShape<Row>& shape) {
  JsonReader r(text);
  WeightRows<Row> rows;
  if (auto b = r.begin_object("a map"); !b) return fail(b.error());
  for (;;) {
    auto key = r.next_key();
    if (!key) return fail(key.error());
    if (!*key) break;
    Row row{};
    auto read = read_json_record(
        r, shape.record, shape.fields,
        [&](size_t i) -> Result<void> {
          auto v = r.read_f32();
          if (!v) return fail(v.error());
          shape.field(row, i) = *v;
          return {};
        },
        [](size_t) {});
    if (!read) return fail(read.error());
    rows.insert_or_assign(std::move(**key), row);
  }
  if (auto f = r.finish(); !f) return fail(f.error());
  return rows;
}

// Rows in the map's order, each under its full field names; "{}" when empty.
template <class Row>
std::string weight_rows_pretty_json(const WeightRows<Row>& rows, const WeightRowShape<Row>& shape) {
  std::string out;
  JsonWriter w(out, true);
  w.begin_object();
  for (const auto& [key, row] : rows) {
    w.key(key);
    w.begin_object();
    Row copy = row;
    for (size_t i = 0; i < shape.fields.size(); ++i) {
      w.key(shape.fields[i].name);
      w.f32(shape.field(copy, i));
    }
    w.end_object();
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
