/*
 * Walks an already parsed JSON document through the same pull steps as the text reader. One
 * pointer marks the value at the cursor, and a stack keeps an iterator for each container still
 * being walked. Opening a container pushes an iterator, stepping to a key or element points the
 * cursor at that child and advances the iterator, and reaching the end pops it. Scalar reads copy
 * the value out and leave the cursor in place, so only the stepping calls make progress.
 */
#include "common/json/json_value_reader.hpp"

#include "common/text/numfmt.hpp"

namespace hullscope::common {

using nlohmann::json;

namespace {

// How a reader names a value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return describe_json(JsonKind::Null, {});
    case json::value_t::boolean:
      return describe_json(JsonKind::Bool, v.get<bool>() ? "true" : "false");
    case json::value_t::number_integer:
      return describe_json(JsonKind::Number, std::to_string(v.get<int64_t>()));
    case json::value_t::number_unsigned:
      // Kept apart from the signed case because a value above 9223372036854775807 would turn
      // negative through int64_t.
      return describe_json(JsonKind::Number, std::to_string(v.get<uint64_t>()));
    case json::value_t::number_float:
      return describe_json(JsonKind::Number, format_f64_generic(v.get<double>()));
    case json::value_t::string:
      return describe_json(JsonKind::String, v.get_ref<const std::string&>());
    case json::value_t::array:
      return describe_json(JsonKind::Array, {});
    case json::value_t::object:
      return describe_json(JsonKind::Object, {});
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "unit value";
}

}  // namespace

std::string invalid_type_message(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

Error JsonValueReader::type_error(std::string_view expected) const {
  return error(invalid_type_message(*next_, expected));
}

Result<JsonKind> JsonValueReader::peek() {
  switch (next_->type()) {
    case json::value_t::boolean:
      return JsonKind::Bool;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return JsonKind::Number;
    case json::value_t::string:
      return JsonKind::String;
    case json::value_t::array:
      return JsonKind::Array;
    case json::value_t::object:
      return JsonKind::Object;
    // Binary and discarded values land here along with null, as JsonKind has no entry for them.
    default:
      return JsonKind::Null;
  }
}

Result<std::string> JsonValueReader::read_string() {
  if (!next_->is_string()) return fail(type_error("a string"));
  return next_->get<std::string>();
}

Result<bool> JsonValueReader::read_bool() {
  if (!next_->is_boolean()) return fail(type_error("a boolean"));
  return next_->get<bool>();
}

// Nothing needs consuming: next_key or next_element has already moved the parent's iterator past
// this value, so the next step leaves it behind, even when it is a whole container.
Result<void> JsonValueReader::skip_value() { return {}; }

Result<void> JsonValueReader::begin_object(std::string_view expected) {
  if (!next_->is_object()) return fail(type_error(expected));
  open_.push_back({next_, next_->cbegin()});
  return {};
}

Result<std::optional<std::string>> JsonValueReader::next_key() {
  Open& o = open_.back();
  if (o.at == o.container->cend()) {
    // The pop ends the life of `o`. The cursor still points at the last child until the enclosing
    // container takes its own next step.
    open_.pop_back();
    return std::optional<std::string>{};
  }
  std::string key = o.at.key();
  next_ = &o.at.value();
  // Advancing now means that a nested container can push and pop its own entry, and this one then
  // resumes at the following member.
  ++o.at;
  return std::optional<std::string>(std::move(key));
}

Result<void> JsonValueReader::begin_array(std::string_view expected) {
  if (!next_->is_array()) return fail(type_error(expected));
  open_.push_back({next_, next_->cbegin()});
  return {};
}

Result<bool> JsonValueReader::next_element() {
  Open& o = open_.back();
  if (o.at == o.container->cend()) {
    open_.pop_back();
    return false;
  }
  next_ = &*o.at;
  ++o.at;
  return true;
}

}  // namespace hullscope::common
