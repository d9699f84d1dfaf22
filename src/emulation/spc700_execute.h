// Running the SPC700 several instructions at a time. ExecuteInstruction
// (sound_unit.h) runs one; this runs a batch with the same result as as many
// single calls, faster, because pc stays out of memory between instructions.
// apu.pc is stale while the batch runs and correct again when it returns.
#pragma once

#include "emulation/sound_unit.h"

namespace sorvel {

void ExecuteInstructions(SoundUnit& unit, int count);

}  // namespace sorvel
