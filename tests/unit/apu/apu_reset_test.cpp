/*
 * Checks how a sound unit reaches a known state, either by ResetApu (power-on values) or by
 * RestoreApu (copying unit->snapshot into unit->apu). Reset tests start from a unit filled with
 * wrong values, so a field that reset forgets shows up. Restore tests start from a unit already
 * reset, adjust single snapshot bytes, then restore and look at the live state. That order
 * matters, because a restore treats a timer that was off differently from one already running.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "emulation/memory_map.h"
#include "fresh_unit.h"
#include "support/processor_registers.h"

namespace sorvel {
namespace {

using test::MakeClearedUnit;
using test::RegistersDifference;

// A unit whose every field holds something a reset must overwrite.
std::unique_ptr<SoundUnit> MakeDirtyUnit() {
  auto unit = std::make_unique<SoundUnit>();
  ApuState& apu = unit->apu;
  std::memset(apu.ram, 0x5A, sizeof apu.ram);
  std::memset(apu.dsp, 0x5A, sizeof apu.dsp);
  std::memset(apu.extraRam, 0x5A, sizeof apu.extraRam);
  std::memset(apu.outPorts, 0x5A, sizeof apu.outPorts);
  apu.keyedVoices = 0xFF;
  apu.romVisible = 0;
  apu.directPage = 0x100;
  apu.pc = 0x1234;
  apu.a = apu.x = apu.y = 0x5A;
  apu.sp = 0x10;
  apu.psw = 0xFF;
  apu.carry = apu.overflow = 1;
  // The zero flag is kept inverted: zeroSign == 0 means Z is set. Zero is therefore the wrong
  // value here, since a reset must leave Z clear.
  apu.zeroSign = 0;
  for (int n = 0; n < 3; ++n) {
    apu.timerEnabled[n] = true;
    apu.timerCount[n] = 9;
    apu.timerTarget[n] = 12;
  }
  return unit;
}

TEST(ResetApuTest, PutsTheUnitInItsPowerOnState) {
  auto unit = MakeDirtyUnit();
  ResetApu(*unit);
  const ApuState& apu = unit->apu;

  EXPECT_EQ(RegistersDifference(apu, {.pc = 0xFFC0, .sp = 0xFF}), "");
  EXPECT_EQ(apu.carry, 0);
  EXPECT_EQ(apu.overflow, 0);
  EXPECT_NE(apu.zeroSign, 0) << "Z must be clear";
  EXPECT_EQ(apu.zeroSign & 0x80, 0) << "N must be clear";
  EXPECT_EQ(apu.directPage, 0);
  EXPECT_EQ(apu.romVisible, 1);

  for (uint32_t a = 0; a < kBootRomBase; ++a) {
    // $F1 is the control register. Its bit 7 shows the boot ROM, so 0x80 agrees with romVisible
    // being 1 and all timers being off.
    const uint8_t expected = a == 0xF1 ? 0x80 : 0xFF;
    // ASSERT stops at the first wrong byte; EXPECT could report one failure for nearly all of the
    // 64 KB.
    ASSERT_EQ(apu.ram[a], expected) << "ram[$" << std::hex << a << "]";
  }
  EXPECT_EQ(std::memcmp(apu.ram + kBootRomBase, IplRom, 64), 0) << "boot ROM not in ram at $FFC0";
  EXPECT_EQ(std::memcmp(apu.extraRam, IplRom, 64), 0) << "boot ROM not in extraRam";
  for (int n = 0; n < 4; ++n) EXPECT_EQ(apu.outPorts[n], 0) << "out-port " << n;
  for (int n = 0; n < 3; ++n) {
    EXPECT_FALSE(apu.timerEnabled[n]) << "timer " << n;
    EXPECT_EQ(apu.timerCount[n], 0) << "timer " << n;
    EXPECT_EQ(apu.timerTarget[n], 0) << "timer " << n;
  }

  // The DSP comes up with every register 0 except ENDX all set and FLG muted
  // with echo writes off.
  for (int r = 0; r < 128; ++r) {
    // FLG 0x60 is the mute bit 0x40 plus the echo-write-disable bit 0x20.
    const uint8_t expected = r == 0x7C ? 0xFF : r == 0x6C ? 0x60 : 0x00;
    EXPECT_EQ(apu.dsp[r], expected) << "DSP register $" << std::hex << r;
  }
  EXPECT_EQ(apu.keyedVoices, 0);
}

TEST(ResetApuTest, AbsoluteReadsOfTheBootAreaShowTheRom) {
  auto unit = MakeDirtyUnit();
  ResetApu(*unit);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(ReadMemory(*unit, 0xFFC0 + i), IplRom[i]) << i;
}

// The boot program clears $01-$EF, sets the stack to $EF and signals $AA, $BB
// on ports 0 and 1, then waits for the S-CPU's $CC. This runs the ROM on the
// processor, so it needs a processor that executes instructions.
TEST(ResetApuTest, BootProgramSignalsReadyOnPorts0And1) {
  // One two-byte instruction serves as a probe: it must move pc from 0x200 to 0x202 and load 0x12
  // into A, otherwise the test is skipped rather than failed.
  auto probe = MakeClearedUnit();
  const uint8_t movAImmediate[] = {0xE8, 0x12};  // MOV A,#$12
  std::memcpy(probe->apu.ram + 0x200, movAImmediate, sizeof movAImmediate);
  probe->apu.pc = 0x200;
  ExecuteInstruction(*probe);
  if (probe->apu.pc != 0x202 || probe->apu.a != 0x12) GTEST_SKIP() << "the processor does not execute yet";

  auto unit = MakeDirtyUnit();
  ResetApu(*unit);
  // The clear covers 239 bytes, so 2000 steps allow about eight instructions per byte. Steps left
  // over just spin in the wait loop.
  for (int i = 0; i < 2000; ++i) ExecuteInstruction(*unit);
  EXPECT_EQ(unit->apu.outPorts[0], 0xAA);
  EXPECT_EQ(unit->apu.outPorts[1], 0xBB);
  EXPECT_EQ(unit->apu.sp, 0xEF);
  // Reset filled this range with 0xFF, so zeros here can only come from the boot program.
  for (int a = 0x01; a <= 0xEF; ++a) ASSERT_EQ(unit->apu.ram[a], 0) << "ram[$" << std::hex << a << "]";
  // The wait is a short compare-and-branch loop, and the step count may end on either instruction,
  // so a range is checked.
  EXPECT_GE(unit->apu.pc, 0xFFCF) << "not waiting for the S-CPU";
  EXPECT_LE(unit->apu.pc, 0xFFD3) << "not waiting for the S-CPU";
}

// A reset unit with a snapshot ready to restore.
std::unique_ptr<SoundUnit> MakeUnitWithSnapshot() {
  auto unit = std::make_unique<SoundUnit>();
  ResetApu(*unit);
  ApuSnapshot& image = unit->snapshot;
  // Neighbouring bytes differ, so a copy shifted by a few bytes is noticed. The pattern repeats
  // every 256 bytes: $F4 and $1F4 both hold 0xAF.
  for (uint32_t a = 0; a < kRamSize; ++a) image.ram[a] = static_cast<uint8_t>(a * 7 + 3);
  // The pattern would put 0x9A here, which turns on timer 1 and the ROM. Starting that timer
  // clears its counter at $FE, and the whole-RAM comparison in CopiesTheSnapshotIntoTheLiveState
  // would fail.
  image.ram[0xF1] = 0x00;
  for (int r = 0; r < 128; ++r) image.dsp[r] = 0;
  image.dsp[0x5D] = 0x12;  // DIR
  image.dsp[0x6C] = 0x20;  // FLG
  for (int i = 0; i < 64; ++i) image.extraRam[i] = static_cast<uint8_t>(0xC0 + i);
  image.pc = 0x0432;
  image.a = 0x11;
  image.x = 0x22;
  image.y = 0x33;
  image.sp = 0xCD;
  image.psw = 0x00;
  return unit;
}

TEST(RestoreApuTest, CopiesTheSnapshotIntoTheLiveState) {
  auto unit = MakeUnitWithSnapshot();
  RestoreApu(*unit);
  const ApuState& apu = unit->apu;
  const ApuSnapshot& image = unit->snapshot;
  EXPECT_EQ(RegistersDifference(apu, {.pc = 0x0432, .a = 0x11, .x = 0x22, .y = 0x33, .psw = 0x00, .sp = 0xCD}), "");
  EXPECT_EQ(std::memcmp(apu.ram, image.ram, sizeof apu.ram), 0);
  EXPECT_EQ(std::memcmp(apu.extraRam, image.extraRam, sizeof apu.extraRam), 0);
  EXPECT_EQ(apu.dsp[0x5D], 0x12);
  // The out-ports have no field of their own in the snapshot; they take the bytes at $F4-$F7.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(apu.outPorts[n], image.ram[0xF4 + n]) << "out-port " << n;
  for (int n = 0; n < 3; ++n) {
    const uint8_t target = image.ram[0xFA + n];
    // The pattern gives targets 217, 224 and 231, so the 256 case is not reached here;
    // ZeroTimerTargetBytesMean256 covers it.
    EXPECT_EQ(apu.timerTarget[n], target == 0 ? 256 : target) << "timer " << n;
  }
  EXPECT_EQ(apu.timerPrescaler, 0u);
}

TEST(RestoreApuTest, StatusWordSelectsThePageAndTheLiveFlags) {
  struct Case {
    uint8_t psw;
    uint16_t directPage;
    uint8_t carry;
    bool zero;
  };
  // Bit 0x20 selects page $100, 0x02 is Z and 0x01 is C. 0xDF sets N and Z together, which the
  // single zeroSign value cannot express, and the expected result is nonzero, so Z reads as clear.
  const Case cases[] = {
      {0x00, 0x000, 0, false}, {0x20, 0x100, 0, false}, {0x23, 0x100, 1, true}, {0xDF, 0x000, 1, false}};
  for (const Case& c : cases) {
    auto unit = MakeUnitWithSnapshot();
    unit->snapshot.psw = c.psw;
    RestoreApu(*unit);
    EXPECT_EQ(unit->apu.psw, c.psw);
    EXPECT_EQ(unit->apu.directPage, c.directPage) << "psw $" << std::hex << int(c.psw);
    EXPECT_EQ(unit->apu.carry, c.carry) << "psw $" << std::hex << int(c.psw);
    EXPECT_EQ(unit->apu.zeroSign == 0, c.zero) << "psw $" << std::hex << int(c.psw);
  }
}

TEST(RestoreApuTest, ZeroTimerTargetBytesMean256) {
  auto unit = MakeUnitWithSnapshot();
  unit->snapshot.ram[0xFA] = 0;
  unit->snapshot.ram[0xFB] = 1;
  unit->snapshot.ram[0xFC] = 0;
  RestoreApu(*unit);
  EXPECT_EQ(unit->apu.timerTarget[0], 256);
  EXPECT_EQ(unit->apu.timerTarget[1], 1);
  EXPECT_EQ(unit->apu.timerTarget[2], 256);
}

TEST(RestoreApuTest, AfterAResetControl87StartsAllTimersFromZeroWithTheRomShown) {
  auto unit = MakeUnitWithSnapshot();
  // Bits 0-2 enable the three timers and bit 7 shows the ROM. The reset left the timers off, so
  // each one goes from off to on, which clears its divider count and the counter bytes set below.
  unit->snapshot.ram[0xF1] = 0x87;
  unit->snapshot.ram[0xFD] = 5;
  unit->snapshot.ram[0xFE] = 6;
  unit->snapshot.ram[0xFF] = 7;
  RestoreApu(*unit);
  for (int n = 0; n < 3; ++n) {
    EXPECT_TRUE(unit->apu.timerEnabled[n]) << "timer " << n;
    EXPECT_EQ(unit->apu.timerCount[n], 0) << "timer " << n;
    EXPECT_EQ(unit->apu.ram[0xFD + n], 0) << "counter " << n;
  }
  EXPECT_EQ(unit->apu.romVisible, 1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(ReadMemory(*unit, 0xFFC0 + i), IplRom[i]) << i;
}

TEST(RestoreApuTest, ControlBit7ClearShowsTheSnapshotsExtraRam) {
  auto unit = MakeUnitWithSnapshot();
  unit->snapshot.ram[0xF1] = 0x00;
  RestoreApu(*unit);
  EXPECT_EQ(unit->apu.romVisible, 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(ReadMemory(*unit, 0xFFC0 + i), 0xC0 + i) << i;
  // What the processor would fetch there is the image's RAM, not either of those.
  EXPECT_EQ(unit->apu.ram[0xFFC5], unit->snapshot.ram[0xFFC5]);
}

// The port-clear bits act when a program writes the control register; a
// restore replays only the timer enables and the ROM's visibility, so the
// image's in-port bytes (where a driver finds its song number) survive.
TEST(RestoreApuTest, PortClearBitsOfTheImageKeepItsInPorts) {
  struct Case {
    uint8_t control;
    bool timer0;
    uint8_t romVisible;
  };
  // 0x10 is the clear bit for in-ports 0 and 1, and 0x20 the one for 2 and 3. The last two cases
  // set both, along with timer 0 (0x01) or the ROM bit (0x80), to show that those still take
  // effect.
  for (const Case& c : {Case{0x10, false, 0}, Case{0x20, false, 0}, Case{0x31, true, 0}, Case{0xB0, false, 1}}) {
    auto unit = MakeUnitWithSnapshot();
    unit->snapshot.ram[0xF1] = c.control;
    for (int n = 0; n < 4; ++n) unit->snapshot.ram[0xF4 + n] = static_cast<uint8_t>(0x41 + n);
    RestoreApu(*unit);
    const ApuState& apu = unit->apu;
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(apu.ram[0xF4 + n], 0x41 + n) << "in-port " << n << ", control $" << std::hex << int(c.control);
      EXPECT_EQ(apu.outPorts[n], 0x41 + n) << "out-port " << n << ", control $" << std::hex << int(c.control);
    }
    EXPECT_EQ(apu.ram[0xF1], c.control) << "the control byte reads back as the image holds it";
    EXPECT_EQ(apu.timerEnabled[0], c.timer0) << "control $" << std::hex << int(c.control);
    EXPECT_EQ(apu.romVisible, c.romVisible) << "control $" << std::hex << int(c.control);
  }
}

// Stopping a song restores it without a reset: timers that were running keep
// their divider counts and take the snapshot's counter bytes.
TEST(RestoreApuTest, RestoreWhileTimersRunKeepsTheirCounts) {
  auto unit = MakeUnitWithSnapshot();
  unit->snapshot.ram[0xF1] = 0x04;
  // A target of 100 keeps the 30 ticks below from reaching it, so the count does not wrap and the
  // counter byte is not stepped.
  unit->snapshot.ram[0xFC] = 100;
  unit->snapshot.ram[0xFF] = 0x09;
  RestoreApu(*unit);
  for (int i = 0; i < 30; ++i) AdvanceTimers(unit->apu);
  ASSERT_EQ(unit->apu.timerCount[2], 30);
  // Timer 2 is already on, so this restore is no off-to-on change and leaves the count at 30. The
  // first restore did start the timer and cleared $FF, so the 0x09 checked below comes from this
  // second copy.
  RestoreApu(*unit);
  EXPECT_EQ(unit->apu.timerCount[2], 30);
  EXPECT_EQ(unit->apu.ram[0xFF], 0x09);
  EXPECT_TRUE(unit->apu.timerEnabled[2]);
}

}  // namespace
}  // namespace sorvel
