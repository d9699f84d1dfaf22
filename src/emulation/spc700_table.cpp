// The SPC700's dispatch: the opcode map built on the plain memory paths, and
// the loop that runs it one instruction at a time (batches: spc700_batch.cpp).
#include <iterator>

#include "spc700_algorithms.h"
#include "emulation/spc700_execute.h"
#include "spc700_memory.h"

namespace sorvel {

namespace spc700::plain {
using Unit = SoundUnit;
using Core = ApuState;
inline ApuState& CoreOf(SoundUnit& unit) { return unit.apu; }
#define SORVEL_SPC700_HANDLER inline
#include "spc700_patterns.inc"
#include "spc700_opcode_map.inc"
#undef SORVEL_SPC700_HANDLER
}  // namespace spc700::plain

namespace {
using spc700::plain::kInstructions;
}  // namespace

void ExecuteInstruction(SoundUnit& unit) {
  ApuState& apu = unit.apu;
  apu.pc = kInstructions[apu.ram[apu.pc]](unit, apu.pc);
}

uint16_t ExecuteInstructionAt(SoundUnit& unit, uint16_t pc) { return kInstructions[unit.apu.ram[pc]](unit, pc); }

// Every pass leaves the unit as the pass before found it, so running on from
// loop.phase to phase (round the end of the pass) reaches the state there. A
// fresh start at the head would not: the middle of a pass may hold a scratch
// byte or a stack slot that the pass reads before it writes it.
void EnterIdlePass(SoundUnit& unit, const IdleLoop& loop, int phase) {
  ApuState& apu = unit.apu;
  const int ahead = (phase - loop.phase + loop.passLength) % loop.passLength;
  uint16_t pc = apu.pc;
  for (int i = 0; i < ahead; ++i) pc = kInstructions[apu.ram[pc]](unit, pc);
  apu.pc = pc;
}

}  // namespace sorvel
