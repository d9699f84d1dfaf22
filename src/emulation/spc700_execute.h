// Running the SPC700 several instructions at a time. ExecuteInstruction
// (sound_unit.h) runs one; this runs a batch with the same result as as many
// single calls, faster, because pc stays out of memory between instructions.
// apu.pc is stale while the batch runs and correct again when it returns.
#pragma once

#include "emulation/sound_unit.h"

namespace sorvel {

// Returns kNotIdle, or, when an idle polling loop took the whole batch from its
// first instruction on, the address of the byte it polls: while that byte stays
// 0, another batch of the same length would change nothing at all, so a caller
// may skip it (only the timers step in between, and they are what sets the byte).
inline constexpr int32_t kNotIdle = -1;
int32_t ExecuteInstructions(SoundUnit& unit, int count);

}  // namespace sorvel
