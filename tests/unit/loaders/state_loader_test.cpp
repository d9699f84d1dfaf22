/*
 * Writes ZST images to scratch files, loads them with LoadStateFile and compares the unit's
 * snapshot with one worked out from the same bytes. On the expected side, kZstPieces says where
 * single registers and memory blocks lie, and ExpectedStateSnapshot adds the two values that need
 * more than a plain copy. A file cut short still loads, with zeros past its end, while a path that
 * cannot be read must change nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "loader_test_support.h"
#include "songfiles/state_loader.h"

namespace sorvel {
namespace {

using test::kZstDspOffset;
using test::kZstExtraRamOffset;
using test::kZstFileSize;
using test::kZstRamOffset;
using test::kZstRegistersOffset;
using test::kZstUnusedOffset;
using test::LoaderTest;
using test::Piece;
using test::RegistersDifference;
using test::SnapshotDifference;
using test::ZstImageBuilder;

// clang-format off
const Piece kZstPieces[] = {
    {kZstRegistersOffset + 4, 1, &ApuSnapshot::a},
    {kZstRegistersOffset + 8, 1, &ApuSnapshot::x},
    {kZstRegistersOffset + 12, 1, &ApuSnapshot::y},
    {kZstRegistersOffset + 16, 1, &ApuSnapshot::psw},
    {kZstRegistersOffset + 24, 1, &ApuSnapshot::sp},
    {kZstRamOffset, 65536, nullptr, test::RamOf},
    {kZstDspOffset, 128, nullptr, test::DspOf},
    {kZstExtraRamOffset, 64, nullptr, test::ExtraRamOf},
};
// clang-format on

// The N/Z byte replaces the status word's N and Z when the file reaches it.
ApuSnapshot ExpectedStateSnapshot(std::span<const uint8_t> bytes) {
  ApuSnapshot s = test::ExpectedFromPieces(bytes, kZstPieces);
  s.pc = test::WordAt(bytes, kZstRegistersOffset);
  const size_t nzAt = kZstRegistersOffset + 20;
  // A file cut before this byte must not count as one holding zero there: that would set Z (0x02)
  // in a snapshot whose status should stay as read.
  if (nzAt < bytes.size()) {
    const uint8_t nz = bytes[nzAt];
    // 0x7D clears bits 7 and 1, then the N/Z byte supplies them. Status 0xFF with N/Z byte 0x00
    // gives 0x7D, then 0x7F with Z set; status 0x20 with 0xFF gives 0xA0.
    s.psw = static_cast<uint8_t>((s.psw & 0x7D) | (nz == 0 ? 0x02 : 0) | (nz & 0x80));
  }
  return s;
}

using StateLoaderTest = LoaderTest;

TEST_F(StateLoaderTest, FullStateFillsTheSnapshotAndTheUnitStartsFromIt) {
  const uint8_t program[] = {0x8F, 0x6C, 0xF2};
  const uint8_t extra[] = {0xE1, 0xE2};
  const std::vector<uint8_t> bytes = ZstImageBuilder()
                                         .Registers(0x0456, 0x12, 0x34, 0x56, 0x21, 0x01, 0xDF)
                                         .Ram(0x0456, program)
                                         .RamByte(0xF1, 0x00)
                                         .Dsp(0x5D, 0x07)
                                         .ExtraRam(extra)
                                         .Bytes();
  ASSERT_EQ(bytes.size(), kZstFileSize);
  ASSERT_TRUE(LoadStateFile(unit(), Write("game.zst", bytes)));
  EXPECT_EQ(SnapshotDifference(unit().snapshot, ExpectedStateSnapshot(bytes)), "");
  const ApuState& apu = unit().apu;
  EXPECT_EQ(RegistersDifference(apu, {.pc = 0x0456, .a = 0x12, .x = 0x34, .y = 0x56, .psw = 0x21, .sp = 0xDF}), "");
  // Status 0x21 has bit 5 set, the SPC700's direct page flag, so the direct page starts at 0x100.
  EXPECT_EQ(apu.directPage, 0x100);
  EXPECT_EQ(apu.ram[0x0457], 0x6C);
  EXPECT_EQ(apu.dsp[0x5D], 0x07);
  EXPECT_EQ(apu.extraRam[1], 0xE2);
}

// ZSNES keeps N and Z in a byte of their own (zero for Z, N in bit 7); the
// status word's own N and Z bits are replaced by it.
TEST_F(StateLoaderTest, NzByteSetsTheStatusWordsNAndZ) {
  struct Case {
    uint8_t byte16;
    uint8_t byte20;
    uint8_t psw;
  };
  const Case cases[] = {
      {0x00, 0x80, 0x80}, {0x00, 0x00, 0x02}, {0x03, 0x01, 0x01}, {0x82, 0x01, 0x00},
      {0xFF, 0x00, 0x7F}, {0x00, 0x81, 0x80}, {0x7D, 0x7F, 0x7D}, {0x20, 0xFF, 0xA0},
  };
  for (const Case& c : cases) {
    // The unused bytes of the block's 32-bit slots hold junk that must not matter.
    const uint8_t junk[] = {0xEE, 0xEE};
    ZstImageBuilder builder;
    builder.Registers(0x0200, 0, 0, 0, c.byte16, c.byte20, 0xEF);
    // Byte 21 matters most: read as part of a wider N/Z value, its 0xEE would make a zero byte 20
    // look nonzero and lose the Z flag.
    for (size_t at : {2, 5, 9, 13, 17, 21, 25}) builder.FileBytes(kZstRegistersOffset + at, std::span(junk, 1));
    builder.FileBytes(kZstRegistersOffset + 6, junk).FileBytes(kZstRegistersOffset + 22, junk);
    ASSERT_TRUE(LoadStateFile(unit(), Write("nz.zst", builder.Bytes())));
    EXPECT_EQ(unit().snapshot.psw, c.psw) << "byte 16 $" << std::hex << int(c.byte16) << ", byte 20 $" << int(c.byte20);
    EXPECT_EQ(unit().snapshot.pc, 0x0200);
    EXPECT_EQ(unit().snapshot.sp, 0xEF);
    EXPECT_EQ(unit().snapshot.a | unit().snapshot.x | unit().snapshot.y, 0);
  }
}

TEST_F(StateLoaderTest, ShortFileLeavesZerosBeyondItsEnd) {
  // Ten bytes into the register block, A and X are present but Y at offset 12 is not; at 21 the
  // N/Z byte is in and SP at offset 24 is missing. The last length drops a single byte of extra
  // RAM.
  const size_t lengths[] = {0,
                            1000,
                            200000,  // reaches 301 bytes of RAM
                            kZstRamOffset + 65536,
                            kZstRegistersOffset + 10,  // the block ends before the N/Z byte
                            kZstRegistersOffset + 21,
                            kZstDspOffset + 64,
                            kZstUnusedOffset + 5,
                            kZstExtraRamOffset + 63};
  const std::vector<uint8_t> previous = test::PatternBytes(kZstFileSize, 0x40);
  const std::vector<uint8_t> next = test::PatternBytes(kZstFileSize, 0x91);
  const std::string previousPath = Write("previous.zst", previous);
  for (size_t length : lengths) {
    // A full image goes in first, so bytes kept from an earlier load would show up past the short
    // file's end.
    ASSERT_TRUE(LoadStateFile(unit(), previousPath));
    const std::span<const uint8_t> prefix(next.data(), length);
    ASSERT_TRUE(LoadStateFile(unit(), Write("short.zst", prefix))) << length << " bytes";
    EXPECT_EQ(SnapshotDifference(unit().snapshot, ExpectedStateSnapshot(prefix)), "") << length << " bytes";
  }
}

TEST_F(StateLoaderTest, TwoHundredThousandBytesGive301RamBytesAndNothingElse) {
  std::vector<uint8_t> bytes = test::PatternBytes(kZstFileSize, 0x13);
  // RAM starts at 199699 in the file, so 200000 bytes end with RAM index 300.
  bytes.resize(200000);
  ASSERT_TRUE(LoadStateFile(unit(), Write("short.zs2", bytes)));
  const ApuSnapshot& s = unit().snapshot;
  EXPECT_EQ(s.ram[300], bytes[kZstRamOffset + 300]);
  EXPECT_EQ(s.ram[301], 0);
  // ORing the registers gives zero only when they are all zero. The status is 0 and not 0x02,
  // because the file ends before the N/Z byte.
  EXPECT_EQ(s.pc | s.a | s.x | s.y | s.psw | s.sp, 0);
  EXPECT_EQ(s.dsp[0] | s.extraRam[0], 0);
}

TEST_F(StateLoaderTest, TheUnusedBytesNeverReachTheUnit) {
  const std::vector<uint8_t> plain = ZstImageBuilder().Bytes();
  std::vector<uint8_t> filled(plain);
  std::memset(filled.data() + kZstUnusedOffset, 0xCC, 64);
  ASSERT_TRUE(LoadStateFile(unit(), Write("plain.zst", plain)));
  // Copied by value, since the next load overwrites the unit's snapshot.
  const ApuSnapshot fromPlain = unit().snapshot;
  ASSERT_TRUE(LoadStateFile(unit(), Write("filled.zst", filled)));
  EXPECT_EQ(SnapshotDifference(unit().snapshot, fromPlain), "");
}

TEST_F(StateLoaderTest, UnopenablePathsLeaveUnitAndSnapshotUntouched) {
  ASSERT_TRUE(LoadStateFile(unit(), Write("loaded.zst", test::PatternBytes(kZstFileSize, 0x22))));
  // Setting the running pc apart from the snapshot exposes a failed load that restarts the unit:
  // the snapshot comparison alone would miss it.
  unit().apu.pc = 0x4321;
  const ApuSnapshot before = unit().snapshot;
  std::filesystem::create_directory(PathOf("folder.zst"));
  // Opening a FIFO for reading normally blocks until a writer appears, so the loader has to refuse
  // it without waiting or the test hangs.
  ASSERT_EQ(::mkfifo(PathOf("fifo.zst").c_str(), 0600), 0);
  std::vector<std::string> paths = {PathOf("missing.zst"), PathOf("folder.zst"), PathOf("fifo.zst")};
  // /proc/self/mem opens but fails the read (an I/O error at address 0).
  if (::access("/proc/self/mem", R_OK) == 0) paths.push_back("/proc/self/mem");
  for (const std::string& path : paths) {
    EXPECT_FALSE(LoadStateFile(unit(), path)) << path;
    EXPECT_EQ(SnapshotDifference(unit().snapshot, before), "") << path;
    EXPECT_EQ(unit().apu.pc, 0x4321) << path;
  }
}

}  // namespace
}  // namespace sorvel
