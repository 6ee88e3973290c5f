#pragma once
// Small weapon records for the tests: statistics go into raw_csv as the game's tables would
// hold them.
#include <optional>
#include <string>

#include "weapon/records.hpp"

inline hullscope::weapon::Weapon make_weapon(hullscope::weapon::TextMap raw_csv,
                                             std::string source = "vanilla",
                                             std::optional<std::string> slot = "MEDIUM",
                                             std::optional<std::string> type = "BALLISTIC",
                                             std::optional<std::string> damage = "KINETIC") {
  hullscope::weapon::Weapon w;
  w.id = raw_csv.contains("id") ? raw_csv.at("id") : "";
  w.name = w.id;
  w.source = std::move(source);
  w.source_display = w.source;
  w.slot_size = std::move(slot);
  w.weapon_type = std::move(type);
  w.damage_type = std::move(damage);
  w.raw_csv = std::move(raw_csv);
  return w;
}

// A scored list element with texts that need escaping, for the answer and export tests.
inline hullscope::weapon::WeaponWithScore listed_weapon(std::string id, float total) {
  hullscope::weapon::WeaponWithScore w;
  w.weapon.id = std::move(id);
  w.weapon.name = "名 \"q\"";
  w.weapon.raw_csv = {{"id", w.weapon.id}};
  w.score.total = total;
  w.color = "#ffcc00";
  return w;
}
