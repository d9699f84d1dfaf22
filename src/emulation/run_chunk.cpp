#include <algorithm>
#include <cstdint>

#include "emulation/sound_unit.h"
#include "emulation/spc700_execute.h"
#include "emulation/spc700_idle.h"

namespace sorvel {

namespace {

constexpr int kInstructionsPerTimerStep = 32;

}  // namespace

// The processor runs a fixed 32 instructions per timer step; there is no cycle
// counting, so "speed" scales the program and its timers together (tempo, not pitch).
//
// While the program idles (spc700_idle.h), its batches only go round the loop
// until a timer step ticks a counter the loop reads: those batches are skipped
// and the timers jump straight to that step. The unit is put back at the exact
// point of the pass where the last skipped batch would have left it before that
// step, and at the end of the chunk; in-ports and DSP registers can change only
// between chunks, so each chunk looks for its idle loop afresh.
void RunChunk(SoundUnit& unit, void* destination, int samples, int speed) {
  ApuState& apu = unit.apu;
  IdleLoop loop;
  int step = 0;
  while (step < speed) {
    if (!loop.active) {
      step += RunTimerSteps(unit, speed - step, kInstructionsPerTimerStep, loop);
      continue;
    }
    const uint32_t left = static_cast<uint32_t>(speed - step);
    const uint32_t untilTick = StepsUntilCounterTicks(apu, loop.counters);
    const uint32_t skipped = std::min(left, untilTick);
    const int phase = static_cast<int>((loop.phase + uint64_t{kInstructionsPerTimerStep} * skipped) %
                                       static_cast<uint64_t>(loop.passLength));
    AdvanceTimersBy(apu, skipped - 1);
    EnterIdlePass(unit, loop, phase);
    loop.phase = phase;
    AdvanceTimers(apu);
    step += static_cast<int>(skipped);
    if (skipped == untilTick) loop.active = false;
  }
  MixSamples(unit, destination, samples);
}

}  // namespace sorvel
