#include "commands/args.hpp"

#include <optional>

#include "common/debug_form.hpp"
#include "common/json_parser.hpp"
#include "common/json_reader.hpp"
#include "common/numfmt.hpp"

namespace hullscope::commands {

using common::Error;
using common::fail;
using common::Result;
using nlohmann::json;

namespace {

std::string invalid_length(size_t found, std::string_view expected) {
  return "invalid length " + std::to_string(found) + ", expected " + std::string(expected);
}

std::string kind_text(std::string_view record) { return "struct " + std::string(record); }

std::unexpected<Error> field_error(std::string kind, std::string_view field) {
  return fail(kind + " field `" + std::string(field) + "`");
}

// Sets `slot` from a member value; the first fault is final.
Result<void> set_text_field(std::optional<std::string>& slot, std::string_view field,
                            const json& value) {
  if (slot) return field_error("duplicate", field);
  if (!value.is_string()) return fail(invalid_type_message(value, "a string"));
  slot = value.get_ref<const std::string&>();
  return {};
}

Result<std::string> element_text(const json& value) {
  if (!value.is_string()) return fail(invalid_type_message(value, "a string"));
  return value.get<std::string>();
}

}  // namespace

std::string describe_json_value(const json& v) {
  using common::JsonKind;
  switch (v.type()) {
    case json::value_t::null:
      return common::describe_json(JsonKind::Null, {});
    case json::value_t::boolean:
      return common::describe_json(JsonKind::Bool, v.get<bool>() ? "true" : "false");
    case json::value_t::number_integer:
      return common::describe_json(JsonKind::Number, std::to_string(v.get<int64_t>()));
    case json::value_t::number_unsigned:
      return common::describe_json(JsonKind::Number, std::to_string(v.get<uint64_t>()));
    case json::value_t::number_float:
      return common::describe_json(JsonKind::Number, common::format_f64_generic(v.get<double>()));
    case json::value_t::string:
      return common::describe_json(JsonKind::String, v.get_ref<const std::string&>());
    case json::value_t::array:
      return common::describe_json(JsonKind::Array, {});
    case json::value_t::object:
      return common::describe_json(JsonKind::Object, {});
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string invalid_type_message(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

Error invalid_args(std::string_view command, std::string_view key, std::string_view message) {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += command;
  s += "`: ";
  s += message;
  return Error{std::move(s), nullptr};
}

namespace {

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

}  // namespace

Result<json> take_argument(const InvokeBody& call, std::string_view command, std::string_view key) {
  auto v = find_argument(call, command, key);
  if (!v) return fail(v.error());
  if (*v) return std::move(**v);
  return fail(invalid_args(
      command, key,
      "command " + std::string(command) + " missing required key " + std::string(key)));
}

Result<FolderArgs> read_folder_args(const json& value, std::string_view record) {
  if (value.is_object()) {
    std::optional<std::string> game_dir;
    bool rescan = false;
    for (const auto& [name, member] : value.items()) {
      if (name == "rescan") {
        if (!member.is_boolean()) return fail(invalid_type_message(member, "a boolean"));
        rescan = member.get<bool>();
        continue;
      }
      if (name != "game_dir" && name != "gameDir") continue;
      if (auto r = set_text_field(game_dir, "game_dir", member); !r) return fail(r.error());
    }
    if (!game_dir) return field_error("missing", "game_dir");
    return FolderArgs{std::move(*game_dir), rescan};
  }
  if (value.is_array()) {
    if (value.empty())
      return fail(invalid_length(0, common::json_array_text(kind_text(record), 1)));
    auto game_dir = element_text(value[0]);
    if (!game_dir) return fail(game_dir.error());
    if (value.size() > 1) return fail(invalid_length(value.size(), "fewer elements in array"));
    return FolderArgs{std::move(*game_dir)};
  }
  return fail(invalid_type_message(value, kind_text(record)));
}

SpriteArgKey match_sprite_arg_key(std::string_view name) {
  if (name == "game_dir" || name == "gameDir") return SpriteArgKey::GameDir;
  if (name == "sprite_path" || name == "spritePath") return SpriteArgKey::SpritePath;
  if (name == "mod_dir" || name == "modDir") return SpriteArgKey::ModDir;
  return SpriteArgKey::Ignored;
}

Result<SpriteArgs> read_sprite_args(const json& value, std::string_view record) {
  if (value.is_object()) {
    std::optional<std::string> game_dir, sprite_path, mod_dir;
    for (const auto& [name, member] : value.items()) {
      Result<void> r;
      switch (match_sprite_arg_key(name)) {
        case SpriteArgKey::GameDir:
          r = set_text_field(game_dir, "game_dir", member);
          break;
        case SpriteArgKey::SpritePath:
          r = set_text_field(sprite_path, "sprite_path", member);
          break;
        case SpriteArgKey::ModDir:
          r = set_text_field(mod_dir, "mod_dir", member);
          break;
        case SpriteArgKey::Ignored:
          break;
      }
      if (!r) return fail(r.error());
    }
    if (!game_dir) return field_error("missing", "game_dir");
    if (!sprite_path) return field_error("missing", "sprite_path");
    return SpriteArgs{std::move(*game_dir), std::move(*sprite_path),
                      mod_dir ? std::move(*mod_dir) : std::string()};
  }
  if (value.is_array()) {
    const size_t n = value.size();
    const std::string expected = common::json_array_text(kind_text(record), 3);
    SpriteArgs f;
    if (n == 0) return fail(invalid_length(0, expected));
    auto e0 = element_text(value[0]);
    if (!e0) return fail(e0.error());
    f.game_dir = std::move(*e0);
    if (n == 1) return fail(invalid_length(1, expected));
    auto e1 = element_text(value[1]);
    if (!e1) return fail(e1.error());
    f.sprite_path = std::move(*e1);
    if (n == 2) return f;
    auto e2 = element_text(value[2]);
    if (!e2) return fail(e2.error());
    f.mod_dir = std::move(*e2);
    if (n > 3) return fail(invalid_length(n, "fewer elements in array"));
    return f;
  }
  return fail(invalid_type_message(value, kind_text(record)));
}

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

// The record from the member "args"; the reader's bare message becomes the whole
// invalid-arguments text.
template <class Record, class Reader>
Result<Record> parse_record(const InvokeBody& call, const ArgNames& names, Reader read) {
  auto v = take_argument(call, names.command, "args");
  if (!v) return fail(v.error());
  auto r = read(*v, names.record);
  if (!r) return fail(invalid_args(names.command, "args", r.error().message));
  return r;
}

}  // namespace

Result<FolderArgs> parse_folder_args(const InvokeBody& call, const ArgNames& names) {
  return parse_record<FolderArgs>(call, names, read_folder_args);
}

Result<SpriteArgs> parse_sprite_args(const InvokeBody& call, const ArgNames& names) {
  return parse_record<SpriteArgs>(call, names, read_sprite_args);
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
