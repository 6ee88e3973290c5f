#pragma once
// How a command's outcome becomes its one answer.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/dispatch.hpp"
#include "common/error.hpp"

namespace hullscope::commands {

// A generic JSON value in compact form: object members in ascending byte order of their
// names (the document keeps them so), integers as integers, floats by the generic f64
// printer, texts with the record escapes. Never recurses, so any depth is fine.
void append_json_value(std::string& out, const nlohmann::json& value);

// Success answers.
Reply json_value_reply(const nlohmann::json& value);
Reply text_reply(std::string_view text);  // one JSON string
Reply null_reply();                       // "null"
Reply body_reply(std::string body);       // JSON text already written

// A failure answers its outermost message only.
Reply failure_reply(std::string text);
Reply failure_reply(const common::Error& e);

}  // namespace hullscope::commands
