// Scores 10,000 synthetic weapons (a tenth of them base game) with in-memory weights, the
// way one scan or one step of the weight tuner does. The scorer's log lines go to
// /dev/null; the report goes to standard error.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "weapon/scoring/score.hpp"

using namespace hullscope::weapon;

namespace {

// One xorshift step on a state the caller owns. A nonzero state never reaches zero, while a zero
// state would stay there.
uint32_t next_rand(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// The seed is fixed and each weapon draws in a set order that does not depend on `count`, so a
// list of 1,000 equals the first 1,000 entries of a list of 10,000. Adding or moving a draw
// changes all weapons after it and makes timings hard to compare with earlier ones.
std::vector<Weapon> synthetic_weapons(int count) {
  static const char* kTypes[] = {"BALLISTIC", "ENERGY",  "MISSILE",  "HYBRID",
                                 "COMPOSITE", "SYNERGY", "UNIVERSAL"};
  static const char* kSizes[] = {"SMALL", "MEDIUM", "LARGE"};
  static const char* kDamage[] = {"KINETIC", "HIGH_EXPLOSIVE", "ENERGY", "FRAGMENTATION"};
  static const char* kHints[] = {"", "PD", "AUTOFIRE", "HOMING", "SYSTEM", "ANTI_FTR, PD"};
  uint32_t s = 0x2545F491u;
  // Draws from lo to lo + span - 1, since the remainder is taken before the sum: num(100, 5000)
  // gives "100" to "5099".
  auto num = [&](uint32_t lo, uint32_t span) { return std::to_string(lo + next_rand(s) % span); };
  std::vector<Weapon> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Weapon w;
    w.id = "w" + std::to_string(i);
    w.name = "Weapon " + std::to_string(i);
    // Weapons 0, 10, 20 and so on are base game; the others spread over mod numbers 0 to 96, so
    // weapon 98 belongs to "mod1".
    w.source = i % 10 == 0 ? "vanilla" : "mod" + std::to_string(i % 97);
    w.source_display = w.source;
    w.slot_size = kSizes[next_rand(s) % 3];
    w.weapon_type = kTypes[next_rand(s) % 7];
    w.damage_type = kDamage[next_rand(s) % 4];
    // The row repeats the name, id and damage type set above so that it agrees with the fields.
    // About two thirds of the weapons have an empty "emp" and half an empty "ammo", which gives
    // the scorer blank cells as well as numbers.
    w.raw_csv = {
        {"name", w.name},
        {"id", w.id},
        {"tier", num(0, 4)},
        {"base value", num(100, 5000)},
        {"range", num(200, 1500)},
        {"damage/second", num(0, 500)},
        {"damage/shot", num(5, 800)},
        {"emp", num(0, 3) == "0" ? "50" : ""},
        {"turn rate", num(5, 60)},
        {"OPs", num(1, 25)},
        {"ammo", num(0, 2) == "0" ? num(1, 40) : ""},
        {"reload size", num(1, 5)},
        {"type", *w.damage_type},
        {"energy/shot", num(0, 400)},
        {"chargeup", num(0, 2)},
        {"chargedown", num(0, 2)},
        {"burst size", num(1, 6)},
        {"burst delay", "0." + num(0, 9)},
        {"min spread", num(0, 10)},
        {"max spread", num(0, 20)},
        {"spread/shot", num(0, 3)},
        {"spread decay/sec", num(0, 20)},
        {"proj speed", num(200, 1500)},
        {"proj hitpoints", num(0, 500)},
        {"hints", kHints[next_rand(s) % 6]},
        {"tech/manufacturer", next_rand(s) % 20 == 0 ? "Threat" : "Common Tech"},
        {"accuracyStr", "Good"},
    };
    // About one weapon in five is a beam.
    w.raw_wpn = {{"specClass", next_rand(s) % 5 == 0 ? "beam" : "projectile"},
                 {"refire delay", "0." + num(1, 9)},
                 {"renderHints", "[RENDER_BARREL_BELOW]"},
                 {"explosionRadius", num(0, 200)}};
    out.push_back(std::move(w));
  }
  return out;
}

void BM_ScoreWeapons(benchmark::State& state) {
  const auto weapons = synthetic_weapons(static_cast<int>(state.range(0)));
  const WeightsConfig weights = default_weights_config();
  for (auto _ : state) {
    // Copying 10,000 weapons with their maps is kept out of the measured time.
    state.PauseTiming();
    auto copy = weapons;  // the scorer consumes its list, as the tuner's copies are
    state.ResumeTiming();
    auto items = score_weapons_with_weights(std::move(copy), weights);
    benchmark::DoNotOptimize(items.data());
    state.PauseTiming();
    // The scored items are destroyed while the clock is stopped; left to the end of the scope,
    // their destruction would fall after timing resumes.
    items.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScoreWeapons)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FieldMapAndMetrics(benchmark::State& state) {
  const auto weapons = synthetic_weapons(1000);
  for (auto _ : state) {
    // The metrics take the field map built for the same weapon, so both steps are timed together.
    // One pass covers 1,000 weapons: a reported 1,000 microseconds means one microsecond a weapon.
    for (const auto& w : weapons) {
      auto map = build_field_map(w);
      auto m = build_weapon_metrics(w, map);
      benchmark::DoNotOptimize(m.rate_of_fire);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FieldMapAndMetrics)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Done before anything else so that no log line reaches the terminal; if the redirection fails,
  // the program ends with 1 and measures nothing.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  // The console reporter writes to standard output by default, which now leads to /dev/null, so
  // the report would be lost without this.
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
