/*
 * Wraps command outcomes into replies: success bodies are JSON text, written here or handed in
 * ready-made, while failure bodies are the bare error text without JSON quoting.
 */
#include "commands/encoding.hpp"

#include "common/json/json_writer.hpp"

namespace hullscope::commands {

using nlohmann::json;

void append_json_value(std::string& out, const json& value) {
  common::JsonWriter w(out, false);
  w.value(value);
}

Reply json_value_reply(const json& value) {
  Reply r{true, {}};
  r.body.reserve(128);
  append_json_value(r.body, value);
  return r;
}

Reply text_reply(std::string_view text) {
  Reply r{true, {}};
  // Room for the two quotes; escapes may still make the buffer grow.
  r.body.reserve(text.size() + 2);
  common::append_json_string(r.body, text);
  return r;
}

Reply null_reply() { return Reply{true, "null"}; }

Reply body_reply(std::string body) { return Reply{true, std::move(body)}; }

Reply failure_reply(std::string text) { return Reply{false, std::move(text)}; }

Reply failure_reply(const common::Error& e) { return Reply{false, e.message}; }

}  // namespace hullscope::commands
