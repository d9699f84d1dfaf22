#include "emulation/sound_unit.h"

namespace sorvel {

// The processor runs a fixed 32 instructions per timer step; there is no cycle
// counting, so "speed" scales the program and its timers together (tempo, not pitch).
void RunChunk(SoundUnit& unit, void* destination, int samples, int speed) {
  for (int step = 0; step < speed; ++step) {
    for (int i = 0; i < 32; ++i) ExecuteInstruction(unit);
    AdvanceTimers(unit.apu);
  }
  MixSamples(unit, destination, samples);
}

}  // namespace sorvel
