/*
 * Checks the two halves of loading a game table: removing comment lines from the raw text, and
 * opening the file itself. The first test passes strings straight to the line filter; the second
 * goes through scratch files and tells apart an absent file, a readable table and a file that
 * cannot be read.
 */
#include "common/tables/game_table.hpp"

#include <gtest/gtest.h>

#include "scratch_dir.hpp"

using namespace hullscope;
using hullscope::testing_support::ScratchDir;

TEST(GameTable, CommentLinesDropped) {
  struct Case {
    const char* text;
    const char* kept;
  } cases[] = {
      {"", ""},
      {"#only\n#comments\n", ""},
      {"id,name\n#x\na,b\n", "id,name\na,b"},
      {"id\r\n#c\r\na\r\n", "id\na"},
      {"id\n  # kept\n\n#gone", "id\n  # kept\n"},
      {"id\na\r", "id\na\r"},                          // the last line keeps its CR
      {"\xEF\xBB\xBF#bom\nx", "\xEF\xBB\xBF#bom\nx"},  // the mark is the first character
      {"\"a\n#inside quotes\nb\"", "\"a\nb\""},
      {"a\r\r\n", "a\r"},
  };
  // Kept lines are joined with LF and the final line break goes: "id\r\n#c\r\na\r\n" gives
  // "id\na".
  for (const auto& c : cases) EXPECT_EQ(common::drop_comment_lines(c.text), c.kept) << c.text;
}

TEST(GameTable, ReadingTheFile) {
  ScratchDir dir;
  // An absent file is a success holding an empty optional, so the result has two layers to test.
  auto absent = common::open_game_table(dir.path() / "none.csv");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());

  auto ok = common::open_game_table(dir.write("t.csv", "#c\nid\n"));
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ok->has_value());
  auto header = (*ok)->header();
  ASSERT_TRUE(header);
  EXPECT_EQ(*header, std::vector<std::string>{"id"});
  auto end = (*ok)->next();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, common::CsvStatus::End);

  // Unlike absence, bytes that are not UTF-8 and a folder at the path are errors.
  EXPECT_FALSE(common::open_game_table(dir.write("bad.csv", "id\n\xFF\n")));
  EXPECT_FALSE(common::open_game_table(dir.mkdir("folder.csv")));
}
