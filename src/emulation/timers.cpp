#include <cstdint>

#include "emulation/sound_unit.h"
#include "emulation/spc700_idle.h"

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

// Jumping the timers ahead while the program idles: the same counts, counters
// and prescaler as `steps` calls of AdvanceTimers, worked out at once.
namespace sorvel {
namespace {

// The first of the next calls that makes timer n's divider reach its target
// (a target lowered below the count fires on the very next one).
uint32_t CallsUntilFire(const ApuState& apu, int n) {
  const uint32_t count = apu.timerCount[n];
  const uint32_t target = apu.timerTarget[n];
  return count + 1 >= target ? 1 : target - count;
}

void StepTimerBy(ApuState& apu, int n, uint32_t steps) {
  if (!apu.timerEnabled[n] || steps == 0) return;
  const uint32_t first = CallsUntilFire(apu, n);
  if (steps < first) {
    apu.timerCount[n] = static_cast<uint16_t>(apu.timerCount[n] + steps);
    return;
  }
  const uint32_t target = apu.timerTarget[n];
  const uint32_t fires = 1 + (steps - first) / target;
  apu.timerCount[n] = static_cast<uint16_t>((steps - first) % target);
  apu.ram[0xFD + n] = static_cast<uint8_t>((apu.ram[0xFD + n] + fires) & 0x0F);
}

// The call of AdvanceTimers (1 = the next) that first steps timers 0 and 1.
uint32_t CallsUntilSlowStep(const ApuState& apu) { return apu.timerPrescaler >= 8 ? 1 : 8 - apu.timerPrescaler; }

}  // namespace

void AdvanceTimersBy(ApuState& apu, uint32_t steps) {
  if (steps == 0) return;
  StepTimerBy(apu, 2, steps);
  const uint32_t first = CallsUntilSlowStep(apu);
  uint32_t slowSteps = 0;
  if (steps < first) {
    apu.timerPrescaler += steps;
  } else {
    slowSteps = 1 + (steps - first) / 8;
    apu.timerPrescaler = (steps - first) % 8;
  }
  StepTimerBy(apu, 0, slowSteps);
  StepTimerBy(apu, 1, slowSteps);
}

uint32_t StepsUntilCounterTicks(const ApuState& apu, uint8_t mask) {
  uint32_t soonest = UINT32_MAX;
  if ((mask & 4) && apu.timerEnabled[2]) soonest = CallsUntilFire(apu, 2);
  for (int n = 0; n < 2; ++n) {
    if (!((mask >> n) & 1) || !apu.timerEnabled[n]) continue;
    const uint64_t call = CallsUntilSlowStep(apu) + 8ull * (CallsUntilFire(apu, n) - 1);
    if (call < soonest) soonest = static_cast<uint32_t>(call);
  }
  return soonest;
}

}  // namespace sorvel
