/*
 * Checks the text helpers against fixed tables of inputs and expected results: trimming, case
 * mapping through ICU or for ASCII alone, and UTF-8 validation and repair. The tests share no
 * state and run in any order. Single code points are turned into bytes by the library's own
 * append_utf8, so a fault there also shows up in the trim test.
 */
#include "common/text/text.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace hullscope::common;

namespace {
std::string utf8(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}
}  // namespace

TEST(Trim, UnicodeWhiteSpaceExactly) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) {
    const std::string w = utf8(c);
    // Only the ends are cut: with a tab as w, "\t\ta \tb\t" becomes "a \tb", the inner blank and
    // tab kept.
    EXPECT_EQ(trim(w + w + "a " + w + "b" + w), "a " + w + "b")
        << std::hex << static_cast<uint32_t>(c);
  }
  // Look-alikes that are not White_Space, and bytes that are not UTF-8, stay.
  const char32_t other[] = {0xFEFF, 0x200B, 0x180E, 0x00, 0x1C, 0x2060};
  for (char32_t c : other) {
    const std::string o = utf8(c);
    EXPECT_EQ(trim(o + "a" + o), o + "a" + o) << std::hex << static_cast<uint32_t>(c);
  }
  EXPECT_EQ(trim(" \xff "), "\xff");
  EXPECT_EQ(trim("\xe3\x80 "), "\xe3\x80");  // a cut-off U+3000 is no white space
  EXPECT_EQ(trim(" \t\u3000 "), "");
}

// A mapping may change the length, so no result can be written over its input: ß becomes SS, and
// U+0130 lowers to i plus U+0307.
TEST(CaseMapping, FullUnicodeMappingOfTheWholeText) {
  const struct {
    const char* in;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"Straße", "STRASSE", "straße"},
      {"\uFB01re", "FIRE", "\uFB01re"},
      {"\u0130x", "\u0130X", "i\u0307x"},
      {"Mixed ascii 12", "MIXED ASCII 12", "mixed ascii 12"},
      {"Énergie", "ÉNERGIE", "énergie"},
      {"激光 pd", "激光 PD", "激光 pd"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(icu_upper(c.in), c.upper) << c.in;
    EXPECT_EQ(icu_lower(c.in), c.lower) << c.in;
  }
  // A byte that is not UTF-8 comes out as U+FFFD, and the rest is still mapped.
  EXPECT_EQ(icu_upper("a\xff"), "A\uFFFD");
}

TEST(CaseMapping, AsciiOnlyHelpers) {
  EXPECT_TRUE(ascii_iequals("Name", "nAME"));
  EXPECT_FALSE(ascii_iequals("straße", "STRASSE"));
  EXPECT_FALSE(ascii_iequals("\u00e9", "\u00c9"));
  EXPECT_EQ(ascii_lower("ID \u00c9"), "id \u00c9");
}

TEST(Utf8, StrictValidationAndLossyRepair) {
  struct Case {
    // A std::string, since a plain literal would end at the NUL inside "a\0b".
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"武器\xEF\xBF\xBD", true, "武器\xEF\xBF\xBD"},  // a literal U+FFFD is fine
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"\xF0\x9F\x9A\x80", true, "\xF0\x9F\x9A\x80"},
      {"\xC0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong NUL
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"x\xE4\xB8", false, "x\xEF\xBF\xBD"},                 // cut short at the end
      {"a\x80"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},  // lone continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.lossy;
    // Each broken sequence, not each byte, gives one U+FFFD: E4 B8 could begin a character and
    // gives one, while C0 never can, so C0 80 gives two.
    EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
  }
}
