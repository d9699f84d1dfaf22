/*
 * Checks LoadSpcFile from both sides: the snapshot it fills from the file's bytes and the running
 * state the unit starts with. Most tests build an image or a patterned block of bytes, write it to
 * the scratch folder and load it into the fixture's unit. The full and shortened images are
 * compared with a snapshot worked out separately from a table of file offsets. The last test loads
 * a song first and then shows that failed loads change neither the snapshot nor the running
 * program counter.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "emulation/memory_map.h"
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
using test::Piece;
using test::RegistersDifference;
using test::SnapshotDifference;
using test::SpcImageBuilder;

// The pc is left out because a scalar piece feeds one byte and pc takes two; ExpectedSpcSnapshot
// adds it. Array pieces pass nullptr as the scalar, which makes ExpectedFromPieces turn to the
// array function.
const Piece kSpcPieces[] = {
    {39, 1, &ApuSnapshot::a},
    {40, 1, &ApuSnapshot::x},
    {41, 1, &ApuSnapshot::y},
    {42, 1, &ApuSnapshot::psw},
    {43, 1, &ApuSnapshot::sp},
    {kSpcRamOffset, 65536, nullptr, test::RamOf},
    {kSpcDspOffset, 128, nullptr, test::DspOf},
    {kSpcExtraRamOffset, 64, nullptr, test::ExtraRamOf},
};

// A pc byte beyond the end counts as zero. The 38-byte prefix in the short-file test holds offset
// 37 but not 38: its pattern byte there is 0x81, so pc must be 0x0081.
ApuSnapshot ExpectedSpcSnapshot(std::span<const uint8_t> bytes) {
  ApuSnapshot s = test::ExpectedFromPieces(bytes, kSpcPieces);
  s.pc = test::WordAt(bytes, 37);
  return s;
}

using SpcLoaderTest = LoaderTest;

TEST_F(SpcLoaderTest, FullImageFillsTheSnapshotAndTheUnitStartsFromIt) {
  const uint8_t program[] = {0xE8, 0x7F, 0x2F, 0xFE};
  const uint8_t extra[] = {0xE1, 0xE2, 0xE3};
  const std::vector<uint8_t> bytes = SpcImageBuilder()
                                         .Registers(0x0345, 0x12, 0x34, 0x56, 0x20, 0xCF)
                                         .Ram(0x0345, program)
                                         .RamByte(0xF1, 0x00)
                                         .RamByte(0xF5, 0x99)
                                         .RamByte(0xFFC0, 0x77)
                                         .Dsp(0x5D, 0x04)
                                         .ExtraRam(extra)
                                         .SongTitle("Title")
                                         .Bytes();
  ASSERT_EQ(bytes.size(), kSpcFileSize);
  ASSERT_TRUE(LoadSpcFile(unit(), Write("song.spc", bytes)));

  EXPECT_EQ(SnapshotDifference(unit().snapshot, ExpectedSpcSnapshot(bytes)), "");
  const ApuState& apu = unit().apu;
  EXPECT_EQ(RegistersDifference(apu, {.pc = 0x0345, .a = 0x12, .x = 0x34, .y = 0x56, .psw = 0x20, .sp = 0xCF}), "");
  // Bit 5 of psw, set by the 0x20 above, is the SPC700's direct page flag, so direct page
  // addresses start at $0100.
  EXPECT_EQ(apu.directPage, 0x100);
  EXPECT_EQ(apu.ram[0x0345], 0xE8);
  EXPECT_EQ(apu.ram[0xFFC0], 0x77) << "fetches at $FFC0 see the image's RAM";
  // The ports start at $F4, so the image's byte at $F5 belongs to port 1.
  EXPECT_EQ(apu.outPorts[1], 0x99);
  EXPECT_EQ(apu.dsp[0x5D], 0x04);
  // Control bit 7 clear: absolute reads of the boot area show the file's last 64 bytes.
  EXPECT_EQ(apu.romVisible, 0);
  // The image's RAM holds 0x77 at this same address, so 0xE1 proves the read came from the extra
  // RAM. Only three extra bytes were given, hence the zero at $FFC3.
  EXPECT_EQ(ReadMemory(unit(), 0xFFC0), 0xE1);
  EXPECT_EQ(ReadMemory(unit(), 0xFFC2), 0xE3);
  EXPECT_EQ(ReadMemory(unit(), 0xFFC3), 0x00);
}

// With bit 7 set the boot ROM covers the area for reads, but the file's extra bytes must still be
// loaded behind it.
TEST_F(SpcLoaderTest, ControlBit7SetShowsTheBootRom) {
  const uint8_t extra[] = {0xE1};
  ASSERT_TRUE(LoadSpcFile(unit(), Write("rom.spc", SpcImageBuilder().RamByte(0xF1, 0x80).ExtraRam(extra).Bytes())));
  EXPECT_EQ(ReadMemory(unit(), 0xFFC0), IplRom[0]);
  EXPECT_EQ(unit().apu.extraRam[0], 0xE1);
}

// A short file leaves zeros where it does not reach, never the bytes of the
// song loaded before it.
TEST_F(SpcLoaderTest, ShortFileLeavesZerosBeyondItsEnd) {
  // clang-format off
  const size_t lengths[] = {0,          1,          38,         40,       43,
                            44,         300,        kSpcRamOffset + 0xF2, kSpcDspOffset,
                            kSpcDspOffset + 100,    kSpcUnusedOffset + 10, kSpcExtraRamOffset + 32,
                            kSpcFileSize - 1};
  // clang-format on
  const std::vector<uint8_t> previous = test::PatternBytes(kSpcFileSize, 0x40);
  // The two salts give different bytes at every offset, and the pattern sets the lowest bit, so no
  // byte is zero. A byte left over from the previous song therefore can't pass for the new song's
  // or for a cleared one.
  const std::vector<uint8_t> next = test::PatternBytes(kSpcFileSize, 0x91);
  const std::string previousPath = Write("previous.spc", previous);
  for (size_t length : lengths) {
    // The full song goes in again before each prefix. The lengths rise, so without this the
    // shorter load before would leave only zeros past its end, and stale bytes would go unnoticed.
    ASSERT_TRUE(LoadSpcFile(unit(), previousPath));
    const std::span<const uint8_t> prefix(next.data(), length);
    ASSERT_TRUE(LoadSpcFile(unit(), Write("short.spc", prefix))) << length << " bytes";
    EXPECT_EQ(SnapshotDifference(unit().snapshot, ExpectedSpcSnapshot(prefix)), "") << length << " bytes";
  }
}

// The RAM image starts at offset 256, so 300 bytes reach 300 - 256 = 44 bytes of it: ram[43] is
// the last one filled and ram[44] must be zero.
TEST_F(SpcLoaderTest, ThreeHundredByteFileTakesTheRegistersAnd44RamBytes) {
  std::vector<uint8_t> bytes = SpcImageBuilder().Registers(0x1234, 1, 2, 3, 4, 5).Bytes();
  for (size_t i = kSpcRamOffset; i < bytes.size(); ++i) bytes[i] = 0xAB;
  bytes.resize(300);
  ASSERT_TRUE(LoadSpcFile(unit(), Write("short.sp1", bytes)));
  const ApuSnapshot& s = unit().snapshot;
  EXPECT_EQ(s.pc, 0x1234);
  EXPECT_EQ(s.sp, 5);
  EXPECT_EQ(s.ram[43], 0xAB);
  EXPECT_EQ(s.ram[44], 0x00);
  EXPECT_EQ(unit().apu.pc, 0x1234);
}

TEST_F(SpcLoaderTest, AnyFileIsTakenAsAnImage) {
  const char text[] = "This is not a sound file: it is only a line of text.\n";
  // The - 1 drops the string's terminating zero, leaving 53 bytes. Offsets 37 and 38 hold "a" and
  // a space, 0x61 and 0x20, so the pc becomes 0x2061.
  const std::string path = Write("notes.spc", std::span(reinterpret_cast<const uint8_t*>(text), sizeof text - 1));
  EXPECT_TRUE(LoadSpcFile(unit(), path));
  EXPECT_EQ(unit().snapshot.pc, text[37] | (text[38] << 8)) << "bytes 37-38 of the text";
  EXPECT_EQ(unit().snapshot.ram[0], 0) << "the text ends before the RAM image";
}

TEST_F(SpcLoaderTest, TheSixtyFourUnusedBytesNeverReachTheUnit) {
  const std::vector<uint8_t> plain = SpcImageBuilder().Bytes();
  std::vector<uint8_t> filled(plain);
  // Only the gap between the DSP registers and the extra RAM changes, so any difference between
  // the two snapshots must come from these bytes.
  std::memset(filled.data() + kSpcUnusedOffset, 0xCC, 64);
  ASSERT_TRUE(LoadSpcFile(unit(), Write("plain.spc", plain)));
  const ApuSnapshot fromPlain = unit().snapshot;
  ASSERT_TRUE(LoadSpcFile(unit(), Write("filled.spc", filled)));
  EXPECT_EQ(SnapshotDifference(unit().snapshot, fromPlain), "");
}

// Failures that leave the loaded song alone: the file cannot be opened, is not a regular file, or
// fails part-way through the read (/proc/self/mem opens but gives an I/O error at address 0).
TEST_F(SpcLoaderTest, UnopenablePathsLeaveUnitAndSnapshotUntouched) {
  const std::vector<uint8_t> song = test::PatternBytes(kSpcFileSize, 0x22);
  ASSERT_TRUE(LoadSpcFile(unit(), Write("loaded.spc", song)));
  // The snapshot keeps its own pc, 0x9511 from the pattern, so a unit restarted from an unchanged
  // snapshot would still be caught by the pc check below.
  unit().apu.pc = 0x4321;  // as if it had been playing
  const ApuSnapshot before = unit().snapshot;

  std::filesystem::create_directory(PathOf("folder.spc"));
  // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here; a
  // loader that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo(PathOf("fifo.spc").c_str(), 0600), 0);
  const std::string unreadable = Write("locked.spc", test::PatternBytes(kSpcFileSize, 0x33));
  ::chmod(unreadable.c_str(), 0);
  const bool canOpenLocked = ::access(unreadable.c_str(), R_OK) == 0;  // root reads anything

  struct Case {
    const char* what;
    std::string path;
  };
  std::vector<Case> cases = {
      {"missing file", PathOf("missing.spc")},
      {"missing folder", PathOf("nowhere/song.spc")},
      {"folder", PathOf("folder.spc")},
      {"empty path", ""},
      {"FIFO with no writer", PathOf("fifo.spc")},
  };
  // Where the permissions don't stop the process, this file would load as a normal song, so it
  // counts as a failure case only when access is really denied.
  if (!canOpenLocked) cases.push_back({"unreadable file", unreadable});
  if (::access("/proc/self/mem", R_OK) == 0) cases.push_back({"read error", "/proc/self/mem"});
  // The song is not reloaded between cases, so each failure must leave the state intact for the
  // next.
  for (const Case& c : cases) {
    EXPECT_FALSE(LoadSpcFile(unit(), c.path)) << c.what;
    EXPECT_EQ(SnapshotDifference(unit().snapshot, before), "") << c.what;
    EXPECT_EQ(unit().apu.pc, 0x4321) << c.what << ": the unit was touched";
  }
}

}  // namespace
}  // namespace sorvel
