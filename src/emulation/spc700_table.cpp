// Placeholder processor: every opcode is a one-byte no-op until the instruction table lands.
#include "emulation/sound_unit.h"

namespace sorvel {

void ExecuteInstruction(SoundUnit& unit) { ++unit.apu.pc; }

}  // namespace sorvel
