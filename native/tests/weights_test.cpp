/*
 * Checks how the weights file is created, read, parsed and written back, and what happens when any
 * of these fails. Loading writes the defaults when the file is absent and otherwise parses it
 * strictly as a whole, so one bad row rejects the file and leaves it on disk as it was. The parser
 * and the writer are also called directly, on text alone. Tests that touch the disk use a scratch
 * folder of their own, and log capture shows when a default file was created. Values are compared
 * as exact floats, since writing and reading back must not change them.
 */
#include "weapon/weights.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "common/files/fs.hpp"
#include "log_capture.hpp"
#include "scratch_dir.hpp"

using namespace hullscope;
using weapon::Weights;
using weapon::WeightsConfig;

namespace {

// Creates the parent folder first, because an output stream does not make folders and would
// quietly write nothing.
void write(const std::filesystem::path& path, const std::string& text) {
  auto parent = path.parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary) << text;
}

// The result is used without a check, so the file must exist and be readable when this is called.
std::string slurp(const std::filesystem::path& path) { return *common::read_file_bytes(path); }

// The values stand in the order of the array row form: dps, burst, flux_eff, range, hit_eff,
// utility, pd, efficiency. Comparing exactly works because the file's decimals and the literals
// here round to the same float.
void expect_row(const Weights& w, std::array<float, 8> v) {
  EXPECT_EQ(w.dps_weight, v[0]);
  EXPECT_EQ(w.burst_weight, v[1]);
  EXPECT_EQ(w.flux_eff_weight, v[2]);
  EXPECT_EQ(w.range_weight, v[3]);
  EXPECT_EQ(w.hit_eff_weight, v[4]);
  EXPECT_EQ(w.utility_weight, v[5]);
  EXPECT_EQ(w.pd_weight, v[6]);
  EXPECT_EQ(w.efficiency_weight, v[7]);
}

// Eight different values rising in field order, so two fields swapped by the parser would show.
constexpr const char* kFullRow =
    R"({"dps_weight": 0.1, "burst_weight": 0.2, "flux_eff_weight": 0.3, "range_weight": 0.4,)"
    R"( "hit_eff_weight": 0.5, "utility_weight": 0.6, "pd_weight": 0.7, "efficiency_weight": 0.8})";

}  // namespace

TEST(WeightsConfig, CreatesTheDefaultFileOnceAndReadsItBack) {
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  hullscope::testing_support::start_log_capture();
  auto first = weapon::load_weights_config(configs);
  std::string out = hullscope::testing_support::end_log_capture();
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ(out, "[scoring] 已生成默认 weights_config.json: " +
                     (configs / "weights_config.json").string() + "\n");
  EXPECT_EQ(first->size(), 9u);
  expect_row(first->at("BALLISTIC"), {0.25f, 0.22f, 0.18f, 0.12f, 0.13f, 0.1f, 0.0f, 0.1f});
  expect_row(first->at("UNIVERSAL"), {0.18f, 0.15f, 0.18f, 0.15f, 0.12f, 0.22f, 0.0f, 0.1f});
  expect_row(first->at("PD"), {0.1f, 0.08f, 0.12f, 0.08f, 0.12f, 0.0f, 0.5f, 0.1f});

  const std::string text = slurp(configs / "weights_config.json");
  // Weights are written as the shortest decimal that reads back to the same float. Widening to
  // double, as the tuner's report does, would print a long tail of digits after 0.08. The keys
  // keep the field order and are not sorted.
  EXPECT_THAT(text, testing::HasSubstr("  \"PD\": {\n    \"dps_weight\": 0.1,\n"
                                       "    \"burst_weight\": 0.08,\n"
                                       "    \"flux_eff_weight\": 0.12,\n"
                                       "    \"range_weight\": 0.08,\n"
                                       "    \"hit_eff_weight\": 0.12,\n"
                                       "    \"utility_weight\": 0.0,\n"
                                       "    \"pd_weight\": 0.5,\n"
                                       "    \"efficiency_weight\": 0.1\n  }"));
  EXPECT_EQ(text.front(), '{');
  // The file ends at the closing brace, without a newline.
  EXPECT_EQ(text.back(), '}');

  hullscope::testing_support::start_log_capture();
  // The second load finds the file and must print nothing, which shows that the defaults were not
  // written again.
  auto second = weapon::load_weights_config(configs);
  EXPECT_EQ(hullscope::testing_support::end_log_capture(), "");
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(second->size(), 9u);
  // Both configs have nine rows, and at() throws on a missing key, so this loop also proves that
  // the keys are the same.
  for (const auto& [key, row] : *first) {
    const Weights& back = second->at(key);
    expect_row(back,
               {row.dps_weight, row.burst_weight, row.flux_eff_weight, row.range_weight,
                row.hit_eff_weight, row.utility_weight, row.pd_weight, row.efficiency_weight});
  }
}

