// Writing a snapshot as an SPC file: every piece lands where the loader reads it, and the file
// replaces its target whole.
#include "songfiles/spc_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "loader_test_support.h"
#include "songfiles/spc_loader.h"

namespace sorvel {
namespace {

using test::kSpcDspOffset;
using test::kSpcExtraRamOffset;
using test::kSpcFileSize;
using test::kSpcRamOffset;
using test::kSpcUnusedOffset;
using test::LoaderTest;
using test::SnapshotDifference;

using SpcWriterTest = LoaderTest;

TEST_F(SpcWriterTest, TheImageHoldsEveryPieceWhereTheLoaderReadsIt) {
  // The pattern also covers the header, tag and unused areas, which the loader drops; the writer
  // therefore has to produce its own header and zeros there instead of these bytes.
  const std::vector<uint8_t> original = test::PatternBytes(kSpcFileSize, 0x5A);
  ASSERT_TRUE(LoadSpcFile(unit(), Write("original.spc", original)));
  const std::vector<uint8_t> image = SpcImageBytes(unit().snapshot);
  ASSERT_EQ(image.size(), kSpcFileSize);

  EXPECT_EQ(std::string(image.begin(), image.begin() + 33), "SNES-SPC700 Sound File Data v0.30");
  EXPECT_EQ(image[33], 26);
  EXPECT_EQ(image[34], 26);
  // 26 here would announce a tag.
  EXPECT_EQ(image[35], 27) << "no ID666 tag";
  EXPECT_EQ(image[36], 30);
  struct Range {
    const char* name;
    size_t offset;
    size_t size;
    bool fromSnapshot;  // else zero
  };
  // The ranges join without gaps from byte 37 to the end of the file, so together with the header
  // checks above every byte of the image is tested.
  const std::vector<Range> ranges{
      {"registers", 37, 7, true},
      {"reserved and tag", 44, kSpcRamOffset - 44, false},
      {"RAM", kSpcRamOffset, 65536, true},
      {"DSP registers", kSpcDspOffset, 128, true},
      {"unused", kSpcUnusedOffset, 64, false},
      {"RAM under the boot ROM", kSpcExtraRamOffset, 64, true},
  };
  for (const Range& r : ranges) {
    for (size_t i = r.offset; i < r.offset + r.size; ++i) {
      ASSERT_EQ(image[i], r.fromSnapshot ? original[i] : 0) << r.name << " at " << i;
    }
  }

  // And what is written loads back to the same snapshot.
  const std::string copy = PathOf("copy.spc");
  ASSERT_TRUE(WriteSnapshotAsSpc(unit().snapshot, copy));
  const ApuSnapshot written = unit().snapshot;
  // A second unit, so that the snapshot compared can come only from the written file.
  SoundUnit again;
  ASSERT_TRUE(LoadSpcFile(again, copy));
  EXPECT_EQ(SnapshotDifference(again.snapshot, written), "");
}

TEST_F(SpcWriterTest, ALinkedTargetIsRewrittenAndTheLinkKept) {
  std::filesystem::create_directories(folder_ / "cache");
  const std::filesystem::path link = folder_ / "temp.spc";
  // The relative target is resolved from the link's own folder. cache/real.spc does not exist yet,
  // so the writer has to create it through a dangling link; renaming a finished file onto the
  // link's path would replace the link itself.
  std::filesystem::create_symlink("cache/real.spc", link);
  ApuSnapshot snapshot;
  snapshot.ram[0x1234] = 0xAB;
  ASSERT_TRUE(WriteSnapshotAsSpc(snapshot, link.string()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::file_size(folder_ / "cache" / "real.spc"), kSpcFileSize);
}

}  // namespace
}  // namespace sorvel
