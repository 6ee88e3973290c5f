// Writing and reading back a weapons list of 10,000 synthetic records, in the cache file's
// pretty layout and the command answers' compact layout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "weapon/records.hpp"

using namespace hullscope::weapon;
namespace common = hullscope::common;

namespace {

// Also the count that read_back expects, so a text that loses records on the way stops the
// benchmark.
constexpr int kRecords = 10000;

// Records shaped like scanned ones: a full table row and a dozen item-file pairs.
WeaponList synthetic_list() {
  static const char* kColumns[] = {
      "name",       "id",          "tier",          "rarity",
      "base value", "range",       "damage/second", "damage/shot",
      "emp",        "energy/shot", "ammo",          "chargeup",
      "chargedown", "burst size",  "type",          "tech/manufacturer",
      "hints",      "speed"};
  static const char* kWpn[] = {"id",          "specClass",     "type",
                               "size",        "turretSprite",  "hardpointSprite",
                               "renderHints", "fireSoundTwo",  "projectileSpecId",
                               "barrelMode",  "animationType", "interruptibleBurst"};
  // A fixed seed makes the records, and so the byte counts, the same on each run. It must not be
  // zero: the shifts and xors below would then give zero forever.
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  WeaponList p;
  p.weapons.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    WeaponWithScore e;
    Weapon& w = e.weapon;
    // Sixty consecutive records share a mod number: record 599 gets "mod9" and record 600 gets
    // "mod10".
    w.id = "mod" + std::to_string(i / 60) + "_weapon_" + std::to_string(i);
    w.name = "武器 " + std::to_string(i);
    // The first 600 records have the source "vanilla", though their ids still start with "mod0" to
    // "mod9".
    w.source = i < 600 ? "vanilla" : "mod" + std::to_string(i / 60);
    // The quotation marks in the mod names have to be escaped in JSON, and the Chinese text takes
    // several bytes a character, so writer and reader both meet more than plain ASCII.
    w.source_display = i < 600 ? "原版" : "Mod \"" + std::to_string(i / 60) + "\"";
    w.file_path = "/games/voidfarer/mods/" + w.source + "/data/weapons/" + w.id + ".wpn";
    w.csv_path = "/games/voidfarer/mods/" + w.source + "/data/weapons/weapon_data.csv";
    w.slot_size = "MEDIUM";
    w.weapon_type = "BALLISTIC";
    w.damage_type = "KINETIC";
    // Every column gets a number as text, such as "4217.5", even "name" and "type"; these values
    // are independent of the fields set above.
    for (const char* c : kColumns) w.raw_csv[c] = std::to_string(rnd() % 100000) + ".5";
    for (const char* k : kWpn) w.raw_wpn[k] = "value_" + std::to_string(rnd() % 1000);
    // Gives 0.0 to 99.9 in steps of a tenth: a remainder of 457 becomes 45.7. Nine of these fill
    // the score, followed by a text whose tab also needs escaping.
    auto score = [&] { return static_cast<float>(rnd() % 1000) / 10.0f; };
    e.score = {score(), score(), score(), score(), score(),
               score(), score(), score(), score(), "高射速，适合近距离压制\t(测试)"};
    e.color = "#a0b0c0";
    p.weapons.push_back(std::move(e));
  }
  return p;
}

const WeaponList& list() {
  static const WeaponList p = synthetic_list();
  return p;
}

void BM_WritePretty(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = common::pretty_list_text(list());
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // Each pass writes the same list, so the size from the last pass times the number of passes is
  // the total written.
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_WriteCompact(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text;
    // The string is new in each pass, so its growth from this small reserve to the full text is
    // part of the measured cost.
    text.reserve(128);
    common::append_compact_json(text, list());
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Times only the parsing; the callers build the text before the loop starts. Both layouts go
// through here, so their results differ only by the text.
void read_back(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto p = common::read_record_text<WeaponList>(text);
    if (!p || p->weapons.size() != kRecords) {
      state.SkipWithError("read failed");
      // SkipWithError only marks the run as failed; the loop has to be left explicitly.
      break;
    }
    benchmark::DoNotOptimize(p->weapons.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}

void BM_ReadPretty(benchmark::State& state) { read_back(state, common::pretty_list_text(list())); }

void BM_ReadCompact(benchmark::State& state) {
  std::string text;
  common::append_compact_json(text, list());
  read_back(state, text);
}

}  // namespace

BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompact)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
