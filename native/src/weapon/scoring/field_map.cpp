/*
 * Merges a weapon's two raw maps into one sorted list and answers tolerant lookups on it.
 * build_field_map comes first; afterwards number_of and text_of scan the entries linearly through
 * first_match, while find does an exact binary search. The column_ functions build their aliases
 * on each call and delegate, so repeated lookups are cheaper with aliases prepared once. The
 * entries view strings owned by the weapon, whereas text results are copies.
 */
#include "weapon/scoring/field_map.hpp"

#include <algorithm>

#include "common/text/number.hpp"
#include "common/text/text.hpp"

namespace hullscope::weapon {
namespace {

using common::quick_lower;

std::string remove_slashes(std::string s) {
  std::erase(s, '/');
  return s;
}

// k with every blank replaced by "_" equals a.
bool equal_blanks_as_underscores(std::string_view k, std::string_view a) {
  // The replacement goes one way: key "explosion radius" matches alias "explosion_radius", but a
  // key with an underscore does not match an alias with a blank.
  if (k.size() != a.size()) return false;
  for (size_t i = 0; i < k.size(); ++i)
    if ((k[i] == ' ' ? '_' : k[i]) != a[i]) return false;
  return true;
}

// k with every "/" removed equals `a_slashes` (a with every "/" removed).
bool equal_without_slashes(std::string_view k, std::string_view a_slashes) {
  size_t j = 0;
  for (char c : k) {
    if (c == '/') continue;
    if (j == a_slashes.size() || a_slashes[j] != c) return false;
    ++j;
  }
  // Rejects a key that ran out before the alias did, such as "damage" against "damageshot".
  return j == a_slashes.size();
}

const WeaponFieldMap::Entry* first_match(const WeaponFieldMap& map, const Alias& a) {
  // Entries are in byte order of their original keys, so when several keys match one alias the
  // lowest in that order wins, whichever of the three tests it passes.
  for (const auto& e : map.entries) {
    if (e.lower == a.lower || equal_blanks_as_underscores(e.lower, a.lower) ||
        equal_without_slashes(e.lower, a.lower_slashes))
      return &e;
  }
  return nullptr;
}

AliasList make_aliases(std::span<const std::string_view> names) {
  AliasList list;
  list.reserve(names.size());
  for (auto n : names) list.push_back(make_alias(n));
  return list;
}

}  // namespace

Alias make_alias(std::string_view name) {
  Alias a{quick_lower(name), {}};
  a.lower_slashes = remove_slashes(a.lower);
  return a;
}

AliasList make_aliases(std::initializer_list<std::string_view> names) {
  return make_aliases(std::span<const std::string_view>(names.begin(), names.size()));
}

float number_of(const WeaponFieldMap& map, const AliasList& aliases) {
  for (const Alias& a : aliases) {
    // Only the first matching key of an alias is tried. If its value is zero or unreadable, the
    // search goes on to the next alias, not to another key of this one.
    const auto* k = first_match(map, a);
    if (!k) continue;
    auto v = common::parse_f32_number(k->value);
    if (v && *v != 0.0f) return *v;
  }
  return 0.0f;
}

std::optional<std::string> text_of(const WeaponFieldMap& map, const Alias& alias) {
  const auto* k = first_match(map, alias);
  // A key that exists with an empty value still counts as found; callers that need content check
  // for blanks themselves.
  if (!k) return std::nullopt;
  return std::string(k->value);
}

std::vector<std::pair<std::string, std::string>> collect_field_pairs(const Weapon& weapon) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(weapon.raw_csv.size() + weapon.raw_wpn.size());
  for (const auto& kv : weapon.raw_csv) pairs.emplace_back(kv);
  for (const auto& kv : weapon.raw_wpn) pairs.emplace_back(kv);
  return pairs;
}

WeaponFieldMap build_field_map(const Weapon& weapon) {
  // The keep-last merge of the stably sorted pairs of collect_field_pairs: both maps are
  // already sorted, and on an equal key the raw_wpn pair is the later one.
  WeaponFieldMap map;
  map.entries.reserve(weapon.raw_csv.size() + weapon.raw_wpn.size());
  auto add = [&](const std::string& k, const std::string& v) {
    map.entries.push_back({k, v, quick_lower(k)});
  };
  auto c = weapon.raw_csv.begin();
  auto w = weapon.raw_wpn.begin();
  while (c != weapon.raw_csv.end() || w != weapon.raw_wpn.end()) {
    // Takes the smaller key each time. Table keys a and c with item keys b and c give a, b and the
    // item file's c.
    if (w == weapon.raw_wpn.end() || (c != weapon.raw_csv.end() && c->first < w->first)) {
      add(c->first, c->second);
      ++c;
    } else {
      // Dropping the table's entry on a tie keeps keys unique.
      if (c != weapon.raw_csv.end() && c->first == w->first) ++c;
      add(w->first, w->second);
      ++w;
    }
  }
  return map;
}

std::optional<std::string_view> WeaponFieldMap::find(std::string_view key) const {
  // Depends on the entries being sorted by key, as build_field_map leaves them; the comparison is
  // case-sensitive, unlike the alias lookups.
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it == entries.end() || it->key != key) return std::nullopt;
  return it->value;
}

float column_number(const WeaponFieldMap& map, std::span<const std::string_view> aliases) {
  return number_of(map, make_aliases(aliases));
}

float column_number(const WeaponFieldMap& map, std::initializer_list<std::string_view> aliases) {
  return number_of(map, make_aliases(aliases));
}

std::optional<std::string> column_text(const WeaponFieldMap& map, std::string_view name) {
  return text_of(map, make_alias(name));
}

}  // namespace hullscope::weapon
