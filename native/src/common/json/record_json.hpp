#pragma once
// One writer and one reader for every record and list. A record describes itself once, next
// to its struct: its name in the reader's messages and its fields in their JSON order, each as
// {name, member, kind}, found by argument-dependent lookup:
//
//   constexpr auto json_form(std::type_identity<Weapon>) {
//     using namespace common::record_form;
//     constexpr std::tuple fields{
//         field("id", &Weapon::id, kText),
//         field("slot_size", &Weapon::slot_size, kOptionalText, Absent::DefaultsInObject),
//         field("game_dir", &Args::game_dir, kText).or_key("gameDir"),
//         ...
//     };
//     return record("struct Weapon", fields);
//   }
//
// A list record (the cache file of one kind) is `list(name, field(..., kRecordList), bytes)`:
// one member holding the elements. The descriptions are constants, so the writer and the
// reader unfold into the same code a hand-written pair would be. The reader reads JSON text
// (JsonReader) or a document parsed already (JsonValueReader, a call's arguments).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json/json_reader.hpp"
#include "common/json/json_value_reader.hpp"
#include "common/json/json_writer.hpp"
#include "common/json/list_codec.hpp"
#include "common/threads/parallel.hpp"

namespace hullscope::common {

// A record or list with a json_form found for it.
template <class T>
concept DescribedRecord = requires(std::type_identity<T> t) {
  json_form(t).fields;
};

template <class T>
concept DescribedList = requires(std::type_identity<T> t) {
  json_form(t).bytes_per_item;
};

namespace record_form {

// How a field's value is written and read.
struct Text {};          // std::string
struct OptionalText {};  // std::optional<std::string>: null for none
struct F32 {};           // float; the writer's null (a non-finite value) is refused
struct F32OrNull {};     // float; null reads as NaN
struct I32 {};           // int32_t: integer tokens only
struct I64 {};           // int64_t: integer tokens only
struct U64 {};           // uint64_t, written only
struct Bool {};          // bool
// float written widened to 64 bits by the generic printer, null when not finite; written only
struct F32Wide {};
struct TextMap {};     // std::map<std::string, std::string>
struct Record {};      // a described record
struct RecordList {};  // a std::vector of a described record

inline constexpr Text kText{};
inline constexpr OptionalText kOptionalText{};
inline constexpr F32 kF32{};
inline constexpr F32OrNull kF32OrNull{};
inline constexpr I32 kI32{};
inline constexpr I64 kI64{};
inline constexpr U64 kU64{};
inline constexpr Bool kBool{};
inline constexpr F32Wide kF32Wide{};
inline constexpr TextMap kTextMap{};
inline constexpr Record kRecord{};
inline constexpr RecordList kRecordList{};

// What the reader does with a field the text leaves out.
enum class Absent : uint8_t {
  Fails,             // a missing member, or an array ending before it, fails
  Defaults,          // the field keeps its default in both forms
  DefaultsInObject,  // an object may leave it out; an array must hold it
  ObjectOnly,        // an object may leave it out; an array never holds it (such fields last)
};

template <class Owner, class Member, class Kind>
struct Field {
  using member_type = Member;
  using kind = Kind;
  std::string_view name;
  Member Owner::*member;
  Absent absent;
  std::string_view alt_key = {};  // a second member name the reader takes for this field

