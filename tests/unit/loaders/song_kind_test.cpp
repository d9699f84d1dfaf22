/*
 * Checks that a path's name alone decides which kind of song file it is, and that loading follows
 * that kind. The first test passes bare strings to SongFileKindOf, so no file has to exist. The
 * fixture tests write SPC and save-state images under chosen names into the scratch folder and
 * load them into the fixture's unit, where the program counter, and for refusals the whole
 * snapshot, shows what the load did.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader_test_support.h"
#include "songfiles/song_file.h"

namespace sorvel {
namespace {

using test::LoaderTest;
using test::SnapshotDifference;
using test::SpcImageBuilder;
using test::ZstImageBuilder;

// The kind hangs on the third character from the end, and no dot is needed: "spc" by itself is an
// SPC file, while "/music/spc/readme" has a d there and falls to kOther. A path shorter than three
// characters has no such character and must give kOther too.
TEST(SongFileKindTest, ThirdToLastCharacterInAnyCase) {
  struct Case {
    const char* path;
    SongFileKind kind;
  };
  // clang-format off
  const Case cases[] = {
      {"song.spc", SongFileKind::kSpc},       {"SONG.SPC", SongFileKind::kSpc},
      {"song.sp1", SongFileKind::kSpc},       {"song.Sp9", SongFileKind::kSpc},
      {"game.zst", SongFileKind::kState},     {"GAME.ZST", SongFileKind::kState},
      {"game.zs3", SongFileKind::kState},     {"movie.zmv", SongFileKind::kState},
      {"movie.zm3", SongFileKind::kState},    {"MOVIE.ZM3", SongFileKind::kState},
      {"pack.rar", SongFileKind::kArchive},   {"PACK.RAR", SongFileKind::kArchive},
      {"pack.r00", SongFileKind::kArchive},   {"notes.txt", SongFileKind::kOther},
      {"/music/spc/readme", SongFileKind::kOther},
      {"spc", SongFileKind::kSpc},            {"sp", SongFileKind::kOther},
      {"s", SongFileKind::kOther},            {"", SongFileKind::kOther},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(SongFileKindOf(c.path), c.kind) << '"' << c.path << '"';
}

using LoadSongFileTest = LoaderTest;

// Each kind goes to its own loader: an SPC image and a save state put their
// program counter at different offsets, so the loaded pc tells them apart.
TEST_F(LoadSongFileTest, PicksTheLoaderByExtension) {
  const std::vector<uint8_t> spc = SpcImageBuilder().Registers(0x1111, 0, 0, 0, 0, 0xEF).Bytes();
  const std::vector<uint8_t> zst = ZstImageBuilder().Registers(0x2222, 0, 0, 0, 0, 1, 0xEF).Bytes();
  struct Case {
    const char* name;
    bool isState;
  };
  const Case cases[] = {{"a.spc", false}, {"b.SPC", false}, {"c.sp7", false}, {"d.zst", true},
                        {"e.ZST", true},  {"f.zm3", true},  {"g.ZMV", true}};
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.isState ? std::span<const uint8_t>(zst) : spc);
    ASSERT_TRUE(LoadSongFile(unit(), path)) << c.name;
    EXPECT_EQ(unit().apu.pc, c.isState ? 0x2222 : 0x1111) << c.name;
  }
}

TEST_F(LoadSongFileTest, ArchivesAndOtherKindsAreNotLoaded) {
  ASSERT_TRUE(LoadSongFile(unit(), Write("loaded.spc", SpcImageBuilder().Registers(0x1111, 0, 0, 0, 0, 0xEF).Bytes())));
  const ApuSnapshot before = unit().snapshot;
  // A complete SPC image goes under each name, so only the name can cause the refusal; a load by
  // mistake would show as pc 0x3333.
  const std::vector<uint8_t> image = SpcImageBuilder().Registers(0x3333, 0, 0, 0, 0, 0xEF).Bytes();
  for (const char* name : {"pack.rar", "notes.txt", "tune.mp3"}) {
    EXPECT_FALSE(LoadSongFile(unit(), Write(name, image))) << name;
    EXPECT_EQ(unit().apu.pc, 0x1111) << name;
    EXPECT_EQ(SnapshotDifference(unit().snapshot, before), "") << name;
  }
}

}  // namespace
}  // namespace sorvel