TEST(WeightsConfig, ConcurrentFirstCallsAllGetTheDefaults) {
  // Several tasks may find the file absent at once: one creates it, the others read it.
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  constexpr int kTasks = 8;
  // Each task writes to its own slot, so the threads need no lock, and a load that fails leaves 0
  // there.
  std::vector<size_t> rows(kTasks, 0);
  hullscope::testing_support::start_log_capture();
  {
    // The threads join when this vector is destroyed at the end of the block. That has to happen
    // before the log capture ends and the slots are read.
    std::vector<std::jthread> tasks;
    for (int i = 0; i < kTasks; ++i)
      tasks.emplace_back([&rows, &configs, i] {
        auto config = weapon::load_weights_config(configs);
        rows[i] = config ? config->size() : 0;
      });
  }
  const std::string out = hullscope::testing_support::end_log_capture();
  for (size_t n : rows) EXPECT_EQ(n, 9u);
  // The creation message must appear exactly once, however many tasks found the file absent.
  EXPECT_EQ(out, "[scoring] 已生成默认 weights_config.json: " +
                     (configs / "weights_config.json").string() + "\n");
}

TEST(WeightsConfig, ReadsBothRowFormsAndBothNames) {
  // Long and short names may be mixed within one row, and an unknown key such as "note" is skipped
  // whatever it holds.
  auto config = weapon::parse_weights_config(std::string(R"({
    "FULL": )") + kFullRow + R"(,
    "SHORT": {"dps": 0.1, "burst": 0.2, "flux_eff": 0.3, "range": 0.4, "hit_eff": 0.5,
              "utility": 0.6, "pd": 0.7, "efficiency": 0.8, "note": [1, {"x": null}]},
    "MIXED": {"dps_weight": 1, "burst": 0, "flux_eff_weight": 2e-1, "range": -1,
              "hit_eff": 0.5, "utility_weight": 0.6, "pd": 0.7, "efficiency": 8},
    "ARRAY": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8],
    "ballistic": [1, 1, 1, 1, 1, 1, 1, 1],
    "DUP": [0, 0, 0, 0, 0, 0, 0, 0],
    "DUP": [9, 9, 9, 9, 9, 9, 9, 9]
  })");
  ASSERT_TRUE(config.has_value()) << config.error().message;
  // Seven entries give six rows, because "DUP" appears twice and the later one replaces the
  // earlier.
  EXPECT_EQ(config->size(), 6u);
  for (const char* key : {"FULL", "SHORT", "ARRAY"})
    expect_row(config->at(key), {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f});
  // The values -1 and 8 come through unchanged: parsing does not clamp to the 0 to 1 range that
  // the search keeps to.
  expect_row(config->at("MIXED"), {1.0f, 0.0f, 0.2f, -1.0f, 0.5f, 0.6f, 0.7f, 8.0f});
  expect_row(config->at("DUP"), {9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_TRUE(config->contains("ballistic"));  // kept as written, never upper-cased

  auto empty = weapon::parse_weights_config(" {}\n");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(WeightsConfig, BadFilesFailWholeAndStayUntouched) {
  const std::string row = kFullRow;
  // A row naming the same weight by both its names is an error, unlike a repeated row key. A row
  // must have all eight weights and no more, each a number. The rest break strict JSON or the
  // outer shape: a comment, a trailing comma, a byte order mark, text after the end, a list, and
  // an empty file.
  const std::string cases[] = {
      R"({"A": {"dps": 0.1, "dps_weight": 0.1, "burst": 0.2, "flux_eff": 0.3, "range": 0.4,
               "hit_eff": 0.5, "utility": 0.6, "pd": 0.7, "efficiency": 0.8}})",
      R"({"A": {"dps": 0.1, "burst": 0.2, "flux_eff": 0.3, "range": 0.4, "hit_eff": 0.5,
               "utility": 0.6, "pd": 0.7}})",
      R"({"A": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7]})",
      R"({"A": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9]})",
      R"({"A": [0.1, 0.2, 0.3, null, 0.5, 0.6, 0.7, 0.8]})",
      R"({"A": [0.1, 0.2, 0.3, "0.4", 0.5, 0.6, 0.7, 0.8]})",
      R"({"A": 1})",
      "{\n// comment\n\"A\": " + row + "}",
      "{\"A\": " + row + ",}",
      "\xEF\xBB\xBF{\"A\": " + row + "}",
      "{\"A\": " + row + "} x",
      "[]",
      "",
  };
  for (const auto& text : cases) {
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    write(configs / "weights_config.json", text);
    hullscope::testing_support::start_log_capture();
    auto config = weapon::load_weights_config(configs);
    EXPECT_EQ(hullscope::testing_support::end_log_capture(), "");
    ASSERT_FALSE(config.has_value()) << text;
    EXPECT_EQ(config.error().message, "解析 weights_config.json 失败") << text;
    // The outer message is the same for all cases, so the position of the error has to come from
    // the cause attached to it.
    ASSERT_NE(config.error().cause, nullptr);
    EXPECT_THAT(config.error().cause->message, testing::HasSubstr(" at line ")) << text;
    // A file that can't be parsed is not replaced by the defaults, so the user can still repair
    // it.
    EXPECT_EQ(slurp(configs / "weights_config.json"), text);
  }
}

