#include "commands/encoding.hpp"

#include <vector>

#include "common/json_writer.hpp"
#include "common/numfmt.hpp"

namespace hullscope::commands {

using nlohmann::json;

namespace {

void append_scalar(std::string& out, const json& v) {
  switch (v.type()) {
    case json::value_t::null: out += "null"; break;
    case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case json::value_t::number_integer: out += std::to_string(v.get<int64_t>()); break;
    case json::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); break;
    case json::value_t::number_float: common::append_f64_generic(out, v.get<double>()); break;
    case json::value_t::string: common::append_json_string(out, v.get_ref<const std::string&>()); break;
    case json::value_t::binary: {
      // Only a document built in code can hold bytes; they go out as an array of numbers.
      out.push_back('[');
      bool first = true;
      for (auto b : v.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        out += std::to_string(b);
      }
      out.push_back(']');
      break;
    }
    default: out += "null"; break;
  }
}

struct Frame {
  const json* container;
  json::const_iterator it;
  bool first;
};

}  // namespace

void append_json_value(std::string& out, const json& value) {
  std::vector<Frame> stack;
  const json* next = &value;
  for (;;) {
    if (next) {
      const json& v = *next;
      next = nullptr;
      if (v.is_object() || v.is_array()) {
        out.push_back(v.is_object() ? '{' : '[');
        stack.push_back(Frame{&v, v.cbegin(), true});
      } else {
        append_scalar(out, v);
      }
    }
    if (stack.empty()) return;
    Frame& f = stack.back();
    if (f.it == f.container->cend()) {
      out.push_back(f.container->is_object() ? '}' : ']');
      stack.pop_back();
      continue;
    }
    if (!f.first) out.push_back(',');
    f.first = false;
    if (f.container->is_object()) {
      common::append_json_string(out, f.it.key());
      out.push_back(':');
    }
    next = &*f.it;
    ++f.it;
  }
}

Reply json_value_reply(const json& value) {
  Reply r{true, {}};
  r.body.reserve(128);
  append_json_value(r.body, value);
  return r;
}

Reply text_reply(std::string_view text) {
  Reply r{true, {}};
  r.body.reserve(text.size() + 2);
  common::append_json_string(r.body, text);
  return r;
}

Reply null_reply() { return Reply{true, "null"}; }

Reply body_reply(std::string body) { return Reply{true, std::move(body)}; }

Reply failure_reply(std::string text) { return Reply{false, std::move(text)}; }

Reply failure_reply(const common::Error& e) { return Reply{false, e.message}; }

}  // namespace hullscope::commands
