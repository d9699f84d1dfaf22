/*
 * Checks reading, writing and clearing of the ID666 tag against real files. The tests build SPC
 * images in scratch folders, call the tag functions on their paths, and compare either the decoded
 * SongTag or the raw bytes of the file. The write and clear tests share one table of field
 * positions, which separates the bytes that may change from those that must not. Where a whole
 * file is compared, its bytes are captured before the call that may alter it.
 */
#include "songfiles/id666_tag.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "playback/song_length.h"
#include "settings/settings_store.h"
#include "songfiles/song_file.h"
#include "test_support_fixtures.h"

namespace sorvel {
namespace {

SORVEL_USE_SCRATCH_HOME();

using test::FileBytes;
using test::ScratchFolder;
using test::SpcImageBuilder;

constexpr char kS[] = "Settings";

// A span covers offset up to, but not including, offset + width, counted from the start of the
// file.
struct FieldSpan {
  size_t offset;
  size_t width;
};
// Every byte the tag's nine fields own ($D2-$D3 for the dumping program).
constexpr std::array<FieldSpan, 9> kFieldSpans{
    {{0x2E, 32}, {0x4E, 32}, {0x6E, 16}, {0x7E, 32}, {0x9E, 10}, {0xA9, 3}, {0xAC, 4}, {0xB1, 32}, {0xD2, 2}}};

// Bytes between fields count as outside. The fade text ends before 0xB0 and the artist starts at
// 0xB1, so 0xB0 is in no field.
bool InAField(size_t offset) {
  for (const FieldSpan& f : kFieldSpans)
    if (offset >= f.offset && offset < f.offset + f.width) return true;
  return false;
}

// An image whose header and tag area hold a pattern, so any stray write shows.
SpcImageBuilder PatternedImage() {
  // 0x100 bytes reach past the last tag byte at 0xD5, so the bytes right behind the tag are
  // patterned too.
  std::vector<uint8_t> pattern(0x100);
  // The values run from 0xA0 to 0xEF and then repeat. None is zero or an ASCII digit, so padding
  // and written text cannot be mistaken for the pattern.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(0xA0 + (i % 0x50));
  SpcImageBuilder builder;
  builder.TagBytes(0, pattern);
  return builder;
}

TEST(Id666Tag, AllNineFieldsAreRead) {
  ScratchFolder folder;
  const auto path = folder / "song.spc";
  ASSERT_TRUE(SpcImageBuilder()
                  .SongTitle("Terra")
                  .GameTitle("Final Fantasy VI")
                  .DumperName("someone")
                  .Comments("a comment")
                  .DumpDate("12/31/1999")
                  .LengthText("180")
                  .FadeText("5000")
                  .Artist("Nobuo Uematsu")
                  .DumpedFrom(2)
                  .WriteTo(path));
  const SongTag tag = ReadSongTag(path);
  EXPECT_EQ(tag.songTitle, "Terra");
  EXPECT_EQ(tag.gameTitle, "Final Fantasy VI");
  EXPECT_EQ(tag.dumperName, "someone");
  EXPECT_EQ(tag.comments, "a comment");
  EXPECT_EQ(tag.dumpDate, "12/31/1999");
  EXPECT_EQ(tag.lengthText, "180");
  EXPECT_EQ(tag.fadeText, "5000");
  EXPECT_EQ(tag.artist, "Nobuo Uematsu");
  EXPECT_EQ(tag.dumpedFrom, 2);
}

TEST(Id666Tag, AFullWidthFieldEndsAtItsWidth) {
  ScratchFolder folder;
  const auto path = folder / "song.spc";
  // 32 characters fill 0x2E to 0x4D and leave no room for a terminating zero, so the reader has to
  // stop by width alone.
  const std::string title32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  ASSERT_EQ(title32.size(), 32u);
  // The game title starts right after the title's last byte; none of it joins the title.
  ASSERT_TRUE(SpcImageBuilder().SongTitle(title32).GameTitle("Game").DumpDate("0123456789").WriteTo(path));
  // The title is checked through both readers, since ReadTagTitle and ReadSongTag each have to
  // respect the width.
  EXPECT_EQ(ReadTagTitle(path), title32);
  EXPECT_EQ(ReadSongTag(path).songTitle, title32);
  // The date is ten characters in a ten-byte field, so it too has no terminator.
  EXPECT_EQ(ReadSongTag(path).dumpDate, "0123456789");
}

TEST(Id666Tag, TheDumpingProgramIsADigitOrNothing) {
  struct Case {
    uint8_t byte;
    std::optional<int> value;
  };
  // '3' and '4' sit on either side of the upper limit. A zero byte gives no value, unlike the
  // digit '0', which gives 0.
  const std::vector<Case> cases{
      {'0', 0}, {'1', 1}, {'2', 2}, {'3', 3}, {0, std::nullopt}, {'4', std::nullopt}, {'A', std::nullopt}};
  ScratchFolder folder;
  const auto path = folder / "song.spc";
  for (const Case& c : cases) {
    const uint8_t byte[] = {c.byte};
    ASSERT_TRUE(SpcImageBuilder().TagBytes(0xD2, byte).WriteTo(path));
    const SongTag tag = ReadSongTag(path);
    EXPECT_EQ(tag.dumpedFrom, c.value) << int{c.byte};
    // The raw byte is kept even when it stands for no program, so '4' gives an empty dumpedFrom
    // but still reads back as '4' here.
    EXPECT_EQ(tag.dumpedFromByte, c.byte);
  }
}

TEST(Id666Tag, FilesThatCannotBeReadGiveEmptyTextsAndShortFilesWhatTheyHold) {
  ScratchFolder folder;
  const SongTag missing = ReadSongTag((folder / "missing.spc").string());
  EXPECT_EQ(missing.songTitle, "");
  EXPECT_EQ(missing.lengthText, "");
  EXPECT_FALSE(missing.dumpedFrom);
  EXPECT_EQ(ReadTagTitle((folder / "missing.spc").string()), "");
  EXPECT_EQ(ReadTagTitle(folder.Path().string()), "");  // a folder

  // A file that ends five bytes into the title.
  std::vector<uint8_t> image = SpcImageBuilder().SongTitle("Overworld").GameTitle("Game").Bytes();
  // The file is 0x33 bytes long: the title keeps five characters, and the fields behind it lie
  // wholly past the end.
  image.resize(0x2E + 5);
  ASSERT_TRUE(test::WriteFileBytes(folder / "short.spc", image));
  const SongTag shortTag = ReadSongTag((folder / "short.spc").string());
  EXPECT_EQ(shortTag.songTitle, "Overw");
  EXPECT_EQ(shortTag.gameTitle, "");
  EXPECT_FALSE(shortTag.dumpedFrom);
}

TEST(Id666Tag, WritingChangesOnlyTheNineFieldsAndPadsThemWithZeros) {
  ScratchFolder folder;
  const auto path = folder / "song.spc";
  ASSERT_TRUE(PatternedImage().WriteTo(path));
  // This copy has to be taken before the write, as it is the reference for the bytes outside the
  // fields.
  const std::vector<uint8_t> before = FileBytes(path);

  SongTag tag;
  tag.songTitle = "New Title";
  tag.gameTitle = "A game title that is longer than thirty-two bytes";
  tag.dumperName = "me";
  // An empty text has to clear the patterned bytes already in its field. Were they skipped, the
  // comments would not read back empty below.
  tag.comments = "";
  tag.dumpDate = "01/02/2003";
  tag.lengthText = "120";
  tag.fadeText = "1500";
  tag.artist = "Composer";
  tag.dumpedFrom = 3;
  ASSERT_TRUE(WriteSongTag(path, tag));

  const std::vector<uint8_t> after = FileBytes(path);
  ASSERT_EQ(after.size(), before.size());
  // ASSERT stops at the first stray byte, so a shifted write does not produce a failure for each
  // byte after it.
  for (size_t i = 0; i < after.size(); ++i) {
    if (InAField(i)) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the fields changed";
  }
  // The title's bytes after its text are zero.
  for (size_t i = 0x2E + tag.songTitle.size(); i < 0x4E; ++i) EXPECT_EQ(after[i], 0) << "title padding at " << i;
  // The number 3 is stored as the ASCII digit, and the second byte of the field is zeroed.
  EXPECT_EQ(after[0xD2], '3');
  EXPECT_EQ(after[0xD3], 0);

  SongTag read = ReadSongTag(path);
  EXPECT_EQ(read.songTitle, "New Title");
  // The text is cut to the 32 bytes of its field, and nothing spills into the dumper's name at
  // 0x6E.
  EXPECT_EQ(read.gameTitle, tag.gameTitle.substr(0, 32));
  EXPECT_EQ(read.comments, "");
  EXPECT_EQ(read.lengthText, "120");
  EXPECT_EQ(read.fadeText, "1500");
  EXPECT_EQ(read.artist, "Composer");
  EXPECT_EQ(read.dumpedFrom, 3);

  // No dumping program leaves its two bytes as they are.
  read.dumpedFrom.reset();
  // '9' is not one of the accepted digits and 0x77 is not padding, so either byte would show a
  // rewrite.
  const uint8_t oddByte[] = {'9', 0x77};
  ASSERT_TRUE(SpcImageBuilder().TagBytes(0xD2, oddByte).WriteTo(path));
  ASSERT_TRUE(WriteSongTag(path, read));
  EXPECT_EQ(FileBytes(path)[0xD2], '9');
  EXPECT_EQ(FileBytes(path)[0xD3], 0x77);
}

TEST(Id666Tag, AnUnchangedFieldKeepsItsOwnBytes) {
  ScratchFolder folder;
  const auto path = folder / "song.spc";
  const uint8_t shiftJisTitle[] = {0x83, 0x68, 0x83, 0x89, 0x83, 0x4E, 0x83, 0x47};  // katakana
  const uint8_t latinArtist[] = {'C', 'a', 'f', 0xE9};                               // Windows-1252
  ASSERT_TRUE(SpcImageBuilder().TagBytes(0x2E, shiftJisTitle).TagBytes(0xB1, latinArtist).WriteTo(path));
  SongTag tag = ReadSongTag(path);
  // The eight Shift-JIS bytes become twelve in UTF-8: 83 68, for instance, turns into E3 83 89.
  EXPECT_EQ(tag.songTitle, "\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xAF\xE3\x82\xA8");
  EXPECT_EQ(tag.artist, "Caf\xC3\xA9");
  tag.gameTitle = "\xE6\x97\xA5\xE6\x9C\xAC";  // changed: stored as UTF-8
  ASSERT_TRUE(WriteSongTag(path, tag));

  const std::vector<uint8_t> bytes = FileBytes(path);
  // The tag holds the titles as UTF-8, so storing that text again would change these bytes. They
  // survive because a field whose text is unchanged is left as it was.
  EXPECT_TRUE(std::equal(std::begin(shiftJisTitle), std::end(shiftJisTitle), bytes.begin() + 0x2E));
  EXPECT_TRUE(std::equal(std::begin(latinArtist), std::end(latinArtist), bytes.begin() + 0xB1));
  // Two characters of three bytes each, hence the six bytes compared.
  EXPECT_EQ(std::string(bytes.begin() + 0x4E, bytes.begin() + 0x4E + 6), tag.gameTitle);
  EXPECT_EQ(ReadSongTag(path).gameTitle, tag.gameTitle);
}

TEST(Id666Tag, ClearingEmptiesTheTagAndNothingElse) {
  ScratchFolder folder;
  const auto path = folder / "song.spc";
  ASSERT_TRUE(PatternedImage().SongTitle("Title").LengthText("180").FadeText("1500").DumpedFrom(1).WriteTo(path));
  const std::vector<uint8_t> before = FileBytes(path);
  ASSERT_TRUE(ClearSongTag(path));
  const std::vector<uint8_t> after = FileBytes(path);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Clearing also zeroes 0xD4 and 0xD5, which belong to the tag but to none of the nine fields,
    // so they are exempt here and checked separately below.
    if (InAField(i) || (i >= 0xD4 && i < 0xD6)) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the tag changed";
  }
  // Each field byte becomes zero except the first one of the length, 0xA9, which becomes the
  // character '0'.
  for (const FieldSpan& f : kFieldSpans)
    for (size_t i = f.offset; i < f.offset + f.width; ++i) EXPECT_EQ(after[i], i == 0xA9 ? '0' : 0) << "byte " << i;
  EXPECT_EQ(after[0xD4], 0);
  EXPECT_EQ(after[0xD5], 0);