TEST(WeightsConfig, FileSystemFailuresCarryTheSystemText) {
  {
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    // Bytes that are not UTF-8 fail while the file is being read, so the message is the reader's
    // and not the parsing one.
    write(configs / "weights_config.json", "{\"A\": \xff}");
    auto config = weapon::load_weights_config(configs);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().message, "stream did not contain valid UTF-8");
  }
  {
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    // The folder can't be created where a plain file stands. The system's wording is left open
    // here, but there must be some text and the file must survive.
    write(configs, "a plain file where the folder belongs");
    auto config = weapon::load_weights_config(configs);
    ASSERT_FALSE(config.has_value());
    EXPECT_FALSE(config.error().message.empty());
    EXPECT_EQ(slurp(configs), "a plain file where the folder belongs");
  }
  if (::geteuid() != 0) {
    // Root reads anything, so the unreadable file only bites for other users.
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    write(configs / "weights_config.json", "{}");
    ::chmod((configs / "weights_config.json").c_str(), 0);
    auto config = weapon::load_weights_config(configs);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().message, "Permission denied");
    ::chmod((configs / "weights_config.json").c_str(), 0644);
    // The permissions are restored just above so that the file can be read here, and its content
    // shows that the failed load did not overwrite it.
    EXPECT_EQ(slurp(configs / "weights_config.json"), "{}");
  }
  {
    // A folder in place of the file: it exists, so nothing is created over it.
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    std::filesystem::create_directories(configs / "weights_config.json");
    auto config = weapon::load_weights_config(configs);
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().message, "Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(configs / "weights_config.json"));
  }
}

TEST(WeightsConfig, WriterRoundTripsAndReplacesTheFile) {
  hullscope::testing_support::ScratchDir scratch;
  const std::filesystem::path configs = scratch.path() / "configs";
  // An empty config is written as a bare pair of braces, with no line break inside.
  EXPECT_EQ(weapon::weights_config_pretty_json({}), "{}");
  // The values test the number format: 1.0 and 0.0 keep their decimal point, 1e-7 takes the
  // exponent form, and 12.5 is written as it is although it is above 1.
  WeightsConfig config{{"X", Weights{0.02f, 1.0f, 0.3f, 1e-7f, 0.0f, 0.5f, 12.5f, 0.1f}}};
  EXPECT_EQ(weapon::weights_config_pretty_json(config),
            "{\n  \"X\": {\n    \"dps_weight\": 0.02,\n    \"burst_weight\": 1.0,\n"
            "    \"flux_eff_weight\": 0.3,\n    \"range_weight\": 1e-7,\n"
            "    \"hit_eff_weight\": 0.0,\n    \"utility_weight\": 0.5,\n"
            "    \"pd_weight\": 12.5,\n    \"efficiency_weight\": 0.1\n  }\n}");
  // The old text is not valid JSON and is there to be replaced. Had any of it remained after the
  // new content, the load below would fail, since text after the closing brace is an error.
  write(configs / "weights_config.json",
        "old content that is longer than the new one, much longer");
  ASSERT_TRUE(weapon::write_weights_config(configs, config).has_value());
  auto back = weapon::load_weights_config(configs);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 1u);
  expect_row(back->at("X"), {0.02f, 1.0f, 0.3f, 1e-7f, 0.0f, 0.5f, 12.5f, 0.1f});
}
