#include "emulation/sound_unit.h"
#include "emulation/spc700_execute.h"

namespace sorvel {

// The processor runs a fixed 32 instructions per timer step; there is no cycle
// counting, so "speed" scales the program and its timers together (tempo, not pitch).
void RunChunk(SoundUnit& unit, void* destination, int samples, int speed) {
  for (int step = 0; step < speed; ++step) {
    ExecuteInstructions(unit, 32);
    AdvanceTimers(unit.apu);
  }
  MixSamples(unit, destination, samples);
}

}  // namespace sorvel
