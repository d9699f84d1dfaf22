/*
 * Checks how the sound unit's memory map routes reads and writes: the I/O registers at $F0-$FF,
 * both direct pages, absolute addresses and the boot ROM area from $FFC0 up. The register cases
 * are parameterized over a table of access paths, and each run gets a cleared unit of its own.
 * Expectations look into the unit's state (ram, dsp, outPorts, timerTarget, extraRam) as well as
 * at what the read functions return, so a misrouted write is told apart from a misrouted read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emulation/memory_map.h"
#include "fresh_unit.h"

namespace sorvel {
namespace {

using test::MakeClearedUnit;

// The I/O registers behave alike whether reached through a page-0 direct-page
// access or an absolute one; every I/O case runs through both.
struct AccessPath {
  std::string name;
  std::function<uint8_t(SoundUnit&, uint8_t offset)> read;
  // Takes the value before the offset, as the map's write functions do; both are bytes, so swapped
  // arguments would still compile.
  std::function<void(SoundUnit&, uint8_t value, uint8_t offset)> write;
};

// The table is a function-local static, built on the first call, so the suite's name generator can
// index it no matter in which order globals are initialized.
const std::vector<AccessPath>& AccessPaths() {
  static const std::vector<AccessPath> paths = {
      {"DirectPage0", [](SoundUnit& u, uint8_t o) { return ReadDirectPage(u, o); },
       [](SoundUnit& u, uint8_t v, uint8_t o) { WriteDirectPage(u, v, o); }},
      {"Absolute", [](SoundUnit& u, uint8_t o) { return ReadMemory(u, o); },
       [](SoundUnit& u, uint8_t v, uint8_t o) { WriteMemory(u, v, o); }},
      // A sum past $FFFF wraps to the I/O page: only the low 16 bits count.
      {"AbsoluteWrapped", [](SoundUnit& u, uint8_t o) { return ReadMemory(u, 0x10000u + o); },
       [](SoundUnit& u, uint8_t v, uint8_t o) { WriteMemory(u, v, 0x10000u + o); }},
  };
  return paths;
}

class IoRegisterTest : public ::testing::TestWithParam<size_t> {
 protected:
  const AccessPath& path() const { return AccessPaths()[GetParam()]; }
  std::unique_ptr<SoundUnit> unit = MakeClearedUnit();
};

TEST_P(IoRegisterTest, PlainRegistersStoreIntoRam) {
  for (uint8_t offset : {0xF0, 0xF2, 0xF8, 0xF9}) {
    path().write(*unit, 0x5A, offset);
    EXPECT_EQ(unit->apu.ram[offset], 0x5A) << "offset $" << std::hex << int(offset);
    EXPECT_EQ(path().read(*unit, offset), 0x5A) << "offset $" << std::hex << int(offset);
  }
}

TEST_P(IoRegisterTest, ControlWriteReachesTheTimersAndReadsBack) {
  path().write(*unit, 0x01, 0xF1);
  EXPECT_TRUE(unit->apu.timerEnabled[0]);
  EXPECT_EQ(unit->apu.romVisible, 0);
  EXPECT_EQ(path().read(*unit, 0xF1), 0x01);
}

TEST_P(IoRegisterTest, DspDataGoesToTheRegisterTheAddressPortNames) {
  constexpr uint8_t kDir = 0x5D;  // sample directory page: stored as written
  unit->apu.ram[0xF3] = 0x11;
  path().write(*unit, kDir, 0xF2);
  path().write(*unit, 0x42, 0xF3);
  EXPECT_EQ(unit->apu.dsp[kDir], 0x42);
  EXPECT_EQ(unit->apu.ram[0xF3], 0x11) << "a DSP data write must not land in RAM";
  // Changed behind the map's back: the read must fetch the DSP register itself, since a remembered
  // last write would give 0x42.
  unit->apu.dsp[kDir] = 0x24;
  EXPECT_EQ(path().read(*unit, 0xF3), 0x24);
}

TEST_P(IoRegisterTest, PortWritesGoOutAndReadsSeeTheInPorts) {
  for (int n = 0; n < 4; ++n) {
    // In-port and out-port share an address but not storage: for port 2, a write of 0xA2 to $F6
    // goes to outPorts[2], while a read of $F6 gives the 0x12 held in ram.
    const uint8_t offset = static_cast<uint8_t>(0xF4 + n);
    unit->apu.ram[offset] = static_cast<uint8_t>(0x10 + n);  // what the S-CPU sent
    path().write(*unit, static_cast<uint8_t>(0xA0 + n), offset);
    EXPECT_EQ(unit->apu.outPorts[n], 0xA0 + n) << "port " << n;
    EXPECT_EQ(unit->apu.ram[offset], 0x10 + n) << "port " << n << ": write reached the in-port";
    EXPECT_EQ(path().read(*unit, offset), 0x10 + n) << "port " << n;
  }
  // The ports stay apart: a write to port 1 touches no other out-port.
  path().write(*unit, 0x77, 0xF5);
  EXPECT_EQ(unit->apu.outPorts[0], 0xA0);
  EXPECT_EQ(unit->apu.outPorts[1], 0x77);
  EXPECT_EQ(unit->apu.outPorts[2], 0xA2);
}

TEST_P(IoRegisterTest, TimerTargetWritesSetTheTargetWithZeroMeaning256) {
  struct Case {
    uint8_t written;
    uint16_t target;
  };
  // The register byte cannot hold 256, so 0 stands for it. Reading gives back the byte and not the
  // target: after writing 0x00 the target is 256 and the read returns 0x00.
  const Case cases[] = {{0x00, 256}, {0x01, 1}, {0x80, 128}, {0xFF, 255}};
  for (int n = 0; n < 3; ++n) {
    for (const Case& c : cases) {
      const uint8_t offset = static_cast<uint8_t>(0xFA + n);
      path().write(*unit, c.written, offset);
      EXPECT_EQ(unit->apu.timerTarget[n], c.target) << "timer " << n << " written " << int(c.written);
      EXPECT_EQ(path().read(*unit, offset), c.written) << "timer " << n;
    }
  }
}

TEST_P(IoRegisterTest, CountersClearWhenReadAndIgnoreWrites) {
  for (int n = 0; n < 3; ++n) {
    const uint8_t offset = static_cast<uint8_t>(0xFD + n);
    unit->apu.ram[offset] = 0x09;
    path().write(*unit, 0x03, offset);
    EXPECT_EQ(unit->apu.ram[offset], 0x09) << "counter " << n << " took a write";
    EXPECT_EQ(path().read(*unit, offset), 0x09) << "counter " << n;
    EXPECT_EQ(path().read(*unit, offset), 0x00) << "counter " << n << " not cleared by the read";
  }
}

// Range excludes its end, so this runs rows 0, 1 and 2; a row added to AccessPaths() needs the
// bound raised too.
INSTANTIATE_TEST_SUITE_P(Paths, IoRegisterTest, ::testing::Range<size_t>(0, 3),
                         [](const auto& info) { return AccessPaths()[info.param].name; });

TEST(DirectPageTest, PageOneReachesPlainRamAtF0ToFF) {
  auto unit = MakeClearedUnit();
  unit->apu.directPage = 0x100;
  // Points the DSP address port at register $5D, so a page-1 access to $F3 that strayed into the
  // registers would show there.
  unit->apu.ram[0xF2] = 0x5D;
  for (int offset = 0xF0; offset <= 0xFF; ++offset) {
    const uint8_t o = static_cast<uint8_t>(offset);
    // A different nonzero value at each offset, such as 0xA8 for $FD, so a read from the wrong
    // byte or a cleared counter is noticed.
    unit->apu.ram[0x100 + o] = static_cast<uint8_t>(o ^ 0x55);
    EXPECT_EQ(ReadDirectPage(*unit, o), o ^ 0x55) << "offset $" << std::hex << offset;
    EXPECT_EQ(unit->apu.ram[0x100 + o], o ^ 0x55) << "read cleared $01" << std::hex << offset;
    WriteDirectPage(*unit, 0x3C, o);
    EXPECT_EQ(unit->apu.ram[0x100 + o], 0x3C) << "offset $" << std::hex << offset;
  }
  for (int n = 0; n < 256; ++n) {
    if (n >= 0xF0) continue;
    EXPECT_EQ(unit->apu.ram[n], 0) << "page 0 byte $" << std::hex << n << " changed";
  }
  EXPECT_EQ(unit->apu.ram[0xF0] | unit->apu.ram[0xF1] | unit->apu.ram[0xFA] | unit->apu.ram[0xFD], 0);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(unit->apu.outPorts[n], 0) << "port " << n;
  EXPECT_EQ(unit->apu.dsp[0x5D], 0);
  EXPECT_FALSE(unit->apu.timerEnabled[0]);
}

TEST(DirectPageTest, PlainOffsetsUseTheSelectedPage) {
  auto unit = MakeClearedUnit();
  for (uint16_t page : {0x000, 0x100}) {
    unit->apu.directPage = page;
    WriteDirectPage(*unit, static_cast<uint8_t>(0x40 + (page >> 8)), 0x12);
    EXPECT_EQ(ReadDirectPage(*unit, 0x12), 0x40 + (page >> 8));
  }
  // Checked after both rounds, so a page-1 write that also hit page 0 would be seen.
  EXPECT_EQ(unit->apu.ram[0x012], 0x40);
  EXPECT_EQ(unit->apu.ram[0x112], 0x41);
}

TEST(AbsoluteAccessTest, PageOneIoAddressesArePlainRamWhateverThePage) {
  auto unit = MakeClearedUnit();
  // $01F4 and $01FD share their low bytes with port 0 and counter 0, so decoding the low byte
  // alone would send them to the registers.
  WriteMemory(*unit, 0x66, 0x01F4);
  WriteMemory(*unit, 0x67, 0x01FD);
  EXPECT_EQ(unit->apu.ram[0x1F4], 0x66);
  EXPECT_EQ(unit->apu.outPorts[0], 0);
  EXPECT_EQ(ReadMemory(*unit, 0x01FD), 0x67);
  EXPECT_EQ(ReadMemory(*unit, 0x01FD), 0x67) << "plain RAM must not clear on read";
  // With page 1 selected, absolute $00F0-$00FF are still the registers.
  unit->apu.directPage = 0x100;
  WriteMemory(*unit, 0x99, 0x00F5);
  EXPECT_EQ(unit->apu.outPorts[1], 0x99);
}

TEST(BootRomAreaTest, WritesLandInExtraRamAndReadsFollowControlBit7) {
  const uint16_t addresses[] = {0xFFC0, 0xFFC5, 0xFFFE, 0xFFFF};
  auto unit = MakeClearedUnit();
  for (uint16_t address : addresses) unit->apu.ram[address] = 0xEE;  // what fetches there see

  for (uint16_t address : addresses) {
    // The offset into the area indexes both extraRam and IplRom: $FFC5 gives 5 and the value 0x35,
    // $FFFF gives 63 and 0x6F.
    const int i = address - 0xFFC0;
    WriteMemory(*unit, static_cast<uint8_t>(0x30 + i), address);
    EXPECT_EQ(unit->apu.extraRam[i], 0x30 + i) << std::hex << address;
    EXPECT_EQ(unit->apu.ram[address], 0xEE) << std::hex << address << ": a write reached ram";
  }

  WriteMemory(*unit, 0x80, 0x00F1);
  for (uint16_t address : addresses) {
    EXPECT_EQ(ReadMemory(*unit, address), IplRom[address - 0xFFC0]) << "ROM shown, " << std::hex << address;
  }
  // Hiding the ROM uncovers the bytes written before it was shown, so switching it must leave
  // extraRam alone.
  WriteMemory(*unit, 0x00, 0x00F1);
  for (uint16_t address : addresses) {
    EXPECT_EQ(ReadMemory(*unit, address), 0x30 + (address - 0xFFC0)) << "ROM hidden, " << std::hex << address;
  }
  // The byte just below the area is plain RAM.
  WriteMemory(*unit, 0x12, 0xFFBF);
  EXPECT_EQ(unit->apu.ram[0xFFBF], 0x12);
  EXPECT_EQ(ReadMemory(*unit, 0xFFBF), 0x12);
}

// Bytes 62 and 63 sit at $FFFE and $FFFF, low byte first.
TEST(BootRomTest, EndsWithTheResetVectorToItsOwnStart) { EXPECT_EQ(IplRom[62] | (IplRom[63] << 8), 0xFFC0); }

}  // namespace
}  // namespace sorvel
