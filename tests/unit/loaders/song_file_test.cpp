#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "loader_test_support.h"
#include "support/song_fixtures.h"
#include "songfiles/song_file.h"
#include "songfiles/spc_layout.h"
#include "songfiles/state_loader.h"

namespace sorvel {
namespace {

using test::LoaderTest;
using test::SpcImageBuilder;
using test::ZstImageBuilder;

using test::EveryXid6Field;
using test::WithXid6;

using SongFileTest = LoaderTest;

TEST_F(SongFileTest, ReadsBytesKindAndBothTagsOfAnSpcFile) {
  const std::vector<uint8_t> bytes =
      WithXid6(SpcImageBuilder().SongTitle("Title").GameTitle("Game").LengthText("120").Bytes(), EveryXid6Field());
  const SongFileRead read = ReadSongFile(Write("song.SPC", bytes));
  ASSERT_TRUE(read.song) << read.error;
  const SongFile& song = *read.song;
  EXPECT_EQ(song.kind, SongFileKind::kSpc);
  EXPECT_EQ(song.bytes, bytes);
  EXPECT_TRUE(song.hasTag);
  EXPECT_EQ(song.tag.songTitle, "Title");
  EXPECT_EQ(song.tag.gameTitle, "Game");
  EXPECT_EQ(song.tag.lengthText, "120");
  ASSERT_TRUE(song.xid6);
  EXPECT_EQ(*song.xid6, EveryXid6Field());
}

TEST_F(SongFileTest, TheHeaderByteSaysWhetherATagFollows) {
  const uint8_t noTag[] = {27};
  const SongFileRead read =
      ReadSongFile(Write("plain.spc", SpcImageBuilder().TagBytes(kSpcTagMarkOffset, noTag).Bytes()));
  ASSERT_TRUE(read.song) << read.error;
  EXPECT_FALSE(read.song->hasTag);
  EXPECT_FALSE(read.song->xid6) << "an image without the chunk";
}

// The read takes what the kind can use and no more, whatever the file's size.
TEST_F(SongFileTest, ReadsAtMostWhatTheKindUses) {
  struct Case {
    const char* name;
    size_t fileSize;
    size_t bytesKept;
  };
  const Case cases[] = {
      {"short.spc", 300, 300},
      {"whole.spc", kSpcFileSize, kSpcFileSize},
      {"huge.sp2", 4 << 20, kSpcReadLimit},
      {"state.zst", kStateImageEnd, kStateImageEnd},
      {"movie.zmv", 1 << 20, kStateImageEnd},
      {"notes.txt", 5000, 0},
      {"set.rar", 5000, 0},
  };
  for (const Case& c : cases) {
    const SongFileRead read = ReadSongFile(Write(c.name, test::PatternBytes(c.fileSize, 0x17)));
    ASSERT_TRUE(read.song) << c.name << ": " << read.error;
    EXPECT_EQ(read.song->bytes.size(), c.bytesKept) << c.name;
    EXPECT_EQ(read.song->path, PathOf(c.name));
  }
}

TEST_F(SongFileTest, RefusesWhatIsNotARegularFileWithItsReason) {
  std::filesystem::create_directory(PathOf("folder.spc"));
  ASSERT_EQ(::mkfifo(PathOf("fifo.spc").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* error;
  };
  const Case cases[] = {
      {PathOf("missing.spc"), "No such file or directory"},
      {PathOf("nowhere/song.spc"), "No such file or directory"},
      {PathOf("folder.spc"), "Is a directory"},
      // Opened without waiting: a FIFO with no writer must not hold the read up.
      {PathOf("fifo.spc"), "not a regular file (a FIFO, device or socket is never read)"},
      {"/dev/null", "not a regular file (a FIFO, device or socket is never read)"},
  };
  for (const Case& c : cases) {
    const SongFileRead read = ReadSongFile(c.path);
    EXPECT_FALSE(read.song) << c.path;
    EXPECT_EQ(read.error, c.error) << c.path;
  }
}

// An archive entry read in memory gives the same object as the file on disk.
TEST_F(SongFileTest, BytesInMemoryGiveTheSameSong) {
  Xid6Tag xid6;
  xid6.game = "Game";
  const std::vector<uint8_t> bytes = WithXid6(SpcImageBuilder().SongTitle("Entry").Bytes(), xid6);
  const SongFile fromMemory = SongFileFromBytes("entry.spc", bytes);
  const SongFileRead fromDisk = ReadSongFile(Write("entry.spc", bytes));
  ASSERT_TRUE(fromDisk.song);
  EXPECT_EQ(fromMemory.path, "entry.spc");
  EXPECT_EQ(fromMemory.kind, SongFileKind::kSpc);
  EXPECT_EQ(fromMemory.bytes, fromDisk.song->bytes);
  EXPECT_EQ(fromMemory.tag.songTitle, "Entry");
  EXPECT_EQ(fromMemory.xid6, fromDisk.song->xid6);
  EXPECT_EQ(SongFileFromBytes("huge.spc", std::vector<uint8_t>(kSpcReadLimit + 10)).bytes.size(), kSpcReadLimit);
}

// The chunk as a dumping tool writes it, byte by byte: the three sub-chunk types, a text padded to
// four bytes, and an id this player does not know, which is stepped over.
TEST(Xid6Test, ReadsEachSubChunkType) {
  const uint8_t chunk[] = {
      'x',  'i', 'd', '6', 36,   0,    0,    0,                   // header, 36 bytes follow
      0x01, 1,   6,   0,   'S',  'o',  'n',  'g',  '!', 0, 0, 0,  // text of 6 bytes, padded to 8
      0x06, 0,   1,   0,                                          // emulator 1, in the header's field
      0x7F, 1,   3,   0,   'x',  'y',  0,    0,                   // unknown id, skipped with its padding
      0x30, 4,   4,   0,   0x00, 0xEE, 0x02, 0x00,                // intro: 192,000 ticks (3 s)
  };
  std::vector<uint8_t> bytes(kXid6Offset);
  bytes.insert(bytes.end(), std::begin(chunk), std::end(chunk));
  const std::optional<Xid6Tag> tag = ParseXid6(bytes);
  ASSERT_TRUE(tag);
  Xid6Tag want;
  want.song = "Song!";
  want.emulator = 1;
  want.introTicks = 192000;
  EXPECT_EQ(*tag, want);
}

TEST(Xid6Test, DamagedChunksKeepWhatCameBefore) {
  const std::vector<uint8_t> full = Xid6ChunkBytes(EveryXid6Field());
  auto parse = [](std::span<const uint8_t> chunk) {
    std::vector<uint8_t> bytes(kXid6Offset);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return ParseXid6(bytes);
  };
  // Cut inside the second sub-chunk's text: "Game" follows the song's 16 bytes ("Crédits", its zero
  // byte and padding after a 4-byte header).
  const std::optional<Xid6Tag> cut = parse(std::span(full).first(8 + 16 + 6));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->song, EveryXid6Field().song);
  EXPECT_FALSE(cut->game);
  EXPECT_FALSE(cut->amplification);

  // A chunk size that claims more than the file holds reads what is there.
  std::vector<uint8_t> claimsMore = full;
  claimsMore[7] = 0x7F;
  EXPECT_EQ(parse(claimsMore), EveryXid6Field());

  // A chunk size of zero holds nothing, though bytes follow.
  std::vector<uint8_t> empty = full;
  std::fill(empty.begin() + 4, empty.begin() + 8, 0);
  EXPECT_EQ(parse(empty), Xid6Tag{});

  const uint8_t otherHeader[] = {'x', 'i', 'd', '7', 0, 0, 0, 0};
  EXPECT_FALSE(parse(otherHeader));
  EXPECT_FALSE(ParseXid6(std::vector<uint8_t>(kXid6Offset + 7)));
}

// Each kind is loaded from the object's bytes: an SPC image and a save state keep their program
// counter at different offsets; other kinds are not loaded and leave the unit alone.
TEST_F(SongFileTest, LoadsFromTheObjectByKind) {
  const std::vector<uint8_t> spc = SpcImageBuilder().Registers(0x1111, 0, 0, 0, 0, 0xEF).Bytes();
  const std::vector<uint8_t> zst = ZstImageBuilder().Registers(0x2222, 0, 0, 0, 0, 1, 0xEF).Bytes();
  ASSERT_TRUE(LoadSongFile(unit(), SongFileFromBytes("a.spc", spc)));
  EXPECT_EQ(unit().apu.pc, 0x1111);
  ASSERT_TRUE(LoadSongFile(unit(), SongFileFromBytes("b.zmv", zst)));
  EXPECT_EQ(unit().apu.pc, 0x2222);
  EXPECT_FALSE(LoadSongFile(unit(), SongFileFromBytes("c.txt", spc)));
  EXPECT_EQ(unit().apu.pc, 0x2222);
}

}  // namespace
}  // namespace sorvel
