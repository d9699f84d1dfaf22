// The SPC700's dispatch: the opcode map built on the plain memory paths, and
// the loops that run it one instruction or a batch at a time.
#include <algorithm>
#include <iterator>

#include "spc700_algorithms.h"
#include "emulation/spc700_execute.h"
#include "spc700_memory.h"

namespace sorvel {

namespace spc700::plain {
#include "spc700_patterns.inc"
#include "spc700_opcode_map.inc"
}  // namespace spc700::plain

namespace {
using spc700::plain::kInstructions;
}  // namespace

void ExecuteInstruction(SoundUnit& unit) {
  ApuState& apu = unit.apu;
  apu.pc = kInstructions[apu.ram[apu.pc]](unit, apu.pc);
}

void EnterIdlePass(SoundUnit& unit, const IdleLoop& loop, int phase) {
  ApuState& apu = unit.apu;
  loop.registers.RestoreTo(apu);
  uint16_t pc = loop.head;
  for (int i = 0; i < phase; ++i) pc = kInstructions[apu.ram[pc]](unit, pc);
  apu.pc = pc;
}

void ExecuteInstructions(SoundUnit& unit, int count) {
  IdleLoop loop;
  ExecuteInstructions(unit, count, loop);
}

// Batches run with pc in a register. A loop can only be idle where control
// comes back to an address it has been at, so only transfers to a lower or the
// same address are looked at: such a target is remembered with the registers
// there, and when control comes back to it with the same registers one pass is
// run watched. A loop that does real work fails that try and is then tried
// again only after a growing number of batches.
namespace {
constexpr uint32_t kMaxBackoff = 64;
}  // namespace

bool ExecuteInstructions(SoundUnit& unit, int count, IdleLoop& loop) {
  ApuState& apu = unit.apu;
  loop.active = false;
  bool mayTry = loop.batches++ >= loop.retryAt;
  bool candidateSeen = false;
  uint16_t pc = apu.pc;
  int i = 0;
  while (i < count) {
    const uint16_t next = kInstructions[apu.ram[pc]](unit, pc);
    ++i;
    const bool backward = next <= pc;
    pc = next;
    if (!backward || !mayTry) [[likely]] continue;
    if (!loop.haveCandidate || (pc != loop.candidate && !candidateSeen)) {
      loop.haveCandidate = true;
      loop.candidate = pc;
      loop.atCandidate = LoopRegisters::Of(apu);
      candidateSeen = true;
      continue;
    }
    if (pc != loop.candidate) continue;
    candidateSeen = true;
    const LoopRegisters now = LoopRegisters::Of(apu);
    if (!(now == loop.atCandidate)) {
      loop.atCandidate = now;
      continue;
    }
    apu.pc = pc;
    int ran = 0;
    uint8_t counters = 0;
    const PassResult result = RunWatchedPass(unit, count - i, ran, counters);
    i += ran;
    pc = apu.pc;
    // A pass that changed something, or did not come back within the batch
    // (a loop too long to skip in batches of this size), is tried again later.
    if (result != PassResult::kIdle) {
      loop.backoff = loop.failedHead == loop.candidate && loop.backoff != 0
                         ? std::min(loop.backoff * 2, kMaxBackoff)
                         : 1;
      loop.failedHead = loop.candidate;
      loop.retryAt = loop.batches + loop.backoff;
      mayTry = false;
      continue;
    }
    // Idle: every further pass is this one again. Skip the whole passes the
    // batch has room for and run the part of one that is left.
    loop.backoff = 0;
    const int phase = (count - i) % ran;
    loop.active = true;
    loop.head = pc;
    loop.registers = now;
    loop.passLength = ran;
    loop.phase = phase;
    loop.counters = counters;
    for (int k = 0; k < phase; ++k) pc = kInstructions[apu.ram[pc]](unit, pc);
    break;
  }
  apu.pc = pc;
  return loop.active;
}

}  // namespace sorvel