  constexpr Field or_key(std::string_view alt) const {
    Field f = *this;
    f.alt_key = alt;
    return f;
  }
};

template <class Kind, class Member>
constexpr bool kind_fits() {
  if constexpr (std::is_same_v<Kind, Text>) return std::is_same_v<Member, std::string>;
  if constexpr (std::is_same_v<Kind, OptionalText>)
    return std::is_same_v<Member, std::optional<std::string>>;
  if constexpr (std::is_same_v<Kind, F32> || std::is_same_v<Kind, F32OrNull> ||
                std::is_same_v<Kind, F32Wide>)
    return std::is_same_v<Member, float>;
  if constexpr (std::is_same_v<Kind, I32>) return std::is_same_v<Member, int32_t>;
  if constexpr (std::is_same_v<Kind, I64>) return std::is_same_v<Member, int64_t>;
  if constexpr (std::is_same_v<Kind, U64>) return std::is_same_v<Member, uint64_t>;
  if constexpr (std::is_same_v<Kind, Bool>) return std::is_same_v<Member, bool>;
  if constexpr (std::is_same_v<Kind, TextMap>)
    return std::is_same_v<Member, std::map<std::string, std::string>>;
  if constexpr (std::is_same_v<Kind, Record>) return DescribedRecord<Member>;
  if constexpr (std::is_same_v<Kind, RecordList>) {
    if constexpr (requires { typename Member::value_type; })
      return std::is_same_v<Member, std::vector<typename Member::value_type>> &&
             DescribedRecord<typename Member::value_type>;
  }
  return false;
}

template <class Owner, class Member, class Kind>
constexpr Field<Owner, Member, Kind> field(std::string_view name, Member Owner::*member, Kind,
                                           Absent absent = Absent::Fails) {
  static_assert(kind_fits<Kind, Member>(), "the field's kind does not fit its member");
  return {name, member, absent};
}

template <class... Fields>
struct RecordForm {
  std::string_view name;  // "struct Weapon", as the reader's messages name the record
  std::tuple<Fields...> fields;
};

template <class... Fields>
constexpr RecordForm<Fields...> record(std::string_view name, std::tuple<Fields...> fields) {
  return {name, fields};
}

template <class ItemsField>
struct ListForm {
  std::string_view name;
  std::tuple<ItemsField> fields;
  size_t bytes_per_item;  // only sizes the buffers of the list file's text
};

template <class ItemsField>
constexpr ListForm<ItemsField> list(std::string_view name, ItemsField items,
                                    size_t bytes_per_item) {
  return {name, std::tuple{items}, bytes_per_item};
}

}  // namespace record_form

template <DescribedRecord T>
inline constexpr auto kRecordForm = json_form(std::type_identity<T>{});

template <DescribedRecord T>
void write_record(JsonWriter& w, const T& v);

template <DescribedRecord T, class Reader = JsonReader>
Result<T> read_record(Reader& r);

namespace record_detail {

template <class T, size_t I>
constexpr const auto& field_of() {
  return std::get<I>(kRecordForm<T>.fields);
}

template <class Kind, class Member>
void write_value(JsonWriter& w, const Member& m) {
  using namespace record_form;
  if constexpr (std::is_same_v<Kind, Text>) {
    w.string(m);
  } else if constexpr (std::is_same_v<Kind, OptionalText>) {
    w.optional_string(m);
  } else if constexpr (std::is_same_v<Kind, F32> || std::is_same_v<Kind, F32OrNull>) {
    w.f32(m);
  } else if constexpr (std::is_same_v<Kind, F32Wide>) {
    if (std::isfinite(m))
      w.f64(static_cast<double>(m));
    else
      w.null();
  } else if constexpr (std::is_same_v<Kind, I32>) {
    w.i32(m);
  } else if constexpr (std::is_same_v<Kind, I64>) {
    w.i64(m);
  } else if constexpr (std::is_same_v<Kind, U64>) {
    w.u64(m);
  } else if constexpr (std::is_same_v<Kind, Bool>) {
    w.boolean(m);
  } else if constexpr (std::is_same_v<Kind, TextMap>) {
    w.string_map(m);
  } else if constexpr (std::is_same_v<Kind, Record>) {
    write_record(w, m);
  } else {
    w.begin_array();
    for (const auto& e : m) write_record(w, e);
    w.end_array();
  }
}

template <class Kind, class Member, class Reader>
Result<Member> read_value(Reader& r) {
  using namespace record_form;
  static_assert(!std::is_same_v<Kind, U64> && !std::is_same_v<Kind, F32Wide>,
                "a written-only field kind is never read");
  if constexpr (std::is_same_v<Kind, Text>) {
    return r.read_string();
  } else if constexpr (std::is_same_v<Kind, OptionalText>) {
    return r.read_optional_string();
  } else if constexpr (std::is_same_v<Kind, F32>) {
    return r.read_f32();
  } else if constexpr (std::is_same_v<Kind, F32OrNull>) {
    return r.read_f32_or_null();
  } else if constexpr (std::is_same_v<Kind, I32>) {
    return r.read_i32();
  } else if constexpr (std::is_same_v<Kind, I64>) {
    return r.read_i64();
  } else if constexpr (std::is_same_v<Kind, Bool>) {
    return r.read_bool();
  } else if constexpr (std::is_same_v<Kind, TextMap>) {
    return r.read_string_map();
  } else if constexpr (std::is_same_v<Kind, Record>) {
    return read_record<Member>(r);
  } else {
    using Item = typename Member::value_type;
    return read_record_array<Item>(r, [](Reader& in) { return read_record<Item>(in); });
  }
}

template <class T, size_t I>
void write_field(JsonWriter& w, const T& v) {
  constexpr const auto& f = field_of<T, I>();
  using F = std::remove_cvref_t<decltype(f)>;
  w.key(f.name);
  write_value<typename F::kind>(w, v.*f.member);
}

template <class T, size_t... I>
void write_fields(JsonWriter& w, const T& v, std::index_sequence<I...>) {
  (write_field<T, I>(w, v), ...);
}

template <class T, class Reader, size_t I>
Result<void> read_field(Reader& r, T& v) {
  constexpr const auto& f = field_of<T, I>();
  using F = std::remove_cvref_t<decltype(f)>;
  return assign_field(read_value<typename F::kind, typename F::member_type>(r), v.*f.member);
}

template <class T>
inline constexpr size_t kFieldCount = std::tuple_size_v<decltype(kRecordForm<T>.fields)>;

// The reader's field table: names and what an absent one does.
template <class T, size_t... I>
constexpr std::array<JsonField, sizeof...(I)> json_fields(std::index_sequence<I...>) {
  using record_form::Absent;
  return {{JsonField{field_of<T, I>().name, field_of<T, I>().alt_key,
                     field_of<T, I>().absent != Absent::Fails,
                     field_of<T, I>().absent == Absent::Defaults,
                     field_of<T, I>().absent != Absent::ObjectOnly}...}};
}

template <class T>
inline constexpr auto kJsonFields = json_fields<T>(std::make_index_sequence<kFieldCount<T>>{});

// Field i's reader, by index.
template <class T, class Reader, size_t... I>
constexpr std::array<Result<void> (*)(Reader&, T&), sizeof...(I)> field_readers(
    std::index_sequence<I...>) {
  return {{&read_field<T, Reader, I>...}};
}

template <class T, class Reader>
inline constexpr auto kFieldReaders =
    field_readers<T, Reader>(std::make_index_sequence<kFieldCount<T>>{});

}  // namespace record_detail

// Appends `v` in the writer's layout (pretty or compact).
template <DescribedRecord T>
void write_record(JsonWriter& w, const T& v) {
  w.begin_object();
  record_detail::write_fields(w, v, std::make_index_sequence<record_detail::kFieldCount<T>>{});
  w.end_object();
}

// The pretty text of `v` (the program's own small files).
template <DescribedRecord T>
std::string pretty_record_text(const T& v) {
  std::string out;
  JsonWriter w(out, true);
  write_record(w, v);
  return out;
}

// Appends the compact text of `v` to `out` (a command's answer body).
template <DescribedRecord T>
void append_compact_json(std::string& out, const T& v) {
  JsonWriter w(out, false);
  write_record(w, v);
}

// Reads one record at the cursor in its object form (members by exact name, any order, unknown
// members skipped, a member given twice fails, absent ones defaulted or failing in field order)
// or its array form (values in field order). `name` stands for the description's record name
// in the messages, for one struct read under several names.
template <DescribedRecord T, class Reader>
Result<T> read_record_as(Reader& r, std::string_view name) {
  T v{};
  auto field = [&](size_t i) { return record_detail::kFieldReaders<T, Reader>[i](r, v); };
  if (auto ok = read_json_record(r, name, record_detail::kJsonFields<T>, field, keep_defaults); !ok)
    return fail(ok.error());
  return v;
}

template <DescribedRecord T, class Reader>
Result<T> read_record(Reader& r) {
  return read_record_as<T>(r, kRecordForm<T>.name);
}

// Reads a whole text holding one record (only white space may follow it).
template <DescribedRecord T>
Result<T> read_record_text(std::string_view text) {
  return read_whole_document<T>(text, [](JsonReader& r) { return read_record<T>(r); });
}

// The pretty text of a list file. A large list is written in slices on several threads and
// joined; each slice continues the array where the one before it stopped, so the text is the
// same as one pass of write_record writes.
template <DescribedList List>
std::string pretty_list_text(const List& list) {
  constexpr const auto& form = kRecordForm<List>;
  constexpr const auto& items_field = std::get<0>(form.fields);
  constexpr std::string_view key = items_field.name;
  const auto& items = list.*items_field.member;
  constexpr size_t kSlice = 512;
  const size_t n = items.size();
  std::vector<std::string> slices((n + kSlice - 1) / kSlice);
  parallel_for_captured(slices.size(), 1, [&](size_t s) {
    const size_t begin = s * kSlice, end = std::min(n, begin + kSlice);
    slices[s].reserve((end - begin) * form.bytes_per_item);
    JsonWriter w(slices[s], true, 2, static_cast<int>(begin));
    for (size_t i = begin; i < end; ++i) write_record(w, items[i]);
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

// Every described list is a list the cache store can keep.
template <DescribedList List>
struct ListCodec<List> {
  static std::string pretty_json(const List& list) { return pretty_list_text(list); }
  static Result<List> read(std::string_view text) { return read_record_text<List>(text); }
};

}  // namespace hullscope::common
