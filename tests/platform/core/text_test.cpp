#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

// The characters of 0x80..0x9F, written out in UTF-8 independently of the
// code table.
const char* const kHighRow[32] = {
    "€",      "\u0081", "‚", "ƒ", "„", "…", "†", "‡", "ˆ", "‰", "Š", "‹", "Œ", "\u008D", "Ž", "\u008F",
    "\u0090", "‘",      "’", "“", "”", "•", "–", "—", "˜", "™", "š", "›", "œ", "\u009D", "ž", "Ÿ",
};

TEST(Win1252Test, HighRowMapsToItsCharacters) {
  for (int b = 0x80; b <= 0x9F; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Win1252ToUtf8(byte), kHighRow[b - 0x80]) << std::hex << b;
    EXPECT_EQ(Utf8ToWin1252(kHighRow[b - 0x80]), byte) << std::hex << b;
  }
  EXPECT_EQ(Win1252ToUtf8("\xA0\xE9\xFF"), "\u00A0éÿ");
  EXPECT_EQ(Win1252ToUtf8("Destruction des donn\xE9"
                          "es"),
            "Destruction des données");
}

TEST(Win1252Test, AllBytesRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Win1252ToUtf8(all);
  // 128 one-byte; of the 0x80..0x9F row 17 take three bytes (€, quotes,
  // dashes, ...) and 15 two (ƒ, Š, Œ, ˆ, the five C1 codes, ...); 0xA0..0xFF two.
  EXPECT_EQ(utf8.size(), 128u + 2u * (15u + 96u) + 3u * 17u);
  EXPECT_EQ(Utf8ToWin1252(utf8), all);
}

TEST(Win1252Test, UnmappableAndBrokenInputBecomeReplacement) {
  const struct {
    std::string utf8;
    std::string expected;
  } cases[] = {
      {"a\u4E2Db", "a?b"},           // CJK
      {"\U0001F600", "?"},           // emoji, four bytes, one character
      {"\u0080", "?"},               // C1 control that 0x80 does not stand for
      {"\u0100", "?"},               // Ā
      {"x\xFFy", "x?y"},             // byte that never starts UTF-8
      {"\xC3", "?"},                 // truncated at the end
      {"\xE2\x82z", "?z"},           // truncated three-byte: one replacement
      {"\xC0\xAF", "??"},            // overlong slash
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
      {"\x80\x80", "??"},            // stray continuation bytes
      {"ok", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWin1252(c.utf8), c.expected) << c.utf8;
  EXPECT_EQ(Utf8ToWin1252("\u4E2D", '_'), "_");
}

TEST(CpLiteralTest, ConvertsAtCompileTime) {
  EXPECT_EQ("Destruction des données de jeu..."_cp,
            "Destruction des donn\xE9"
            "es de jeu...");
  EXPECT_EQ("Vous n'êtes pas autorisé à "_cp, "Vous n'\xEAtes pas autoris\xE9 \xE0 ");
  EXPECT_EQ("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"_cp,
            "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C"
            "\x9E\x9F");
  EXPECT_EQ(""_cp, "");
  EXPECT_EQ("plain"_cp, "plain");
  // The framing byte 0xED is the letter í.
  EXPECT_EQ("í"_cp, std::string(1, '\xED'));
  EXPECT_EQ("í"_cp.size(), 1u);
  // The same literal gives the same object.
  EXPECT_EQ(&"Thème"_cp, &"Thème"_cp);
}

TEST(CaseBlindTest, KnowsWindows1252Letters) {
  EXPECT_TRUE(EqualsNoCase("Port", "PORT"));
  EXPECT_TRUE(EqualsNoCase("th\xE8me", "TH\xC8ME"));                  // thème / THÈME
  EXPECT_TRUE(EqualsNoCase("\x9C\x9A\x9E\xFF", "\x8C\x8A\x8E\x9F"));  // œšžÿ / ŒŠŽŸ
  EXPECT_FALSE(EqualsNoCase("\xE9", "E"));                            // é is not E
  EXPECT_FALSE(EqualsNoCase("\xF7", "\xD7"));                         // ÷ and × are not a pair
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
  EXPECT_TRUE(EqualsNoCase("", ""));

  EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
  EXPECT_LT(CompareNoCase("abc", "abd"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_LT(CompareNoCase("ab", "ABC"), 0);
  EXPECT_GT(CompareNoCase("\xE9", "z"), 0);  // compared as unsigned bytes
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    EXPECT_EQ(Win1252Upper(Win1252Lower(c)), Win1252Upper(c)) << b;
  }
}

}  // namespace
