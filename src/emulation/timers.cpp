#include "emulation/sound_unit.h"

namespace sorvel {

void WriteControlRegister(SoundUnit& unit, uint8_t value) {
  ApuState& apu = unit.apu;
  for (int n = 0; n < 3; ++n) {
    const bool enable = (value >> n) & 1;
    // Only a timer that goes from stopped to running restarts; a running one keeps its count.
    if (enable && !apu.timerEnabled[n]) {
      apu.timerCount[n] = 0;
      apu.ram[0xFD + n] = 0;
      apu.timerTarget[n] = TimerTargetFromByte(apu.ram[0xFA + n]);
    }
    apu.timerEnabled[n] = enable;
  }
  if (value & 0x10) apu.ram[0xF4] = apu.ram[0xF5] = 0;
  if (value & 0x20) apu.ram[0xF6] = apu.ram[0xF7] = 0;
  apu.romVisible = (value >> 7) & 1;
  apu.ram[0xF1] = value;
}

static inline void StepTimer(ApuState& apu, int n) {
  if (!apu.timerEnabled[n]) return;
  if (++apu.timerCount[n] >= apu.timerTarget[n]) {
    apu.ram[0xFD + n] = (apu.ram[0xFD + n] + 1) & 0x0F;  // the output counters are 4 bits wide
    apu.timerCount[n] = 0;
  }
}

// One step at the 64 kHz rate of timer 2; timers 0 and 1 run at an eighth of it.
void AdvanceTimers(ApuState& apu) {
  ++apu.timerPrescaler;
  StepTimer(apu, 2);
  if (apu.timerPrescaler >= 8) {
    apu.timerPrescaler = 0;
    StepTimer(apu, 0);
    StepTimer(apu, 1);
  }
}

}  // namespace sorvel
