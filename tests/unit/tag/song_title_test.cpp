/*
 * Checks how a song's title field and caption are chosen from its path, its tag title and the
 * display name setting. The first test feeds MakeSongTitle plain values and so pins the rule
 * without touching a file. The second writes small song files to a scratch folder and calls
 * SongTitleOf, which has to find the tag title and the kind of file from the path before the same
 * rule applies.
 */
#include "songfiles/song_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support_fixtures.h"

namespace sorvel {
namespace {

TEST(SongTitle, TheTitleRuleChoosesBetweenTagTitleAndPath) {
  struct Case {
    const char* name;
    const char* path;
    const char* tagTitle;
    bool displayName;
    SongFileKind kind;
    TitleForm form;
    const char* titleField;
    const char* caption;
  };
  using K = SongFileKind;
  using F = TitleForm;
  // The title field is the tag title only if the display name is on and the tag is not empty. The
  // caption always keeps the path. Its suffix needs the display name on, an empty tag and a kind
  // other than kOther, and a state loses it on refresh.
  const std::vector<Case> cases{
      {"name off", "/m/a.spc", "Opening", false, K::kSpc, F::kLoad, "/m/a.spc", "Sorvel - /m/a.spc"},
      {"name on, tag", "/m/a.spc", "Opening", true, K::kSpc, F::kLoad, "Opening", "Sorvel - /m/a.spc"},
      {"name on, tag, refresh", "/m/a.spc", "Opening", true, K::kSpc, F::kRefresh, "Opening", "Sorvel - /m/a.spc"},
      {"name on, no tag", "/m/a.spc", "", true, K::kSpc, F::kLoad, "/m/a.spc", "Sorvel - /m/a.spc- No ID666 Tag"},
      {"name on, no tag, refresh", "/m/a.spc", "", true, K::kSpc, F::kRefresh, "/m/a.spc",
       "Sorvel - /m/a.spc- No ID666 Tag"},
      {"state started", "/m/b.zst", "", true, K::kState, F::kLoad, "/m/b.zst", "Sorvel - /m/b.zst- No ID666 Tag"},
      {"state refreshed", "/m/b.zst", "", true, K::kState, F::kRefresh, "/m/b.zst", "Sorvel - /m/b.zst"},
      {"state, name off", "/m/b.zst", "", false, K::kState, F::kLoad, "/m/b.zst", "Sorvel - /m/b.zst"},
      {"nothing loaded", "No File Loaded.", "", true, K::kOther, F::kLoad, "No File Loaded.",
       "Sorvel - No File Loaded."},
      {"nothing loaded, name off", "No File Loaded.", "", false, K::kOther, F::kRefresh, "No File Loaded.",
       "Sorvel - No File Loaded."},
  };
  for (const Case& c : cases) {
    const SongTitle title = MakeSongTitle(c.path, c.tagTitle, c.displayName, c.kind, c.form);
    EXPECT_EQ(title.titleField, c.titleField) << c.name;
    EXPECT_EQ(title.caption, c.caption) << c.name;
  }
}

TEST(SongTitle, TheTitleIsReadFromTheFilesTag) {
  test::ScratchFolder folder;
  const auto tagged = folder / "tagged.spc";
  // The upper-case extension must still be recognised, since a file taken as kOther would get no
  // suffix.
  const auto untagged = folder / "untagged.SPC";
  ASSERT_TRUE(test::SpcImageBuilder().SongTitle("Battle Theme").WriteTo(tagged));
  ASSERT_TRUE(test::SpcImageBuilder().WriteTo(untagged));

  EXPECT_EQ(SongTitleOf(tagged, true, TitleForm::kLoad).titleField, "Battle Theme");
  EXPECT_EQ(SongTitleOf(tagged, false, TitleForm::kLoad).titleField, tagged.string());
  EXPECT_EQ(SongTitleOf(untagged, true, TitleForm::kLoad).caption, "Sorvel - " + untagged.string() + "- No ID666 Tag");
  // A file that does not exist is titled like an untagged one, whereas `sorvel --info` ends with
  // code 1 for it.
  const std::string missing = (folder / "missing.spc").string();
  EXPECT_EQ(SongTitleOf(missing, true, TitleForm::kLoad).caption, "Sorvel - " + missing + "- No ID666 Tag");
}

}  // namespace
}  // namespace sorvel
