#pragma once
// The cleaned scoring inputs of one wing: its role key, the texts searched for keywords,
// its table numbers and the hull statistics found by loose name in its raw maps.
#include <cstdint>
#include <string>
#include <string_view>

#include "fighter/records.hpp"

namespace hullscope::fighter {

struct DerivedFighterStats {
  std::string role_key;
  std::string role_desc;
  std::string formation;
  float op_cost = 0;
  float wing_size = 1;
  float refit_time = 0;
  float range = 0;
  float attack_run_range = 0;
  int32_t tier = 0;
  float hitpoints = 0;
  float armor = 0;
  float speed = 0;
  float acceleration = 0;
  float turn_rate = 0;
  float flux_capacity = 0;
  float flux_dissipation = 0;
  bool has_shield = false;
  float shield_efficiency = 0;
  float shield_arc = 0;
};

// Only the ASCII letters and digits, lower-cased: "attack_run_range" -> "attackrunrange".
std::string normalize_key(std::string_view text);
// Trimmed and upper-cased (full Unicode mapping); "DEFAULT" when empty.
std::string normalize_category(std::string_view text);

DerivedFighterStats derive_fighter_stats(const Fighter& fighter);

}  // namespace hullscope::fighter
