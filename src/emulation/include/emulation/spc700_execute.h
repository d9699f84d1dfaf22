// Running the SPC700 several instructions at a time. ExecuteInstruction
// (sound_unit.h) runs one; these run a batch with the same result as as many
// single calls, faster: pc, the registers and the flags stay in locals between
// instructions (spc700_batch.cpp), and the passes of an idle loop
// (spc700_idle.h) that would change nothing are skipped. The ApuState's
// registers are stale while a batch runs and correct again when it returns.
#pragma once

#include "emulation/sound_unit.h"
#include "emulation/spc700_idle.h"

namespace sorvel {

void ExecuteInstructions(SoundUnit& unit, int count);

// Runs the instruction at pc on the unit's registers and returns the address
// of the next one (apu.pc is left as it was).
uint16_t ExecuteInstructionAt(SoundUnit& unit, uint16_t pc);

// As above, with a detector that the caller keeps across the batches of a
// chunk. Returns true when the batch ends inside an idle loop, which loop then
// describes (the unit's state is exact all the same): until a timer step ticks
// one of loop.counters, further batches would only go round the loop.
bool ExecuteInstructions(SoundUnit& unit, int count, IdleLoop& loop);

// Up to `steps` timer steps, each of instructionsPerStep instructions and
// then AdvanceTimers, as as many calls of the above and AdvanceTimers would
// run them; it stops after the step that leaves the unit in an idle loop
// (loop.active) whose counters are all 0. Returns the steps run.
int RunTimerSteps(SoundUnit& unit, int steps, int instructionsPerStep, IdleLoop& loop);

}  // namespace sorvel
