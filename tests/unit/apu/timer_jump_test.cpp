// Jumping the timers ahead while the program idles: the same state as stepping
// them one at a time, and the right count of steps until a counter ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "emulation/spc700_idle.h"
#include "fresh_unit.h"

namespace sorvel::test {
namespace {

// A complete starting state for the timers. Targets are 16 bits wide so that 256 can be given as
// itself; counter holds the four-bit outputs kept at $FD to $FF.
struct TimerSetup {
  const char* name;
  bool enabled[3];
  uint16_t target[3];
  uint16_t count[3];
  uint8_t counter[3];
  uint32_t prescaler;
};

// In the second setup timer 2 stands at 100 of 256 with its counter at 15, so 156 steps complete
// the period and wrap the counter to 0.
const TimerSetup kSetups[] = {
    {"all three from rest", {true, true, true}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}, 0},
    {"mid-count, counters about to wrap", {true, true, true}, {40, 7, 256}, {39, 3, 100}, {15, 14, 15}, 7},
    {"targets lowered below the counts", {true, true, true}, {5, 1, 2}, {9, 200, 255}, {3, 0, 9}, 3},
    {"timer 1 stopped", {true, false, true}, {80, 10, 16}, {12, 4, 15}, {0, 5, 0}, 5},
    {"all stopped", {false, false, false}, {1, 1, 1}, {0, 0, 0}, {1, 2, 3}, 2},
    {"prescaler past 8", {true, true, false}, {3, 3, 3}, {1, 2, 0}, {0, 0, 0}, 11},
};

// Sets the fields directly, because starting a timer through the control register would zero its
// count and counter and lose the mid-count states.
std::unique_ptr<SoundUnit> UnitWith(const TimerSetup& setup) {
  auto unit = MakeClearedUnit();
  ApuState& apu = unit->apu;
  for (int n = 0; n < 3; ++n) {
    apu.timerEnabled[n] = setup.enabled[n];
    apu.timerTarget[n] = setup.target[n];
    apu.timerCount[n] = setup.count[n];
    apu.ram[0xFD + n] = setup.counter[n];
  }
  apu.timerPrescaler = setup.prescaler;
  return unit;
}

void ExpectSameTimers(const ApuState& stepped, const ApuState& jumped) {
  EXPECT_EQ(stepped.timerPrescaler, jumped.timerPrescaler);
  EXPECT_TRUE(std::equal(std::begin(stepped.timerCount), std::end(stepped.timerCount), std::begin(jumped.timerCount)));
  // The end pointer is exclusive, so this compares the three counter bytes at $FD, $FE and $FF.
  EXPECT_TRUE(std::equal(stepped.ram + 0xFD, stepped.ram + 0x100, jumped.ram + 0xFD));
}

TEST(TimerJump, MatchesSteppingOneAtATime) {
  for (const TimerSetup& setup : kSetups) {
    // The step counts straddle 8, the divider of the slow timers, and 256, the largest target.
    // 2048 is 8 * 256, a slow timer's longest period, and 0 must change nothing.
    for (uint32_t steps : {0u, 1u, 7u, 8u, 9u, 63u, 255u, 256u, 257u, 2048u, 5001u}) {
      SCOPED_TRACE(std::string(setup.name) + ", " + std::to_string(steps) + " steps");
      auto stepped = UnitWith(setup);
      auto jumped = UnitWith(setup);
      for (uint32_t i = 0; i < steps; ++i) AdvanceTimers(stepped->apu);
      AdvanceTimersBy(jumped->apu, steps);
      ExpectSameTimers(stepped->apu, jumped->apu);
    }
  }
}

TEST(TimerJump, StepsUntilACounterTicks) {
  for (const TimerSetup& setup : kSetups) {
    // Bit n of the mask selects counter n. Mask 0 watches none, so the expected answer is
    // UINT32_MAX.
    for (uint8_t mask = 0; mask < 8; ++mask) {
      SCOPED_TRACE(std::string(setup.name) + ", counters " + std::to_string(mask));
      auto unit = UnitWith(setup);
      // Must be asked before the loop, which advances this same unit.
      const uint32_t expected = StepsUntilCounterTicks(unit->apu, mask);
      // Step until one of the masked counters changes (or give up: none runs).
      uint32_t steps = 0;
      bool ticked = false;
      // No running timer needs more than 2048 steps to tick, so reaching this bound means none of
      // the masked ones runs.
      while (!ticked && steps < 100000) {
        uint8_t before[3];
        std::copy(unit->apu.ram + 0xFD, unit->apu.ram + 0x100, before);
        AdvanceTimers(unit->apu);
        ++steps;
        // A tick always changes the byte, even at the wrap from 15 to 0, so comparing with the
        // previous value is enough.
        for (int n = 0; n < 3; ++n) ticked = ticked || (((mask >> n) & 1) && unit->apu.ram[0xFD + n] != before[n]);
      }
      EXPECT_EQ(expected, ticked ? steps : UINT32_MAX);
    }
  }
}

}  // namespace
}  // namespace sorvel::test
