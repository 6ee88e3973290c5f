#pragma once
// The record reader's cursor over a value already parsed into a generic document (a call's
// arguments): the same steps as JsonReader, so one record description reads both, but its
// messages name the value as the document holds it and carry no position.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json/json_reader.hpp"

namespace hullscope::common {

// "invalid type: <what the value is>, expected <expected>"
std::string invalid_type_message(const nlohmann::json& value, std::string_view expected);

class JsonValueReader {
 public:
  // `root` must outlive the reader.
  explicit JsonValueReader(const nlohmann::json& root) : next_(&root) {}

  Result<JsonKind> peek();
  Result<std::string> read_string();
  Result<bool> read_bool();
  Result<void> skip_value();
  Result<void> begin_object(std::string_view expected);
  Result<std::optional<std::string>> next_key();
  Result<void> begin_array(std::string_view expected);
  Result<bool> next_element();
  Error error(std::string_view message) const { return Error{std::string(message), nullptr}; }

 private:
  struct Open {
    const nlohmann::json* container;
    nlohmann::json::const_iterator at;
  };
  Error type_error(std::string_view expected) const;

  const nlohmann::json* next_;  // the value at the cursor
  std::vector<Open> open_;
};

}  // namespace hullscope::common