  EXPECT_EQ(ReadTagTitle(path), "");
  EXPECT_EQ(ReadSongTag(path).lengthText, "0");
  SettingsStore settings;
  // The cleared length reads as "0", and with default settings that has to mean no length rather
  // than a song of zero seconds.
  EXPECT_EQ(DecideSongLength(settings, *ReadSongFile(path).song).kind, SongLengthKind::kNoLength);
  EXPECT_EQ(SongTitleOf(path, true, TitleForm::kLoad).caption, "Sorvel - " + path.string() + "- No ID666 Tag");
}

TEST(Id666Tag, WritersNeverCreateOrGrowAFile) {
  ScratchFolder folder;
  SongTag tag;
  tag.songTitle = "x";
  tag.dumpedFrom = 1;

  const std::string missing = (folder / "missing.spc").string();
  EXPECT_FALSE(WriteSongTag(missing, tag));
  EXPECT_FALSE(ClearSongTag(missing));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(WriteSongTag(folder.Path().string(), tag));

  // 0xD5 is the largest size that is still refused: the last tag byte is at offset 0xD5, so a file
  // needs 0xD6 bytes.
  for (size_t size : {size_t{0}, size_t{100}, size_t{0xD5}}) {
    const auto path = folder / ("short" + std::to_string(size) + ".spc");
    std::vector<uint8_t> image = SpcImageBuilder().SongTitle("Old").Bytes();
    image.resize(size);
    ASSERT_TRUE(test::WriteFileBytes(path, image));
    EXPECT_FALSE(WriteSongTag(path, tag)) << size;
    EXPECT_FALSE(ClearSongTag(path)) << size;
    // A refused call must leave the file untouched, with no partial write of the fields that would
    // have fitted.
    EXPECT_EQ(FileBytes(path), image) << size;
  }
  // Exactly the tag area is enough.
  const auto path = folder / "tagonly.spc";
  std::vector<uint8_t> image = SpcImageBuilder().Bytes();
  image.resize(0xD6);
  ASSERT_TRUE(test::WriteFileBytes(path, image));
  EXPECT_TRUE(WriteSongTag(path, tag));
  // The size is checked after the write as well, because a writer that appended anything would
  // still return true.
  EXPECT_EQ(std::filesystem::file_size(path), 0xD6u);
  EXPECT_EQ(ReadTagTitle(path), "x");
}

}  // namespace
}  // namespace sorvel
