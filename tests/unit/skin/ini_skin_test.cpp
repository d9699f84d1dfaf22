/*
 * Checks how the text of an INI skin turns into a SkinSet plus the settings to store with it, and
 * how built-in and bitmap skins do the same. Most INI cases go through Applied, which starts from
 * a set unlike the defaults, so that a reset field and a kept field give different results. The
 * later cases rebuild a set from stored settings with RestoreSkinSet, as happens at the next
 * start. In the returned settings an empty string clears a value, while nullopt leaves the stored
 * one alone.
 */
#include "skin/ini_skin.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "skin/skin_set.h"
#include "support/scratch_folder.h"

namespace sorvel {
namespace {

// FromText gets the contents separately, so this path supplies just the folder for file names and
// the value expected in iniSkin.
constexpr char kIni[] = "/home/u/skins/neon/neon.ini";

SkinSet Applied(std::string_view text, IniSkinPass pass = IniSkinPass::kApply, IniSkinSettings* settings = nullptr) {
  SkinSet skin;
  skin.buttons = SkinSet::ButtonPictures(ButtonSet::kFlared);  // so a reset to the default set shows
  // No colour name used in these cases yields {1, 2, 3}, so finding it afterwards means the thumb
  // was left alone, while red means it was reset.
  skin.volumeThumb = skin.balanceThumb = {1, 2, 3};
  // The marker and the outline flag start opposite to what kApply leaves ("1" and true), which
  // lets the kRestore case show that they were not touched.
  skin.appliedMarker = "0";
  skin.outlineDirty = false;
  const IniSkinSettings result = ApplyIniSkinValues(skin, IniSkin::FromText(kIni, text), pass);
  // The whole struct is replaced, so values from an earlier call cannot linger when a test passes
  // the same settings again.
  if (settings) *settings = result;
  return skin;
}

TEST(IniSkin, OnlyPrevChangesThePrevButtonAlone) {
  const SkinSet skin = Applied("[Bitmaps]\nPrev=prev.bmp\n");
  // The set began with the flared pictures, so finding defaultBitmap on the other buttons proves
  // that keys absent from the INI reset their button instead of keeping it.
  for (const SkinButtonInfo& info : kSkinButtons) {
    const SkinPicture expected = info.button == SkinButton::kPrev ? SkinPicture::File("/home/u/skins/neon/prev.bmp")
                                                                  : SkinPicture::Bitmap(info.defaultBitmap);
    EXPECT_EQ(skin.Button(info.button), expected) << info.name;
  }
}

TEST(IniSkin, ColourNamesIgnoreCaseAndUnknownNamesKeepTheColour) {
  struct Case {
    const char* value;
    RgbColor volume;
  };
  // clang-format off
  const Case cases[] = {
      {"VolSlider=Orange", {255, 157, 17}},
      {"VolSlider=ORANGE", {255, 157, 17}},
      {"VolSlider=", {255, 0, 0}},
      {"", {255, 0, 0}},  // missing reads as empty
      {"VolSlider=brown", {1, 2, 3}},
      {"VolSlider=lightgray", {210, 210, 210}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each value becomes one line under the section; the empty case gives a blank line, which
    // leaves VolSlider missing altogether.
    const SkinSet skin = Applied(std::string("[Bitmaps]\n") + c.value + "\n");
    EXPECT_EQ(skin.volumeThumb, c.volume) << c.value;
    // BalSlider appears in none of the cases, so it turns red even in the "brown" case, where the
    // volume thumb keeps {1, 2, 3}.
    EXPECT_EQ(skin.balanceThumb, (RgbColor{255, 0, 0})) << c.value;
    EXPECT_EQ(skin.textColor, kDefaultTextColor) << c.value;
  }
  EXPECT_EQ(Applied("[Bitmaps]\nTextColor=cyan\nBalSlider=Purple\n").textColor, (RgbColor{53, 253, 232}));
  EXPECT_EQ(Applied("[Bitmaps]\nTextColor=cyan\nBalSlider=Purple\n").balanceThumb, (RgbColor{255, 0, 255}));
}

TEST(IniSkin, ValuesAreCutTo31Characters) {
  const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const IniSkin ini = IniSkin::FromText(kIni, "[Bitmaps]\nPlay=" + forty + "\n");
  // Of 26 letters, 10 digits and 4 capitals, the first 31 characters remain: the alphabet followed
  // by 01234.
  EXPECT_EQ(ini.Value(IniSkinKey::kPlay), forty.substr(0, 31));
  // A cut never ends inside a UTF-8 character: 30 letters and a two-byte "é" keep only the letters.
  const IniSkin accented = IniSkin::FromText(kIni, "[Bitmaps]\nPlay=" + std::string(30, 'a') + "\xC3\xA9" + "x\n");
  // The limit counts bytes: "é" would take bytes 31 and 32, so cutting at 31 would leave half of
  // it behind. The cut moves back to 30, and the "x" after it is dropped as well.
  EXPECT_EQ(accented.Value(IniSkinKey::kPlay), std::string(30, 'a'));
}

TEST(IniSkin, FileNamesResolveBesideTheIni) {
  EXPECT_EQ(IniSkin::FromText(kIni, "[Bitmaps]\nPlay=p.bmp").FilePath(IniSkinKey::kPlay), "/home/u/skins/neon/p.bmp");
  // A bare file name has an empty folder part, and the slash is still added, so the result lies at
  // the root.
  EXPECT_EQ(IniSkin::FromText("neon.ini", "[Bitmaps]\nPlay=p.bmp").FilePath(IniSkinKey::kPlay), "/p.bmp");
  // An empty value gives the folder with its trailing slash, not an empty string. Code that needs
  // to know whether a file was named has to look at Value instead.
  EXPECT_EQ(IniSkin::FromText(kIni, "").FilePath(IniSkinKey::kBackBmp), "/home/u/skins/neon/");
}

TEST(IniSkin, ReadsLikeTheProfileFunctions) {
  const char* text =
      "\xEF\xBB\xBF; a comment\r\n"
      "[Other]\r\nPlay=other.bmp\r\n"
      "  [ bitmaps ]  \r\n"
      "  play  =  \"spaced name.bmp\"  \r\n"
      "PLAY=second.bmp\r\n"
      "Timer\r\n"
      "Stop=stop.bmp\r\n"
      "[Bitmaps]\r\nNext=next.bmp\r\n";
  const IniSkin ini = IniSkin::FromText(kIni, text);
  // Of two Play lines in the section the first wins, and Play under [Other] is passed over. Case,
  // the spaces around section and key, and the quotes around the value do not matter.
  EXPECT_EQ(ini.Value(IniSkinKey::kPlay), "spaced name.bmp");
  EXPECT_EQ(ini.Value(IniSkinKey::kStop), "stop.bmp");
  // A line without "=" counts as no value, and it does not stop the reading: Stop on the line
  // after it is still found.
  EXPECT_EQ(ini.Value(IniSkinKey::kTimer), "");
  EXPECT_EQ(ini.Value(IniSkinKey::kNext), "") << "only the first section of a name counts";
}

TEST(IniSkin, MissingFileReadsAsAllKeysEmpty) {
  test::ScratchFolder folder;
  const IniSkin ini = IniSkin::Read((folder / "none.ini").string());
  // The cast relies on the keys being numbered from 0 to kIniSkinKeyCount - 1 without gaps.
  for (size_t k = 0; k < kIniSkinKeyCount; ++k) EXPECT_EQ(ini.Value(static_cast<IniSkinKey>(k)), "");
  SkinSet skin;
  skin.buttons = SkinSet::ButtonPictures(ButtonSet::kFlared);
  skin.titleBarShown = false;
  // Applying an INI without any values is not a no-op: it puts the default buttons and the title
  // bar back.
  ApplyIniSkinValues(skin, ini, IniSkinPass::kApply);
  EXPECT_EQ(skin.buttons, SkinSet::ButtonPictures(ButtonSet::kDefault));
  EXPECT_TRUE(skin.titleBarShown);

  ASSERT_TRUE(test::WriteText(folder / "skin.ini", "[Bitmaps]\nEject=e.bmp\n"));
  EXPECT_EQ(IniSkin::Read((folder / "skin.ini").string()).FilePath(IniSkinKey::kEject), (folder / "e.bmp").string());
}

TEST(IniSkin, TitleBarTimerAndTheSettingsItWrites) {
  EXPECT_FALSE(Applied("[Bitmaps]\nTitleBar=no\n").titleBarShown);
  EXPECT_FALSE(Applied("[Bitmaps]\nTitleBar=0\n").titleBarShown) << "any text hides it";
  EXPECT_TRUE(Applied("[Bitmaps]\n").titleBarShown);
  EXPECT_EQ(Applied("[Bitmaps]\nTimer=BLUE\n").led.name, "blue");
  // "orange" is a thumb colour but not an LED scheme, so the red of a new SkinSet remains.
  EXPECT_EQ(Applied("[Bitmaps]\nTimer=orange\n").led.name, "red") << "an unknown scheme keeps the colours";

  IniSkinSettings settings;
  SkinSet skin =
      Applied("[Bitmaps]\nMouseCursor=hand.cur\nRegion=shape.rgn\nBackBMP=back.bmp\n", IniSkinPass::kApply, &settings);
  EXPECT_EQ(settings.mouseCursor, "/home/u/skins/neon/hand.cur");
  EXPECT_EQ(settings.region, "/home/u/skins/neon/shape.rgn");
  EXPECT_EQ(settings.bmpFile, "/home/u/skins/neon/back.bmp");
  // One key, BackBMP, feeds two results: the setting kept for the next start and the background to
  // show now.
  EXPECT_EQ(settings.backgroundFile, "/home/u/skins/neon/back.bmp");
  EXPECT_EQ(settings.iniSkin, kIni);
  EXPECT_EQ(skin.appliedMarker, "1");
  EXPECT_TRUE(skin.outlineDirty);

  skin = Applied("[Bitmaps]\n", IniSkinPass::kApply, &settings);
  // These fields are optionals, so comparing with "" also rules out nullopt: the stored cursor is
  // to be cleared, not kept.
  EXPECT_EQ(settings.mouseCursor, "") << "emptied";
  EXPECT_EQ(settings.region, "");
  // Without "BackBMP" the background shown stays, and so does "BMPFile", which names it for the
  // next start.
  EXPECT_EQ(settings.bmpFile, std::nullopt);
  EXPECT_EQ(settings.backgroundFile, std::nullopt);
  EXPECT_EQ(skin.appliedMarker, "1");

  // At start-up the three file settings already hold their effect and are not read again.
  skin = Applied("[Bitmaps]\nMouseCursor=hand.cur\nBackBMP=back.bmp\nPlay=p.bmp\n", IniSkinPass::kRestore, &settings);
  EXPECT_EQ(settings.mouseCursor, std::nullopt);
  EXPECT_EQ(settings.region, std::nullopt);
  EXPECT_EQ(settings.bmpFile, std::nullopt);
  EXPECT_EQ(settings.backgroundFile, std::nullopt);
  EXPECT_EQ(settings.iniSkin, std::nullopt);
  EXPECT_EQ(skin.appliedMarker, "0");
  EXPECT_FALSE(skin.outlineDirty);
  // The restore pass skips the file settings but still applies the buttons.
  EXPECT_EQ(skin.Button(SkinButton::kPlay), SkinPicture::File("/home/u/skins/neon/p.bmp"));
}

TEST(SkinSet, BuiltInSkinsAndButtonSets) {
  const BuiltInSkin* flared = BuiltInSkinByNumber(5);
  ASSERT_NE(flared, nullptr);
  EXPECT_EQ(flared->backgroundBitmap, 329);
  EXPECT_EQ(flared->buttons, ButtonSet::kFlared);
  // Built-in skins are numbered 1 to 5; the neighbours on both sides give null, so a number from
  // outside must be checked before use.
  EXPECT_EQ(BuiltInSkinByNumber(0), nullptr);
  EXPECT_EQ(BuiltInSkinByNumber(6), nullptr);
  const SkinSet fresh;
  EXPECT_EQ(fresh.background, SkinPicture::Bitmap(148));
  EXPECT_EQ(fresh.Button(SkinButton::kNext), SkinPicture::Bitmap(280));
  EXPECT_EQ(SkinSet::ButtonPictures(ButtonSet::kFlared)[static_cast<size_t>(SkinButton::kEject)],
            SkinPicture::Bitmap(337));
  // Every built-in skin has a set of its own, and a top row of its own beside the Default's.
  std::set<int> pictures;
  for (const BuiltInSkin& builtIn : kBuiltInSkins) {
    for (const SkinPicture& p : SkinSet::ButtonPictures(builtIn.buttons)) pictures.insert(p.bitmap);
  }
  // The set drops duplicates, so the sizes agree only if no bitmap number occurs twice, within one
  // button set or across two.
  EXPECT_EQ(pictures.size(), kBuiltInSkins.size() * kSkinButtonCount);
  // Row 1 uses the bare name; a later row appends its number, so row 4 of BDOWN is "BDOWN-4".
  EXPECT_EQ(TopRowPicture("TitleBar", 1), "TitleBar");
  EXPECT_EQ(TopRowPicture("BDOWN", 4), "BDOWN-4");
  EXPECT_TRUE(fresh.appliedMarker.empty());
  EXPECT_TRUE(fresh.outlineDirty);
}

}  // namespace
}  // namespace sorvel

#include <sys/stat.h>

namespace sorvel {
namespace {

TEST(IniSkin, OversizedFilesAndFifosReadAsEmpty) {
  test::ScratchFolder folder;
  std::string big = "[Bitmaps]\nPlay=p.bmp\n";
  // The filler alone reaches the limit, and the 21 bytes before it push the file over. Play stands
  // at the very start, so an empty value shows that the file is refused whole, not read up to the
  // limit.
  big.append(kMaxIniSkinBytes, ';');
  ASSERT_TRUE(test::WriteText(folder / "big.ini", big));
  EXPECT_EQ(IniSkin::Read((folder / "big.ini").string()).Value(IniSkinKey::kPlay), "");
  // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo((folder / "pipe.ini").c_str(), 0600), 0);
  EXPECT_EQ(IniSkin::Read((folder / "pipe.ini").string()).Value(IniSkinKey::kPlay), "") << "returns at once";
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

TEST(SkinSet, BuiltInSkinsResetTheExtrasExceptFlaredKeepsTheTimer) {
  for (int number = 1; number <= 5; ++number) {
    SkinSet skin;
    skin.titleBarShown = false;
    skin.textColor = {1, 1, 1};
    // Purple is not what TimeBMP "0" selects (white), so the check below can tell a kept timer
    // from a reset one.
    skin.led = *LedSchemeByName("purple");
    skin.outlineDirty = false;
    const SkinSettingsChanges changes = ApplyBuiltInSkinToSet(skin, number, "0");
    const bool flared = number == 5;
    EXPECT_EQ(skin.background, SkinPicture::Bitmap(BuiltInSkinByNumber(number)->backgroundBitmap));
    EXPECT_EQ(skin.buttons, SkinSet::ButtonPictures(BuiltInSkinByNumber(number)->buttons)) << number;
    EXPECT_TRUE(skin.titleBarShown);
    EXPECT_EQ(skin.textColor, kDefaultTextColor);
    EXPECT_EQ(skin.volumeThumb, kDefaultThumbColor);
    EXPECT_EQ(skin.led.name, flared ? "purple" : "white") << number;
    EXPECT_EQ(skin.appliedMarker, "1");
    EXPECT_TRUE(skin.outlineDirty);
    EXPECT_EQ(changes.bmpFile, std::to_string(number));
    EXPECT_EQ(changes.iniSkin, "");
    EXPECT_EQ(changes.mouseCursor, "");
    EXPECT_EQ(changes.region, DefaultRegionSetting());
    EXPECT_EQ(changes.backgroundFile, std::nullopt);
    EXPECT_EQ(skin.topRow, number) << "each built-in skin brings its own top row";
  }
  SkinSet untouched;
  // A number outside 1 to 5 reports no bmpFile to store.
  EXPECT_EQ(ApplyBuiltInSkinToSet(untouched, 6, "1").bmpFile, std::nullopt);
}

TEST(SkinSet, BitmapSkinAndRestart) {
  SkinSet skin;
  const SkinSettingsChanges changes = ApplyBitmapSkinToSet(skin, "/pics/sky.bmp", "1");
  EXPECT_EQ(changes.backgroundFile, "/pics/sky.bmp");
  EXPECT_EQ(changes.bmpFile, "/pics/sky.bmp");
  EXPECT_EQ(changes.iniSkin, "");
  EXPECT_EQ(skin.led.name, "green");
  // Skin 3 first moves the top row and the buttons away from the Default's, so that the bitmap
  // skin has something to reset.
  ApplyBuiltInSkinToSet(skin, 3, "1");
  ApplyBitmapSkinToSet(skin, "/pics/sky.bmp", "1");
  EXPECT_EQ(skin.topRow, 1) << "a BMP skin shows the Default skin's top row";
  EXPECT_EQ(skin.buttons, SkinSet::ButtonPictures(ButtonSet::kDefault));

  struct Case {
    const char* bmpFile;
    bool outlineFirst;
    const char* marker;
    SkinPicture background;
    std::optional<std::string> backgroundFile;
  };
  // The marker tells three starts apart: empty when nothing was stored, "1" for a built-in digit
  // and "0" for other text. A path leaves bitmap 148 in the set and is handed back in
  // backgroundFile.
  const Case cases[] = {
      {"", false, "", SkinPicture::Bitmap(148), std::nullopt},
      {"3", true, "1", SkinPicture::Bitmap(260), std::nullopt},
      {"5", true, "1", SkinPicture::Bitmap(329), std::nullopt},
      {"/pics/sky.bmp", true, "0", SkinPicture::Bitmap(148), "/pics/sky.bmp"},
      {"12", true, "0", SkinPicture::Bitmap(148), std::nullopt},  // neither a digit nor a path
  };
  for (const Case& c : cases) {
    SkinSet restored;
    const SkinRestoreSteps steps = RestoreSkinSet(restored, c.bmpFile, "", "1");
    EXPECT_EQ(steps.outlineStepFirst, c.outlineFirst) << c.bmpFile;
    EXPECT_EQ(restored.appliedMarker, c.marker) << c.bmpFile;
    EXPECT_EQ(restored.background, c.background) << c.bmpFile;
    EXPECT_EQ(steps.changes.backgroundFile, c.backgroundFile) << c.bmpFile;
  }
  SkinSet restored;
  RestoreSkinSet(restored, "", "", "0");
  EXPECT_EQ(restored.volumeThumb, kIniDefaultThumbColor) << "start-up thumbs are red";
  EXPECT_EQ(restored.led.name, "white");
}

TEST(SkinSet, RestartWithAnIniSkinReadsItsButtonsAndTimerAgain) {
  test::ScratchFolder folder;
  // MouseCursor is present so that the nullopt below proves it was skipped, not merely absent.
  ASSERT_TRUE(test::WriteText(folder / "s.ini", "[Bitmaps]\nStop=s.bmp\nTimer=yellow\nMouseCursor=c.cur\n"));
  SkinSet skin;
  const SkinRestoreSteps steps = RestoreSkinSet(skin, "", (folder / "s.ini").string(), "1");
  EXPECT_EQ(skin.Button(SkinButton::kStop), SkinPicture::File((folder / "s.bmp").string()));
  EXPECT_EQ(skin.Button(SkinButton::kPlay), SkinPicture::Bitmap(135));
  // TimeBMP "1" alone would give green, so the INI's Timer must be applied after it.
  EXPECT_EQ(skin.led.name, "yellow") << "the skin's Timer follows TimeBMP";
  EXPECT_EQ(steps.changes.mouseCursor, std::nullopt);
  EXPECT_EQ(skin.background, SkinPicture::Bitmap(148));

  // An INI skin without "BackBMP" applied over a built-in skin left that skin's digit: the next
  // start shows its background with the INI skin's buttons, and keeps the INI skin.
  for (const char* digit : {"2", "5"}) {
    SkinSet over;
    const SkinRestoreSteps again = RestoreSkinSet(over, digit, (folder / "s.ini").string(), "1");
    EXPECT_EQ(over.background, SkinPicture::Bitmap(BuiltInSkinByNumber(digit[0] - '0')->backgroundBitmap)) << digit;
    EXPECT_EQ(over.Button(SkinButton::kStop), SkinPicture::File((folder / "s.bmp").string())) << digit;
    EXPECT_EQ(over.Button(SkinButton::kPlay), SkinPicture::Bitmap(135)) << digit;
    EXPECT_EQ(again.changes.iniSkin, std::nullopt) << digit << ": the INI skin is kept";
    EXPECT_EQ(again.changes.bmpFile, std::nullopt) << digit;
    EXPECT_EQ(over.topRow, 1) << digit;
  }
}

}  // namespace
}  // namespace sorvel
