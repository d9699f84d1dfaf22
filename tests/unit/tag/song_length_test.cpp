// The player's length and fade rule, decided from a song read once, and what it leaves in the
// profile ("spclength", "time") for the rest of the player.
#include "playback/song_length.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "songfiles/song_file.h"
#include "test_support_fixtures.h"

namespace sorvel {
namespace {

// Most tests below build a SettingsStore without a path, so the home has to be redirected for the
// whole file.
SORVEL_USE_SCRATCH_HOME();

using test::ScratchFolder;
using test::SpcImageBuilder;

constexpr char kS[] = "Settings";

// The song at path as the player reads it; a file that cannot be read is an empty song.
SongFile SongAt(const std::filesystem::path& path) {
  SongFileRead read = ReadSongFile(path.string());
  // The empty song still carries its path, so the length rules can be run on it like on a song
  // that was read.
  return read.song ? std::move(*read.song) : SongFileFromBytes(path.string(), {});
}

TEST(SongLength, ThePlayLengthFollowsTheTimerFormatAndTheFileKind) {
  // Times are counted from 0, so last_second is the length minus one: "120" gives 119. A length of
  // 0 that is not taken as "no limit" therefore gives -1.
  struct Case {
    const char* name;
    const char* timerFormat;
    std::vector<uint8_t> lengthBytes;  // three bytes at $A9
    const char* fileName;
    int32_t lastSecond;
    SongLengthKind kind;
    // The value left in the profile: in the text form the field's own text, such as "9x", not the
    // number read from it.
    const char* spclength;
  };
  using enum SongLengthKind;
  // Text counts up to the first non-digit, so "9x" is 9 and "ab" is 0. Only an empty field or a
  // lone "0" means no limit; "00" is a tagged length of 0. Binary is two bytes, low byte first:
  // $2C $01 is 300. The text "120" read that way is $31 $32, or $3231 = 12849, and its third byte
  // does not count.
  const std::vector<Case> cases{
      {"text 120", "0", {'1', '2', '0'}, "song.spc", 119, kTagged, "120"},
      {"text 0 means no limit", "0", {'0', 0, 0}, "song.spc", 98999, kNoLength, "0"},
      {"empty text means no limit", "0", {0, 0, 0}, "song.spc", 98999, kNoLength, ""},
      {"text 00 ends after the first second", "0", {'0', '0', 0}, "song.spc", -1, kTagged, "00"},
      {"text with a letter", "0", {'9', 'x', 0}, "song.spc", 8, kTagged, "9x"},
      {"letters only", "0", {'a', 'b', 0}, "song.spc", -1, kTagged, "ab"},
      {"binary $C8 $00", "1", {0xC8, 0x00, 0}, "song.spc", 199, kTagged, "200"},
      {"binary $2C $01", "1", {0x2C, 0x01, 0}, "song.spc", 299, kTagged, "300"},
      {"binary zero means no limit", "1", {0, 0, 0}, "song.spc", 98999, kNoLength, "0"},
      {"binary read of a text length", "1", {'1', '2', '0'}, "song.spc", 12848, kTagged, "12849"},
      // A lone byte 0xC8 is Windows-1252 text.
      {"text read of a binary length", "0", {0xC8, 0x00, 0}, "song.spc", -1, kTagged, "\xC3\x88"},
      {"save state", "0", {'1', '2', '0'}, "game.zst", 89999, kStateFile, "90000"},
      {"movie, binary form", "1", {0xC8, 0x00, 0}, "game.zm1", 89999, kStateFile, "90000"},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    const auto path = folder / c.fileName;
    // Raw bytes are written at the field's offset, so one table can hold text, binary and
    // mismatched forms.
    ASSERT_TRUE(SpcImageBuilder().TagBytes(0xA9, c.lengthBytes).WriteTo(path));
    SettingsStore settings;
    // Written for every case, so no case depends on the format an earlier one left behind.
    settings.WriteProfileString(kS, "TimerFormat", c.timerFormat);
    const SongLength length = DecideSongLength(settings, SongAt(path));
    EXPECT_EQ(length.last_second, c.lastSecond) << c.name;
    EXPECT_EQ(length.kind, c.kind) << c.name;
    // The default "absent" tells a missing key from a stored empty string, which the empty text
    // case expects.
    EXPECT_EQ(settings.GetProfileString(kS, "spclength", "absent"), c.spclength) << c.name;
  }
}

TEST(SongLength, AnUnreadableFilePlaysWithoutLimit) {
  ScratchFolder folder;
  // Both formats are tried, since an empty field is recognised differently as text and as a binary
  // zero.
  for (const char* timerFormat : {"0", "1"}) {
    SettingsStore settings;
    settings.WriteProfileString(kS, "TimerFormat", timerFormat);
    const SongFile missing = SongAt(folder / "missing.spc");
    EXPECT_EQ(DecideSongLength(settings, missing).last_second, 98999) << timerFormat;
    EXPECT_EQ(DecideFadeLength(settings, missing), 0);
  }
}

TEST(SongLength, AProfileThatCannotBeWrittenNeverGivesThePreviousSongsLength) {
  ScratchFolder folder;
  SettingsStore settings(folder / "sorvel.INI");
  const auto first = folder / "first.spc";
  const auto second = folder / "second.spc";
  ASSERT_TRUE(SpcImageBuilder().LengthText("300").FadeText("2000").WriteTo(first));
  ASSERT_TRUE(SpcImageBuilder().LengthText("120").FadeText("1500").WriteTo(second));
  // The first song is decided while writing still works, so the profile holds 300 and 2000 when
  // the failure begins.
  EXPECT_EQ(DecideSongLength(settings, SongAt(first)).last_second, 299);
  EXPECT_EQ(DecideFadeLength(settings, SongAt(first)), 2000);
  settings.SetRewriteHookForTesting([](const std::filesystem::path&) { return false; });  // disk full
  // Must come from the song in hand. A length read back from the profile after the failed write
  // could be the first song's 299.
  EXPECT_EQ(DecideSongLength(settings, SongAt(second)).last_second, 119);
  EXPECT_EQ(DecideFadeLength(settings, SongAt(second)), 1500);
}

TEST(SongLength, TheFadeLengthIsTheFadeTextsNumber) {
  struct Case {
    const char* fadeText;
    int32_t expected;
  };
  // Same number rule as for the length: digits up to the first other character, so "25x" is 25 and
  // "ms" is 0. Here an empty text is simply 0.
  const std::vector<Case> cases{{"1500", 1500}, {"9999", 9999}, {"", 0}, {"0", 0}, {"25x", 25}, {"ms", 0}};
  ScratchFolder folder;
  const auto path = folder / "song.spc";
  for (const Case& c : cases) {
    ASSERT_TRUE(SpcImageBuilder().FadeText(c.fadeText).WriteTo(path));
    SettingsStore settings;
    EXPECT_EQ(DecideFadeLength(settings, SongAt(path)), c.expected) << c.fadeText;
    // The profile keeps the text unchanged, so "25x" stays "25x" although the fade used is 25.
    EXPECT_EQ(settings.GetProfileString(kS, "time", "absent"), c.fadeText);
  }
}

}  // namespace
}  // namespace sorvel
