#pragma once
// A weapon's statistics by loose name: the merged raw maps of its table row and item file,
// looked up by aliases that ignore letter case, blanks-for-underscores and slashes.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "weapon/records.hpp"

namespace hullscope::weapon {

// The keep-last merge of `raw_csv` then `raw_wpn`, ordered by key (byte order): a key in
// both holds its raw_wpn value. Each entry also keeps its key lower-cased, so that the
// many lookups of one weapon lower-case every key only once. Keys and values view the
// weapon's own maps: the weapon must outlive its field map and keep its maps unchanged.
struct WeaponFieldMap {
  struct Entry {
    std::string_view key;
    std::string_view value;
    std::string lower;  // the key lower-cased
  };
  std::vector<Entry> entries;

  // The value of exactly `key`, if present.
  std::optional<std::string_view> find(std::string_view key) const;
};

// The weapon's (key, value) pairs, those of `raw_csv` first.
std::vector<std::pair<std::string, std::string>> collect_field_pairs(const Weapon& weapon);
WeaponFieldMap build_field_map(const Weapon& weapon);
WeaponFieldMap build_field_map(const Weapon&& weapon) = delete;  // it would dangle

// For each alias in turn: the first key that matches it; a value that parses as a
// non-zero float (NaN counts as non-zero) is the answer, anything else moves on to the
// next alias. 0 when no alias gives a value.
float column_number(const WeaponFieldMap& map, std::span<const std::string_view> aliases);
float column_number(const WeaponFieldMap& map, std::initializer_list<std::string_view> aliases);
// The untrimmed value of the first key that matches `name`.
std::optional<std::string> column_text(const WeaponFieldMap& map, std::string_view name);

// One loose name, lower-cased once.
struct Alias {
  std::string lower;
  std::string lower_slashes;  // `lower` without its slashes
};
using AliasList = std::vector<Alias>;

Alias make_alias(std::string_view name);
AliasList make_aliases(std::initializer_list<std::string_view> names);

// column_number and column_text over aliases made beforehand.
float number_of(const WeaponFieldMap& map, const AliasList& aliases);
std::optional<std::string> text_of(const WeaponFieldMap& map, const Alias& alias);

}  // namespace hullscope::weapon
