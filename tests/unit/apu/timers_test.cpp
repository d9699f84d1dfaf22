/*
 * Drives the sound unit's three timers step by step and checks their output counters and the
 * control register at $F1. The tests set targets at $FA-$FC and start timers through WriteMemory,
 * let time pass with Step, then compare the counters at $FD-$FF and the internal counts. Where a
 * counter must survive the check it is looked at directly in ram, because a read through the map
 * clears it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "emulation/memory_map.h"
#include "fresh_unit.h"

namespace sorvel {
namespace {

using test::MakeClearedUnit;

// Eight steps here are one count for timers 0 and 1 but eight for timer 2.
void Step(SoundUnit& unit, int steps) {
  for (int i = 0; i < steps; ++i) AdvanceTimers(unit.apu);
}

// Timer 2 runs at the full 64 kHz step rate, timers 0 and 1 at an eighth of
// it; each output counter advances once per target steps of its own rate and
// is four bits wide.
TEST(TimerTest, CountersAdvanceAtTheirRateAndTarget) {
  // The expected counter is the steps divided by the timer's rate and by the target, rounded down,
  // modulo 16: timer 1 at target 255 needs 255 * 8 = 2040 steps for its first count, and timer 2
  // at target 1 is back at 0 after 16.
  struct Case {
    int timer;
    uint8_t target;  // 0 means 256
    int steps;
    uint8_t counter;
  };
  // clang-format off
  const Case cases[] = {
      {0, 1, 7, 0},     {0, 1, 8, 1},       {0, 1, 16, 2},   {1, 1, 8, 1},   {1, 2, 15, 0},
      {1, 2, 16, 1},    {2, 1, 1, 1},       {2, 1, 15, 15},  {2, 1, 16, 0},  {2, 1, 17, 1},
      {2, 3, 8, 2},     {2, 3, 9, 3},       {2, 0, 255, 0},  {2, 0, 256, 1}, {0, 0, 2047, 0},
      {0, 0, 2048, 1},  {1, 255, 2040, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto unit = MakeClearedUnit();
    WriteMemory(*unit, c.target, 0xFA + c.timer);
    WriteMemory(*unit, static_cast<uint8_t>(1 << c.timer), 0xF1);
    Step(*unit, c.steps);
    EXPECT_EQ(unit->apu.ram[0xFD + c.timer], c.counter)
        << "timer " << c.timer << " target " << int(c.target) << " after " << c.steps << " steps";
    for (int other = 0; other < 3; ++other) {
      if (other == c.timer) continue;
      EXPECT_EQ(unit->apu.ram[0xFD + other], 0) << "stopped timer " << other << " counted";
    }
  }
}

TEST(TimerTest, LoweringTheTargetBelowTheCountFiresOnTheNextStep) {
  auto unit = MakeClearedUnit();
  WriteMemory(*unit, 10, 0xFC);
  WriteMemory(*unit, 0x04, 0xF1);
  Step(*unit, 5);
  ASSERT_EQ(unit->apu.ram[0xFF], 0);
  // The count stands at 5, already past the new target. The timer must compare with at or above,
  // not equal, or the count would run on past 3 without firing.
  WriteMemory(*unit, 3, 0xFC);
  Step(*unit, 1);
  EXPECT_EQ(unit->apu.ram[0xFF], 1);
  EXPECT_EQ(unit->apu.timerCount[2], 0);
}

TEST(TimerTest, ReadingACounterClearsItWhileTheTimerRunsOn) {
  auto unit = MakeClearedUnit();
  WriteMemory(*unit, 1, 0xFC);
  WriteMemory(*unit, 0x04, 0xF1);
  Step(*unit, 3);
  EXPECT_EQ(ReadMemory(*unit, 0xFF), 3);
  EXPECT_EQ(ReadMemory(*unit, 0xFF), 0);
  Step(*unit, 2);
  EXPECT_EQ(ReadDirectPage(*unit, 0xFF), 2);
}

// Only a timer going from stopped to running restarts (count and counter 0,
// target reloaded from its register byte); a write that keeps it running or
// stops it leaves both alone.
TEST(ControlRegisterTest, TimerRestartRules) {
  struct Case {
    const char* name;
    std::vector<uint8_t> writes;  // control bytes written after timer 0 ran a while
    bool enabled;
    bool restarted;
  };
  const Case cases[] = {
      {"enable again keeps the count", {0x01}, true, false},
      {"enable with others keeps the count", {0x07}, true, false},
      {"stop keeps the count", {0x00}, false, false},
      {"stop then start restarts", {0x00, 0x01}, true, true},
  };
  for (const Case& c : cases) {
    auto unit = MakeClearedUnit();
    WriteMemory(*unit, 2, 0xFA);
    WriteMemory(*unit, 0x01, 0xF1);
    Step(*unit, 24);  // three 8 kHz steps at target 2: counter 1, divider 1
    // Both are nonzero here, so a restart that sets them to 0 can be told from a write that keeps
    // them.
    ASSERT_EQ(unit->apu.ram[0xFD], 1) << c.name;
    ASSERT_EQ(unit->apu.timerCount[0], 1) << c.name;
    // No steps are run between the writes, so a change can come from the control register alone.
    for (uint8_t control : c.writes) WriteMemory(*unit, control, 0xF1);
    EXPECT_EQ(unit->apu.timerEnabled[0], c.enabled) << c.name;
    EXPECT_EQ(unit->apu.timerCount[0], c.restarted ? 0 : 1) << c.name;
    EXPECT_EQ(unit->apu.ram[0xFD], c.restarted ? 0 : 1) << c.name;
  }
}

TEST(ControlRegisterTest, StartingAStoppedTimerRestartsItFromItsTargetByte) {
  auto unit = MakeClearedUnit();
  WriteMemory(*unit, 1, 0xFC);
  WriteMemory(*unit, 0x04, 0xF1);
  Step(*unit, 5);
  WriteMemory(*unit, 0x00, 0xF1);
  // Written past the map, since a write to $FC through it would set timerTarget at once and hide
  // whether the start reloads it.
  unit->apu.ram[0xFC] = 0;  // the target byte now says 256
  // At target 1 the count drops to 0 on every step, so a leftover is planted for the restart to
  // clear.
  unit->apu.timerCount[2] = 7;
  WriteMemory(*unit, 0x04, 0xF1);
  EXPECT_TRUE(unit->apu.timerEnabled[2]);
  EXPECT_EQ(unit->apu.timerCount[2], 0);
  EXPECT_EQ(unit->apu.ram[0xFF], 0);
  EXPECT_EQ(unit->apu.timerTarget[2], 256);
}

TEST(ControlRegisterTest, StoppedTimersDoNotCount) {
  auto unit = MakeClearedUnit();
  WriteMemory(*unit, 1, 0xFA);
  WriteMemory(*unit, 1, 0xFB);
  WriteMemory(*unit, 1, 0xFC);
  Step(*unit, 64);
  EXPECT_EQ(unit->apu.ram[0xFD] | unit->apu.ram[0xFE] | unit->apu.ram[0xFF], 0);
}

TEST(ControlRegisterTest, Bits4And5ClearInPortPairsOnly) {
  struct Case {
    uint8_t control;
    bool clearsPorts01;
    bool clearsPorts23;
  };
  const Case cases[] = {{0x00, false, false}, {0x10, true, false}, {0x20, false, true}, {0x30, true, true}};
  for (const Case& c : cases) {
    auto unit = MakeClearedUnit();
    for (int n = 0; n < 4; ++n) {
      unit->apu.ram[0xF4 + n] = static_cast<uint8_t>(0x11 * (n + 1));
      unit->apu.outPorts[n] = static_cast<uint8_t>(0xA0 + n);
    }
    WriteMemory(*unit, c.control, 0xF1);
    for (int n = 0; n < 4; ++n) {
      // Bit 4 covers ports 0 and 1, bit 5 ports 2 and 3: control 0x20 leaves 0x11 and 0x22 and
      // turns 0x33 and 0x44 into 0.
      const bool cleared = n < 2 ? c.clearsPorts01 : c.clearsPorts23;
      EXPECT_EQ(unit->apu.ram[0xF4 + n], cleared ? 0 : 0x11 * (n + 1))
          << "control $" << std::hex << int(c.control) << " in-port " << n;
      EXPECT_EQ(unit->apu.outPorts[n], 0xA0 + n) << "control $" << std::hex << int(c.control) << " out-port " << n;
    }
  }
}

TEST(ControlRegisterTest, Bit7ShowsTheBootRomAndTheByteIsKept) {
  struct Case {
    uint8_t control;
    uint8_t romVisible;
  };
  // Bit 6 is set in two of the cases to show that it has no say in whether the ROM is visible.
  for (const Case& c : {Case{0x80, 1}, Case{0x00, 0}, Case{0xC0, 1}, Case{0x40, 0}}) {
    auto unit = MakeClearedUnit();
    unit->apu.extraRam[0] = 0x5A;
    WriteMemory(*unit, c.control, 0xF1);
    EXPECT_EQ(unit->apu.romVisible, c.romVisible) << "control $" << std::hex << int(c.control);
    EXPECT_EQ(unit->apu.ram[0xF1], c.control);
    EXPECT_EQ(ReadMemory(*unit, 0xFFC0), c.romVisible ? IplRom[0] : 0x5A);
  }
}

}  // namespace
}  // namespace sorvel
