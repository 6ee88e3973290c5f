/*
 * Compares debug_quote()'s output with the exact quoted text, for plain text, short escapes, code
 * points written as hex and a byte that is not UTF-8.
 */
#include "common/text/debug_form.hpp"

#include <gtest/gtest.h>

using hullscope::common::debug_quote;

TEST(DebugQuote, EscapesAsTheLogsShowThem) {
  struct Case {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"SMALL", R"("SMALL")"},
      {R"(C:\Games\Voidfarer)", R"("C:\\Games\\Voidfarer")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\tb\r\nc", R"("a\tb\r\nc")"},
      {std::string("x\0y", 3), R"("x\0y")"},
      {"it's 游戏", "\"it's 游戏\""},
      {"\x01\x7f", R"("\u{1}\u{7f}")"},
      {"a b", R"("a b")"},
      {"a\u00a0b\u3000c", R"("a\u{a0}b\u{3000}c")"},  // Zs other than U+0020
      {"\u200b\ufeff", R"("\u{200b}\u{feff}")"},      // Cf
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},      // Zl, Zp
      {"\ue000", R"("\u{e000}")"},                    // Co
      {"\U000e0001x", R"("\u{e0001}x")"},             // Cf beyond the BMP
      {"\U0010fffe", R"("\u{10fffe}")"},              // Cn
      {"e\u0301", R"("e\u{301}")"},                   // Grapheme_Extend
      {"\u00e9\u00df", "\"\u00e9\u00df\""},
      {"\xff", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quote(c.text), c.quoted) << c.quoted;
}
