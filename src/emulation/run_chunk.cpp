#include "emulation/sound_unit.h"
#include "emulation/spc700_execute.h"

namespace sorvel {

namespace {
constexpr int kInstructionsPerTimerStep = 32;
}

// The processor runs a fixed 32 instructions per timer step; there is no cycle
// counting, so "speed" scales the program and its timers together (tempo, not pitch).
void RunChunk(SoundUnit& unit, void* destination, int samples, int speed) {
  ApuState& apu = unit.apu;
  // While a song idles in a polling loop, whole batches change nothing until a
  // timer step sets the byte it waits on; only the timers need to run then.
  int32_t idleOn = kNotIdle;
  for (int step = 0; step < speed; ++step) {
    if (idleOn == kNotIdle || apu.ram[idleOn] != 0) idleOn = ExecuteInstructions(unit, kInstructionsPerTimerStep);
    AdvanceTimers(apu);
  }
  MixSamples(unit, destination, samples);
}

}  // namespace sorvel
