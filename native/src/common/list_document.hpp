#pragma once
// The pretty text of a list file: one object whose one member holds the list's elements,
// each written by the kind's own element writer.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/parallel.hpp"

namespace hullscope::common {

// The list object in the writer's layout: {"<key>": [elements]}.
template <class Item, class WriteElement>
void write_list_object(JsonWriter& w, std::string_view key, const std::vector<Item>& items,
                       WriteElement write_element) {
  w.begin_object();
  w.key(key);
  w.begin_array();
  for (const auto& item : items) write_element(w, item);
  w.end_array();
  w.end_object();
}

// The list object read back, in its object or its one-element array form; `record` names it
// in the messages ("struct ShipsPayload"), `read_element` reads one element.
template <class Item, class ReadElement>
Result<std::vector<Item>> read_list_object(JsonReader& r, std::string_view record,
                                           std::string_view key, ReadElement read_element) {
  std::vector<Item> items;
  const JsonField fields[] = {{key}};
  auto field = [&](size_t) {
    return assign_field(read_record_array<Item>(r, read_element), items);
  };
  if (auto ok = read_json_record(r, record, fields, field, keep_defaults); !ok)
    return std::unexpected(std::move(ok.error()));
  return items;
}

// The pretty text of the whole list file. A large list is written in slices on several threads and
// joined; each slice continues the array where the one before it stopped, so the text is the same
// as one pass writes. `bytes_per_item` only sizes the buffers.
template <class Item, class WriteElement>
std::string pretty_list_document(std::string_view key, const std::vector<Item>& items,
                                 size_t bytes_per_item, WriteElement write_element) {
  constexpr size_t kSlice = 512;
  const size_t n = items.size();
  std::vector<std::string> slices((n + kSlice - 1) / kSlice);
  parallel_for_captured(slices.size(), 1, [&](size_t s) {
    const size_t begin = s * kSlice, end = std::min(n, begin + kSlice);
    slices[s].reserve((end - begin) * bytes_per_item);
    JsonWriter w(slices[s], true, 2, static_cast<int>(begin));
    for (size_t i = begin; i < end; ++i) write_element(w, items[i]);
  });
  size_t total = 64 + key.size();
  for (const auto& s : slices) total += s.size();
  std::string out;
  out.reserve(total);
  out.append("{\n  ");
  append_json_string(out, key);
  out.append(n == 0 ? ": []" : ": [");
  for (const auto& s : slices) out.append(s);
  out.append(n == 0 ? "\n}" : "\n  ]\n}");
  return out;
}

}  // namespace hullscope::common
