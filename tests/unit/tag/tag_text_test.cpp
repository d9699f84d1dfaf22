#include "songfiles/tag_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvel {
namespace {

TEST(TagText, FieldsAreReadInTheCodePageTheirBytesFit) {
  struct Case {
    const char* name;
    std::string raw;
    std::string utf8;
  };
  const std::vector<Case> cases{
      {"ASCII", "Terra's Theme", "Terra's Theme"},
      {"UTF-8 as it is", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"Shift-JIS katakana", "\x83\x68\x83\x89\x83\x4E\x83\x47", "\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xAF\xE3\x82\xA8"},
      // 0x5C as a second byte belongs to the character, it is no backslash.
      {"Shift-JIS kanji with a 0x5C second byte", "\x95\x5C\x8E\xA6", "\xE8\xA1\xA8\xE7\xA4\xBA"},
      {"Shift-JIS half-width katakana", "\xB6\xC0\xB6\xC5", "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85"},
      {"Shift-JIS with ASCII around it", "FF6 \x83\x68\x83\x89", "FF6 \xE3\x83\x89\xE3\x83\xA9"},
      // A lead byte with nothing after it is not Shift-JIS: Windows-1252.
      {"Windows-1252 accent", "Caf\xE9", "Caf\xC3\xA9"},
      {"Windows-1252 euro sign", "\x80", "\xE2\x82\xAC"},
      {"Windows-1252 undefined byte", "a\x81", "a\xEF\xBF\xBD"},
      {"Windows-1252 Latin-1 range", "\xA9\xFF", "\xC2\xA9\xC3\xBF"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TagFieldToUtf8(c.raw), c.utf8) << c.name;
}

// Titles as the dumping tools of each language wrote them. Shift-JIS decodes most Western
// texts with accents too (an accented letter and the next letter form one double-byte
// character), so only text that reads as Japanese is taken as Shift-JIS.
TEST(TagText, JapaneseAndWesternTitlesInTheirLegacyCodePages) {
  struct Case {
    const char* name;
    std::string raw;
    std::string utf8;
  };
  const std::vector<Case> cases{
      {"katakana", "\x83\x74\x83\x40\x83\x43\x83\x69\x83\x8B\x83\x74\x83\x40\x83\x93\x83\x5E\x83\x57\x81\x5B",
       "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\x8A\xE3\x83\xAB\xE3\x83\x95\xE3\x82\xA1\xE3\x83\xB3"
       "\xE3\x82\xBF\xE3\x82\xB8\xE3\x83\xBC"},  // ファイナルファンタジー
      {"kanji only", "\x96\x82\x8A\x45\x91\xBA", "\xE9\xAD\x94\xE7\x95\x8C\xE6\x9D\x91"},               // 魔界村
      {"half-width katakana", "\xBD\xB0\xCA\xDF", "\xEF\xBD\xBD\xEF\xBD\xB0\xEF\xBE\x8A\xEF\xBE\x9F"},  // ｽｰﾊﾟ
      {"one kanji in Japanese brackets", "Stage 1\x81\x75\x8F\xE9\x81\x76",
       "Stage 1\xE3\x80\x8C\xE5\x9F\x8E\xE3\x80\x8D"},                         // Stage 1「城」
      {"kanji and hiragana", "\x8F\xE9\x82\xCC", "\xE5\x9F\x8E\xE3\x81\xAE"},  // 城の
      {"Pok\xE9mon", "Pok\xE9mon", "Pok\xC3\xA9mon"},
      {"Se\xF1or", "Se\xF1or", "Se\xC3\xB1or"},
      {"Se\xF1or twice", "Se\xF1or Se\xF1or", "Se\xC3\xB1or Se\xC3\xB1or"},
      {"two accents",
       "Cr\xE8"
       "me br\xFB"
       "l\xE9"
       "e",
       "Cr\xC3\xA8"
       "me br\xC3\xBB"
       "l\xC3\xA9"
       "e"},
      {"capital accent",
       "\xC9"
       "cole",
       "\xC3\x89"
       "cole"},
      {"German",
       "\xDC"
       "ber die Stra\xDF"
       "e",
       "\xC3\x9C"
       "ber die Stra\xC3\x9F"
       "e"},
      {"curly apostrophes", "It\x92s Don\x92t Stop", "It\xE2\x80\x99s Don\xE2\x80\x99t Stop"},
  };
  for (const Case& c : cases) EXPECT_EQ(TagFieldToUtf8(c.raw), c.utf8) << c.name;
}

TEST(TagText, TextIsStoredAsUtf8CutAtACharacterBoundary) {
  struct Case {
    std::string utf8;
    size_t width;
    std::string stored;
  };
  const std::vector<Case> cases{
      {"Title", 32, "Title"},
      {"abcdef", 4, "abcd"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", 4, "\xE6\x97\xA5"},  // two 3-byte characters, room for one
      {"\xE6\x97\xA5\xE6\x9C\xAC", 6, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"a\xC3\xA9", 2, "a"},
      {"\xC3\xA9", 1, ""},
      {std::string("ab\0cd", 5), 32, "ab"},  // the field ends at a zero byte anyway
      {"", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToTagField(c.utf8, c.width), c.stored) << c.utf8 << " in " << c.width;
}

TEST(TagText, Utf8ValidationRejectsMalformedSequences) {
  struct Case {
    std::string text;
    bool valid;
  };
  // clang-format off
  const std::vector<Case> cases{
      {"plain", true},          {"\xC3\xA9", true},          {"\xF0\x9F\x8E\xB5", true},
      {"\xC3", false},          {"\xC0\xAF", false},         {"\xE0\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},  {"\xF4\x90\x80\x80", false}, {"\x80", false},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid);
}

}  // namespace
}  // namespace sorvel
