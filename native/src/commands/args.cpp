#include "commands/args.hpp"

#include <optional>

#include "common/json/json_parser.hpp"
#include "common/json/json_value_reader.hpp"
#include "common/json/record_json.hpp"
#include "common/text/debug_form.hpp"

namespace hullscope::commands {

using common::Error;
using common::fail;
using common::Result;
using nlohmann::json;

using common::invalid_type_message;

// The argument records as a call spells them: snake_case or camelCase member names.
constexpr auto json_form(std::type_identity<FolderArgs>) {
  using namespace common::record_form;
  constexpr std::tuple fields{
      field("game_dir", &FolderArgs::game_dir, kText).or_key("gameDir"),
      field("rescan", &FolderArgs::rescan, kBool, Absent::ObjectOnly),
  };
  return record("FolderArgs", fields);
}

constexpr auto json_form(std::type_identity<SpriteArgs>) {
  using namespace common::record_form;
  constexpr std::tuple fields{
      field("game_dir", &SpriteArgs::game_dir, kText).or_key("gameDir"),
      field("sprite_path", &SpriteArgs::sprite_path, kText).or_key("spritePath"),
      field("mod_dir", &SpriteArgs::mod_dir, kText, Absent::Defaults).or_key("modDir"),
  };
  return record("SpriteArgs", fields);
}

namespace {

// "invalid args `<key>` for command `<command>`: <message>"
Error invalid_args(std::string_view command, std::string_view key, std::string_view message) {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += command;
  s += "`: ";
  s += message;
  return Error{std::move(s), nullptr};
}

// The value of `key`, or nothing when the argument object lacks it or is not an object.
Result<std::optional<json>> find_argument(const InvokeBody& call, std::string_view command,
                                          std::string_view key) {
  if (call.raw_bytes) {
    return fail(invalid_args(command, key,
                             "command " + std::string(command) + " expected a JSON value for key " +
                                 std::string(key) + " but the call carried a raw byte payload"));
  }
  // Member names come out in byte order and a name repeated in the text keeps its last
  // value: both are what the record readers rely on.
  auto doc = common::parse_json_strict(call.json);
  if (!doc) return fail(invalid_args(command, key, "the argument object is not valid JSON"));
  if (doc->is_object()) {
    auto it = doc->find(key);
    if (it != doc->end()) return std::optional<json>(std::move(*it));
  }
  return std::optional<json>();
}

Result<std::string> text_argument(json value, std::string_view command, std::string_view key) {
  if (!value.is_string())
    return fail(invalid_args(command, key, invalid_type_message(value, "a string")));
  return std::move(value.get_ref<std::string&>());
}

// The value of `key` in the call's argument object, or the invalid-arguments error (the
// missing-key text when the object lacks the key or is not an object).
Result<json> take_argument(const InvokeBody& call, std::string_view command, std::string_view key) {
  auto v = find_argument(call, command, key);
  if (!v) return fail(v.error());
  if (*v) return std::move(**v);
  return fail(invalid_args(
      command, key,
      "command " + std::string(command) + " missing required key " + std::string(key)));
}

}  // namespace

Result<json> parse_rows_arg(const InvokeBody& call, std::string_view command) {
  auto v = take_argument(call, command, "rows");
  if (!v) return v;
  if (!v->is_array())
    return fail(invalid_args(command, "rows", invalid_type_message(*v, "a sequence")));
  return v;
}

Result<std::string> parse_path_arg(const InvokeBody& call, std::string_view command) {
  auto v = take_argument(call, command, "path");
  if (!v) return fail(v.error());
  return text_argument(std::move(*v), command, "path");
}

Result<std::optional<std::string>> parse_optional_path_arg(const InvokeBody& call,
                                                           std::string_view command) {
  auto v = find_argument(call, command, "path");
  if (!v) return fail(v.error());
  if (!*v) return std::optional<std::string>();
  auto text = text_argument(std::move(**v), command, "path");
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

Result<void> check_text_rows(const json& rows, std::string_view command) {
  for (const json& row : rows) {
    if (!row.is_array())
      return fail(invalid_args(command, "rows", invalid_type_message(row, "a sequence")));
    for (const json& cell : row)
      if (!cell.is_string())
        return fail(invalid_args(command, "rows", invalid_type_message(cell, "a string")));
  }
  return {};
}

namespace {

// The record from the member "args" under the command's record name; the reader's bare
// message becomes the whole invalid-arguments text.
template <class Record>
Result<Record> parse_record(const InvokeBody& call, const ArgNames& names) {
  auto v = take_argument(call, names.command, "args");
  if (!v) return fail(v.error());
  common::JsonValueReader reader(*v);
  auto r = common::read_record_as<Record>(reader, "struct " + std::string(names.record));
  if (!r) return fail(invalid_args(names.command, "args", r.error().message));
  return r;
}

}  // namespace

Result<FolderArgs> parse_folder_args(const InvokeBody& call, const ArgNames& names) {
  return parse_record<FolderArgs>(call, names);
}

Result<SpriteArgs> parse_sprite_args(const InvokeBody& call, const ArgNames& names) {
  return parse_record<SpriteArgs>(call, names);
}

std::string debug_folder_args(const FolderArgs& args, const ArgNames& names) {
  std::string s(names.record);
  s += " { game_dir: ";
  s += common::debug_quote(args.game_dir);
  if (args.rescan) s += ", rescan: true";
  s += " }";
  return s;
}

}  // namespace hullscope::commands
