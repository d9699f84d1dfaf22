// The player window's rules that need no window.
#include "ui/player_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace sorvel::ui {
namespace {

// The template is in dialog units while clicks are tested in pixels, so the conversion has to give
// exact numbers: a rounding difference of one pixel would part a button from its click area.
TEST(PlayerTemplate, ControlsLandOnThePixelsTheClickAreasExpect) {
  struct Case {
    int id;
    PixelRect pixels;
  };
  // clang-format off
  const Case cases[] = {
      {1012, {34, 99, 21, 18}},   {1013, {55, 99, 21, 18}},  {1015, {97, 99, 23, 18}},
      {1021, {145, 99, 21, 18}},  {1063, {225, 39, 64, 22}}, {1022, {12, 17, 276, 15}},
      {1023, {285, 4, 12, 10}},   {1061, {3, 3, 13, 13}},    {1032, {27, 42, 45, 13}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const TemplateControl* control = FindTemplateControl(c.id);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(DialogUnitsToPixels(control->x, control->y, control->width, control->height), c.pixels) << c.id;
  }
  // The time display covers the area whose click toggles its colours.
  const TemplateControl* time = FindTemplateControl(1063);
  const PixelRect r = DialogUnitsToPixels(time->x, time->y, time->width, time->height);
  // The point tested is one pixel below the area's top left corner, so the area may start one
  // pixel above the control, which begins at y 39.
  EXPECT_TRUE(r.Contains(kTimeToggleArea.x, kTimeToggleArea.y + 1));
  // Every control lies inside the 299 x 138 window.
  for (const TemplateControl& control : kPlayerTemplate) {
    const PixelRect p = DialogUnitsToPixels(control.x, control.y, control.width, control.height);
    // Right and bottom edges are compared, so a control may touch the window's edge but not cross
    // it. Control 1023, for example, ends at 285 + 12 = 297 of 299.
    EXPECT_LE(p.x + p.width, kWindowWidth) << control.id;
    EXPECT_LE(p.y + p.height, kWindowHeight) << control.id;
  }
}

TEST(FormatBox, LinesForEveryOfferedFormatAndTheZsnesCore) {
  EXPECT_EQ(FormatBoxLines(MakeSoundFormat(32000, 16, 2), CoreKind::kBuiltIn),
            (std::array<std::string, 3>{"Stereo", "32 kHz", "16 Bit"}));
  EXPECT_EQ(FormatBoxLines(MakeSoundFormat(23900, 8, 1), CoreKind::kSpcTool),
            (std::array<std::string, 3>{"Mono", "23.9 kHz", "8 Bit"}));
  // Whole kilohertz are written without a decimal, others with one: 48000 gives "48 kHz" and 44100
  // gives "44.1 kHz".
  const std::pair<uint32_t, const char*> rates[] = {
      {8000, "8 kHz"}, {16000, "16 kHz"}, {44100, "44.1 kHz"}, {48000, "48 kHz"}};
  for (const auto& [rate, text] : rates) {
    EXPECT_EQ(FormatBoxLines(MakeSoundFormat(rate, 16, 2), CoreKind::kBuiltIn)[1], text);
  }
  // With this core the three lines are fixed words, and the format passed in does not show.
  EXPECT_EQ(FormatBoxLines(MakeSoundFormat(44100, 16, 2), CoreKind::kZsnes),
            (std::array<std::string, 3>{"The", "ZSNES", "Core"}));
}

TEST(Placement, CentredOnlyWhenBothStoredValuesAreBelowFive) {
  struct Case {
    int32_t vert, horiz;
    bool centre;
  };
  // Both values must be below 5. So 3, 400 is kept as a real position, and so is 5, 0, where one
  // value just reaches the limit. Negative values such as -20 count as below it.
  const Case cases[] = {{0, 0, true}, {4, 4, true}, {-20, 3, true}, {3, 400, false}, {5, 0, false}, {200, 300, false}};
  for (const Case& c : cases) {
    const Placement p = PlacementFromSettings(c.vert, c.horiz);
    EXPECT_EQ(p.centre, c.centre) << c.vert << "," << c.horiz;
    if (!c.centre) {
      // The settings come as vertical, then horizontal, while a placement has left and top, so the
      // values cross over here.
      EXPECT_EQ(p.left, c.horiz);
      EXPECT_EQ(p.top, c.vert);
    }
  }
}

TEST(DragClamp, LeftAndTopStopAtZero) {
  struct Case {
    int left, top, wantLeft, wantTop;
  };
  // Each axis is limited by itself: -40, 10 becomes 0, 10. There is no upper limit in this rule,
  // as 300, 200 shows.
  const Case cases[] = {{-40, 10, 0, 10}, {0, -3, 0, 0}, {1, 1, 1, 1}, {300, 200, 300, 200}};
  for (const Case& c : cases) {
    int left = c.left, top = c.top;
    // Changes both variables in place, hence the copies of the constant case.
    ClampDragPosition(left, top);
    EXPECT_EQ(left, c.wantLeft);
    EXPECT_EQ(top, c.wantTop);
  }
}

TEST(BirthdayGreeting, NinthOfNovemberWhateverTheLocale) {
  // The times below are built in UTC, so the local zone is set to UTC too and both agree on the
  // date. tzset makes the C library take up the new value, which stays set for the rest of the
  // process.
  setenv("TZ", "UTC", 1);
  tzset();
  // std::tm counts years from 1900 and months from 0, so 2026, 11, 9 is stored as 126, 10, 9. Noon
  // keeps the moment twelve hours away from either change of date.
  auto at = [](int year, int month, int day) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = 12;
    return timegm(&parts);
  };
  const char* previous = setlocale(LC_TIME, nullptr);
  // Copied at once, because the text setlocale returns may be overwritten by the next call to it.
  const std::string saved = previous ? previous : "C";
  // A locale whose own date form is day first must not matter.
  setlocale(LC_TIME, "de_DE.UTF-8");
  // If de_DE.UTF-8 is not installed, setlocale changes nothing, and the checks hold in the old
  // locale as well.
  EXPECT_TRUE(IsBirthdayGreetingDay(at(2026, 11, 9)));
  EXPECT_TRUE(IsBirthdayGreetingDay(at(1999, 11, 9)));
  // 11 September written day first is 11/9, the same digits as 9 November written month first.
  EXPECT_FALSE(IsBirthdayGreetingDay(at(2026, 9, 11)));
  EXPECT_FALSE(IsBirthdayGreetingDay(at(2026, 11, 10)));
  // 1/9 is also the tail of 11/9, so the month has to be compared as a whole.
  EXPECT_FALSE(IsBirthdayGreetingDay(at(2026, 1, 9)));
  // The locale belongs to the whole process; without this, later tests would run with German
  // dates.
  setlocale(LC_TIME, saved.c_str());
}

// The decision rests on the path's text, with letter case ignored. A name without a dot counts as
// a folder, and so does "a.b" with its single letter after the dot.
TEST(DroppedFiles, ClassifiedByTheLastDot) {
  struct Case {
    const char* path;
    DropKind kind;
  };
  // clang-format off
  const Case cases[] = {
      {"/music/song.spc", DropKind::kPlay},       {"/music/SONG.SPC", DropKind::kPlay},
      {"/music/state.zs3", DropKind::kPlay},      {"/music/picture.dib", DropKind::kPlay},
      {"/music/readme.txt", DropKind::kPlay},     {"/music/folder", DropKind::kDirectory},
      {"/music/a.b", DropKind::kDirectory},       {"/music/page.html", DropKind::kSkip},
      {"/skins/green.ini", DropKind::kIniSkin},   {"/skins/back.BMP", DropKind::kBitmapSkin},
      {"/music/set.rar", DropKind::kArchive},     {"/docs/letter.doc", DropKind::kMessage},
      {"/x/sound.wav", DropKind::kMessage},       {"/x/tool.exe", DropKind::kMessage},
      {"/x/tune.MID", DropKind::kMessage},        {"/x/game.smc", DropKind::kMessage},
      {"/x/pack.zip", DropKind::kMessage},        {"/x/odd.187", DropKind::kMessage},
      {"/music/set.RSN", DropKind::kArchive},     {"abc", DropKind::kDirectory},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ClassifyDroppedFile(c.path), c.kind) << c.path;
}

TEST(DroppedFiles, MessageBoxesCarryTheirTextsAndTitles) {
  struct Case {
    const char* path;
    const char* title;
    const char* begins;
  };
  const Case cases[] = {
      {"a.doc", "Cool...", "Hmmm, interesting..."},
      {"a.wav", "wtf?", "Is this program called Sorvel-wav ?!?!?"},
      {"a.exe", "wtf?", "Ehhh, yeah. ok there happy."},
      {"a.mid", "....", "GOD DAMMIT! WHAT IS WITH YOU!|?!"},
      {"a.smc", "wtf?", "Emulation error: your brain hasn't matured yet!"},
      {"a.zip", ":-\\", "ZIP support not implemented yet... : ("},
      {"a.187", "Easter Egg", "What a find this is..."},
  };
  for (const Case& c : cases) {
    const DropBox box = DropMessage(c.path);
    EXPECT_EQ(box.title, c.title) << c.path;
    // rfind with position 0 can match only at the very start, so this is a "begins with" test that
    // does not search the rest of the text.
    EXPECT_EQ(box.text.rfind(c.begins, 0), 0u) << c.path << ": " << box.text;
  }
  // The table compares only how a text begins; these two checks cover later parts of the longer
  // .smc message.
  EXPECT_NE(DropMessage("a.smc").text.find(", or "), std::string::npos);
  EXPECT_NE(DropMessage("a.smc").text.find(" for one... prick."), std::string::npos);
}

TEST(DoubleClick, ThreeAreasThatDoNotOverlap) {
  EXPECT_EQ(DoubleClickAreaAt(50, 40), DoubleClickArea::kFormatBox);
  EXPECT_EQ(DoubleClickAreaAt(50, 20), DoubleClickArea::kTitle);
  EXPECT_EQ(DoubleClickAreaAt(250, 100), DoubleClickArea::kLowerRight);
  // Points near the edges: x 10 already belongs to the title area, although the title control
  // starts at 12, while x 5 below lies outside it.
  EXPECT_EQ(DoubleClickAreaAt(10, 17), DoubleClickArea::kTitle);
  EXPECT_EQ(DoubleClickAreaAt(290, 125), DoubleClickArea::kLowerRight);
  EXPECT_EQ(DoubleClickAreaAt(5, 20), DoubleClickArea::kNone);
  // Level with the lower right area but left of it, so the height alone must not decide.
  EXPECT_EQ(DoubleClickAreaAt(150, 100), DoubleClickArea::kNone);
}

TEST(PlayFile, FolderAndArchiveRules) {
  EXPECT_EQ(FolderOfPath("/home/me/music/song.spc"), "/home/me/music");
  // The part before the last slash is empty here, so a file in the root folder gives the same
  // answer as a bare name.
  EXPECT_EQ(FolderOfPath("/song.spc"), "");
  EXPECT_EQ(FolderOfPath("song.spc"), "");
  EXPECT_TRUE(IsArchivePath("/m/set.rar"));
  EXPECT_TRUE(IsArchivePath("/m/SET.RAR"));
  EXPECT_FALSE(IsArchivePath("/m/song.spc"));
  // Shorter than the extension itself, so the comparison must cope with a path that has fewer
  // characters than ".rar".
  EXPECT_FALSE(IsArchivePath("ra"));
  // wx's filter form: text and pattern pairs; the first entry is the songs and archives.
  const std::string filter = kOpenDialogFilter;
  EXPECT_EQ(filter.rfind("SPC Music Files|*.rar;", 0), 0u);
  // 20 is the length of the expected ending, so the all-files entry has to be the last one in the
  // filter.
  EXPECT_EQ(filter.substr(filter.size() - 20), "|All Files (*.*)|*.*");
}

// GTK's chooser matches patterns with the name's case: the dialogs get every letter in both
// cases, so CAPS.SPC and SET.RSN are listed. The descriptions keep their text.
TEST(PlayerRulesTest, DialogFiltersMatchEveryExtensionInAnyCase) {
  // Only letters in the patterns become bracket pairs. The digit in sp1 and the pattern *.* stay
  // as they are, and so do the descriptions, which alternate with the patterns between the bars.
  EXPECT_EQ(CaseFreeWildcard("SPC Files|*.spc;*.sp1|All Files (*.*)|*.*"),
            "SPC Files|*.[sS][pP][cC];*.[sS][pP]1|All Files (*.*)|*.*");
  EXPECT_EQ(CaseFreeWildcard(kOpenRarFilter), "RAR Archive files|*.[rR][aA][rR];*.[rR][sS][nN]|All Files (*.*)|*.*");
  const std::string songs = CaseFreeWildcard(kOpenDialogFilter);
  // Samples from the long list: a plain song, two state file types, one of them with a digit, and
  // the second archive extension.
  for (const char* pattern : {"*.[sS][pP][cC];", "*.[zZ][sS][tT];", "*.[zZ][mM]9;", "*.[rR][sS][nN]"})
    EXPECT_NE(songs.find(pattern), std::string::npos) << pattern;
  EXPECT_EQ(songs.rfind("SPC Music Files|", 0), 0u);
}

}  // namespace
}  // namespace sorvel::ui
