/*
 * Checks load_fighter_weights against real files: a first load that has to create the defaults,
 * loads of files already there, rejected files, and many loads at once. The tests build a configs
 * path inside a fresh ScratchDir, mostly seed it with write(), load it, and then compare the
 * returned map through same() and the bytes on disk through slurp(). Float comparisons are exact
 * throughout, so the text form of the weights has to survive a round trip without loss.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <thread>
#include <vector>

#include "common/files/fs.hpp"
#include "common/json/json_parser.hpp"
#include "fighter/weights.hpp"
#include "log_capture.hpp"
#include "scratch_dir.hpp"

using namespace hullscope;
using fighter::FighterWeightsConfig;
using fighter::Weights;

namespace {

// Has to match the name the loader looks for inside the configs folder, since the tests both seed
// and read back configs / kFile.
const char* kFile = "fighter_weights_config.json";

// Binary mode keeps the bytes exactly as given, which the byte-for-byte comparisons rely on. The
// stream is a temporary, so it is flushed and closed at the end of its statement, before the
// loader opens the file.
void write(const std::filesystem::path& path, const std::string& text) {
  // A bare file name has an empty parent path, and then there is no folder to create.
  auto parent = path.parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary) << text;
}

// Dereferences the result without a check, so the file must exist and be readable when this is
// called.
std::string slurp(const std::filesystem::path& path) { return *common::read_file_bytes(path); }

// Flattens a row so that == and gtest's printing work on it. The order here is the order of the
// expected arrays: in {0.32f, 0.14f, ...} the first number is the offense weight.
std::array<float, 7> values(const Weights& w) {
  return {w.offense_weight, w.survivability_weight, w.mobility_weight,  w.projection_weight,
          w.uptime_weight,  w.utility_weight,       w.efficiency_weight};
}

// Equal sizes plus every key of a being found in b means equal key sets, as map keys are unique.
// Rows must match bit for bit in value; a NaN weight would make two configs differ.
bool same(const FighterWeightsConfig& a, const FighterWeightsConfig& b) {
  // Without the size check, extra roles in b would go unnoticed, because the loop walks only a.
  if (a.size() != b.size()) return false;
  for (const auto& [k, row] : a)
    if (!b.contains(k) || values(b.at(k)) != values(row)) return false;
  return true;
}

// Seven different values, so two swapped fields show up as a mismatch.
const char* kRow =
    R"({"offense_weight":1,"survivability_weight":2,"mobility_weight":3,"projection_weight":4,)"
    R"("uptime_weight":5,"utility_weight":6,"efficiency_weight":7})";

}  // namespace

TEST(FighterWeights, CreatesTheDefaultFileWithoutAConfigsFolder) {
  hullscope::testing_support::ScratchDir scratch;
  // Only the path is built here; the folder does not exist, so the loader has to create it along
  // with the file.
  const std::filesystem::path configs = scratch.path() / "configs";
  hullscope::testing_support::start_log_capture();
  auto first = fighter::load_fighter_weights(configs);
  // Creating the defaults is a normal start, so nothing may appear in the captured log.
  EXPECT_EQ(hullscope::testing_support::end_log_capture(), "");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(same(*first, fighter::default_fighter_weights()));
  EXPECT_EQ(values(first->at("BOMBER")),
            (std::array<float, 7>{0.32f, 0.14f, 0.08f, 0.2f, 0.1f, 0.06f, 0.1f}));

  const std::string text = slurp(configs / kFile);
  // Pins the layout: two spaces per level, members in a fixed order, and short decimals. 0.32f
  // must be written as 0.32, not as the longer digits it has when widened to double.
  EXPECT_THAT(text, testing::HasSubstr("  \"BOMBER\": {\n    \"offense_weight\": 0.32,\n"
                                       "    \"survivability_weight\": 0.14,\n"
                                       "    \"mobility_weight\": 0.08,\n"
                                       "    \"projection_weight\": 0.2,\n"
                                       "    \"uptime_weight\": 0.1,\n"
                                       "    \"utility_weight\": 0.06,\n"
                                       "    \"efficiency_weight\": 0.1\n  }"));
  // The file ends at the closing brace, with no newline after it.
  EXPECT_TRUE(text.starts_with("{\n  \"") && text.ends_with("\n  }\n}"));
  // Parsing the written text must give back the same floats, so a second start sees the same
  // weights as the first.
  auto reread = fighter::parse_fighter_weights(text);
  ASSERT_TRUE(reread);
  EXPECT_TRUE(same(*reread, *first));
}

TEST(FighterWeights, AnExistingFileIsReadAndNeverRewritten) {
  // The first two cases show that roles missing from the file are not filled in from the defaults:
  // "{}" gives an empty config. The other two show that keys are kept as written, so "bomber"
  // stays lower case and " X " keeps its spaces.
  struct Case {
    const char* what;
    std::string text;
    FighterWeightsConfig expected;
  } cases[] = {
      {"empty object", "{}", {}},
      {"one row, rest missing",
       std::string(R"({"FIGHTER":)") + kRow + "}",
       {{"FIGHTER", {1, 2, 3, 4, 5, 6, 7}}}},
      {"short and mixed names, extra member, lower-case key",
       R"({"bomber":{"offense":1,"survivability_weight":2,"mobility":3,"projection":4,)"
       R"("uptime":5,"utility_weight":6,"efficiency":7,"note":[1]}})",
       {{"bomber", {1, 2, 3, 4, 5, 6, 7}}}},
      {"array row, key given twice keeps the last",
       R"({" X ":[1,1,1,1,1,1,1]," X ":[0.5,-1,2,0,0,0,1e-7]})",
       {{" X ", {0.5f, -1, 2, 0, 0, 0, 1e-7f}}}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so no file from the previous case can be picked up.
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    write(configs / kFile, c.text);
    auto got = fighter::load_fighter_weights(configs);
    ASSERT_TRUE(got) << c.what << ": " << got.error().message;
    EXPECT_TRUE(same(*got, c.expected)) << c.what;
    // Even a file with missing rows or short names is left byte for byte as it was, not normalised
    // or completed.
    EXPECT_EQ(slurp(configs / kFile), c.text) << c.what;
  }
}

TEST(FighterWeights, AFileThatDoesNotParseFailsAndStays) {
  // Six of the seven weights: a named row has to be complete, and no default stands in for the one
  // left out.
  const std::string row_without_efficiency =
      R"({"offense":1,"survivability":2,"mobility":3,"projection":4,"uptime":5,"utility":6})";
  // An empty file counts as broken, not as missing, so the defaults do not replace it. An array
  // row needs exactly seven numbers, so six and eight both fail. Giving "offense" and
  // "offense_weight" together fails even though both say 1.
  const char* cases[] = {
      "",
      "# note\n{}",
      R"({"A":[1,2,3,4,5,6,7],})",
      "\xEF\xBB\xBF{}",
      R"({"A":{"offense":1,"offense_weight":1,"survivability":2,"mobility":3,"projection":4,)"
      R"("uptime":5,"utility":6,"efficiency":7}})",
      R"({"A":{"offense":"1","survivability":2,"mobility":3,"projection":4,"uptime":5,)"
      R"("utility":6,"efficiency":7}})",
      R"({"A":{"offense":null,"survivability":2,"mobility":3,"projection":4,"uptime":5,)"
      R"("utility":6,"efficiency":7}})",
      R"({"A":[1,2,3,4,5,6]})",
      R"({"A":[1,2,3,4,5,6,7,8]})",
      R"({"comment":"weights per role"})",
      "[]",
  };
  std::vector<std::string> texts(std::begin(cases), std::end(cases));
  texts.push_back(R"({"A":)" + row_without_efficiency + "}");
  for (const auto& text : texts) {
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    write(configs / kFile, text);
    auto got = fighter::load_fighter_weights(configs);
    ASSERT_FALSE(got) << text;
    // The message is the same for every kind of bad content; what exactly went wrong is carried by
    // the cause.
    EXPECT_EQ(got.error().message, "parse fighter_weights_config.json failed") << text;
    ASSERT_TRUE(got.error().cause) << text;
    // A rejected file is neither removed nor overwritten with the defaults.
    EXPECT_EQ(slurp(configs / kFile), text);
  }
}

TEST(FighterWeights, FailsWithTheSystemTextWhenTheFileCannotBeMadeOrRead) {
  {
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    // A regular file now sits where the folder should be, so the folder cannot be created and no
    // file can be opened below it.
    write(configs, "a file where the folder should be");
    auto got = fighter::load_fighter_weights(configs);
    ASSERT_FALSE(got);
    // The exact words come from the system, so the test only makes sure this is not reported as a
    // parse failure.
    EXPECT_FALSE(got.error().message.starts_with("parse"));
    EXPECT_EQ(slurp(configs), "a file where the folder should be");
  }
  {
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    // The byte 0xff never occurs in UTF-8. The text is refused for its encoding, with a message of
    // its own, and not as a JSON parse error.
    write(configs / kFile, "{\"A\":\xff}");
    auto got = fighter::load_fighter_weights(configs);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "stream did not contain valid UTF-8");
  }
}

// Many first loads at once: each answers the defaults, one complete file results, and no
// temporary file is left behind.
TEST(FighterWeights, ConcurrentFirstLoadsAllSeeTheDefaults) {
  // A race may not show on one try, so it is repeated, each round with a folder that does not
  // exist yet.
  for (int round = 0; round < 20; ++round) {
    hullscope::testing_support::ScratchDir scratch;
    const std::filesystem::path configs = scratch.path() / "configs";
    // Sized before any thread starts: each thread writes through a reference to its own element,
    // and a vector that grew would leave those references dangling.
    std::vector<common::Result<FighterWeightsConfig>> results(8);
    std::vector<std::thread> threads;
    for (auto& r : results)
      threads.emplace_back([&r, &configs] { r = fighter::load_fighter_weights(configs); });
    // The results and the folder may only be looked at once every writer has finished.
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_TRUE(same(*r, fighter::default_fighter_weights()));
    }
    auto reread = fighter::parse_fighter_weights(slurp(configs / kFile));
    ASSERT_TRUE(reread);
    EXPECT_TRUE(same(*reread, fighter::default_fighter_weights()));
    // Counts whatever is in the folder; the config file itself is the one entry allowed, so a
    // leftover temporary would make it two.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(configs)) ++entries;
    EXPECT_EQ(entries, 1);
  }
}
