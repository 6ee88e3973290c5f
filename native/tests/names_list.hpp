#pragma once
// A small list kind of the tests' own, to show that any kind plugs into the cache store and
// the list road.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json_reader.hpp"
#include "common/json/json_writer.hpp"
#include "common/json/list_codec.hpp"

struct NamesList {
  std::vector<std::string> names;
};

template <>
struct hullscope::common::ListCodec<NamesList> {
  static std::string pretty_json(const NamesList& p) {
    std::string out;
    hullscope::common::JsonWriter w(out, true);
    w.begin_object();
    w.key("names");
    w.begin_array();
    for (const auto& n : p.names) w.string(n);
    w.end_array();
    w.end_object();
    return out;
  }
  static hullscope::common::Result<NamesList> read(std::string_view text) {
    static constexpr std::array<hullscope::common::JsonField, 1> fields{{{"names"}}};
    hullscope::common::JsonReader r(text);
    NamesList p;
    auto ok = hullscope::common::read_json_record(
        r, "struct NamesPayload", fields,
        [&](size_t) {
          return r.read_array("a sequence", [&]() -> hullscope::common::Result<void> {
            auto s = r.read_string();
            if (!s) return hullscope::common::fail(s.error());
            p.names.push_back(*s);
            return {};
          });
        },
        [](size_t) {});
    if (!ok) return hullscope::common::fail(ok.error());
    if (auto end = r.finish(); !end) return hullscope::common::fail(end.error());
    return p;
  }
};
