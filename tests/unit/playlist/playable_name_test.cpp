/*
 * Pins down the rules that decide from a name what the playlist does with it: list it, extract it,
 * or treat a dropped path as a song or a folder. Most tests run a table of names through one
 * function, with the near misses beside the matches. The rules differ on purpose-built cases, so a
 * name accepted by one function may be refused by another.
 */
#include "playlist/playable_name.h"

#include <gtest/gtest.h>

#include "playlist/archive_reader.h"
#include "playlist/playlist_model.h"
#include "support/scratch_home.h"

SORVEL_USE_SCRATCH_HOME();

namespace sorvel::playlist {
namespace {

// What counts is the pair of characters before the last one, in either case: "sp", "zs" or "zm".
// So "spc" matches without a dot and "odd.xspq" matches too, while "sp" is too short and "x.spc/"
// ends in "pc/".
TEST(PlayableNameTest, TwoCharactersBeforeTheLastDecide) {
  struct Case {
    const char* name;
    bool playable;
  };
  // clang-format off
  const Case cases[] = {
      {"song.spc", true},  {"SONG.SPC", true},   {"song.sp1", true},   {"song.Sp9", true},
      {"state.zst", true}, {"state.ZS1", true},  {"movie.zmv", true},  {"movie.zm9", true},
      {"odd.xspq", true},  {"x.spc/", false},    {"spc", true},        {"sp", false},
      {"", false},         {"set.rsn", false},   {"song.spc.txt", false}, {"notes.txt", false},
      {"song.s", false},   {"archive.rar", false}, {"a.zip", false},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(IsPlayableName(c.name), c.playable) << '"' << c.name << '"';
}

// Here the dot is required but the position is free: "a.sp.txt" matches, though the rule above
// would see "tx" before its last letter and refuse it.
TEST(PlayableNameTest, DroppedFolderPatternIsDotSpAnywhere) {
  struct Case {
    const char* name;
    bool matches;
  };
  // clang-format off
  const Case cases[] = {
      {"a.spc", true},  {"A.SP1", true},    {".sp", true},      {"a.sp.txt", true},
      {"c.zst", false}, {"d.zmv", false},   {"spc", false},     {"a_spc", false},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(MatchesDroppedFolderPattern(c.name), c.matches) << c.name;
}

TEST(PlayableNameTest, RowsSortWithoutRegardToCaseAndStably) {
  // Digits compare as characters, so "10.spc" comes before "9.spc". Names equal but for case fall
  // back to byte order: "A.spc", "a.SPC", "a.spc".
  std::vector<std::string> rows{"b.spc", "A.spc", "a.spc", "C.zst", "a.SPC", "_x.spc", "10.spc", "9.spc"};
  SortRows(rows);
  // '_' sorts before the letters, as it does in a case-folded comparison.
  EXPECT_EQ(rows, (std::vector<std::string>{"10.spc", "9.spc", "_x.spc", "A.spc", "a.SPC", "a.spc", "b.spc", "C.zst"}));
}

// A ".." counts only as a whole path component, so "a..b.spc" passes. "sub/.." is refused although
// it ends at the target itself, since a name must lead to something below it. Backslashes count as
// separators and drive letters are refused.
TEST(SafeEntryNameTest, OnlyNamesThatStayBelowTheTarget) {
  struct Case {
    const char* name;
    bool safe;
  };
  // clang-format off
  const Case cases[] = {
      {"a.spc", true},          {"sub/d.spc", true},      {"sub\\d.spc", true},    {"./a.spc", true},
      {"a..b.spc", true},       {"..a.spc", true},        {"../evil.spc", false},  {"..\\evil.spc", false},
      {"sub/../../x", false},   {"sub/..", false},        {"..", false},           {"/abs.spc", false},
      {"\\abs.spc", false},     {"C:evil.spc", false},    {"c:\\x.spc", false},    {"", false},
      {".", false},             {"./", false},            {"//", false},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << '"' << c.name << '"';
}

// Three characters after the dot make a song, four are ignored, and no extension means a folder.
TEST(DroppedNameTest, ExtensionLengthDecidesTheKind) {
  EXPECT_EQ(ClassifyDroppedName("/music/a.spc"), DroppedKind::kSong);
  EXPECT_EQ(ClassifyDroppedName("/music/a.ZST"), DroppedKind::kSong);
  EXPECT_EQ(ClassifyDroppedName("/music/a.html"), DroppedKind::kIgnored);
  EXPECT_EQ(ClassifyDroppedName("/music/folder"), DroppedKind::kFolder);
  EXPECT_EQ(ClassifyDroppedName("/music/"), DroppedKind::kFolder);
}

}  // namespace
}  // namespace sorvel::playlist
