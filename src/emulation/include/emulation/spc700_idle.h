// Idle loops: a program that waits goes round a loop whose passes change
// nothing. A pass that comes back to the loop's head with every register and
// flag as they were, with every byte it stored to (RAM, the stack, the DSP
// address, the out-ports) holding its value from the head again, with no DSP
// write that had any effect and whose every read of a timer counter returned 0
// leaves the unit exactly as it found it; every further pass then reads the
// same bytes and does the same, until a timer step changes a counter the pass
// reads (or, between chunks, the S-CPU side changes an in-port or the voices
// change a DSP register). Those passes can be skipped without changing a
// single byte of the outcome.
//
// This covers a branch or jump to itself, BBC/MOV-BEQ polls of the timer
// counters, command loops that poll the in-ports and the timer, polls with
// work between them that rewrites RAM with the value it already holds, and
// waits that call subroutines, use scratch bytes or refresh DSP registers
// with the values they hold (KON 0, KOF 0, a volume) between the polls.
#pragma once

#include <cstdint>

#include "emulation/sound_unit.h"

namespace sorvel {

// The registers and flags a pass must come back to.
struct LoopRegisters {
  uint8_t a, x, y, sp, psw, carry, zeroSign, overflow;
  uint16_t directPage;
  static LoopRegisters Of(const ApuState& apu) {
    return {apu.a, apu.x, apu.y, apu.sp, apu.psw, apu.carry, apu.zeroSign, apu.overflow, apu.directPage};
  }
  void RestoreTo(ApuState& apu) const {
    apu.a = a, apu.x = x, apu.y = y, apu.sp = sp, apu.psw = psw;
    apu.carry = carry, apu.zeroSign = zeroSign, apu.overflow = overflow, apu.directPage = directPage;
  }
  friend bool operator==(const LoopRegisters&, const LoopRegisters&) = default;
};

// What the accesses of the pass being watched have found (spc700_idle.cpp).
//
// A pass may change bytes for a while and put them back: a DSP address set to
// several registers in turn, a return address or a pushed register on the
// stack, a scratch byte, an out-port. Each byte the pass changes is noted with
// the value it had at the head, the first time it changes; the pass left the
// unit as it found it only if every noted byte holds that value again at its
// end. (The pass really runs: the notes are only there to compare.)
struct PassWatch {
  struct Undo {
    uint8_t* at;
    uint8_t original;
  };
  // Enough for a few stack bytes, the DSP address and some scratch; a pass that
  // changes more counts as changed.
  static constexpr int kUndoCapacity = 16;

  uint16_t head = 0;       // where the pass started and must come back to
  LoopRegisters atHead{};  // the registers and flags there
  int ran = 0;             // instructions run since the head
  bool changed = false;    // something other than a register changed, or may have
  uint8_t counters = 0;    // timer counters read (through any path)
  int noted = 0;           // entries of undo in use (those past it are not looked at)
  Undo undo[kUndoCapacity] = {};
};

// What a run of batches knows about the loop the unit idles in, and what the
// detector remembers between batches so that a loop that does real work is not
// tried again on every batch.
struct IdleLoop {
  bool active = false;        // the unit stands `phase` instructions into an idle pass
  uint16_t head = 0;          // where each pass starts
  LoopRegisters registers{};  // the registers and flags at the head
  int passLength = 0;         // instructions in one pass
  int phase = 0;              // 0 .. passLength-1
  uint8_t counters = 0;       // bit n: the pass reads timer counter n (and needs it 0)

  // The detector's memory between batches.
  bool haveCandidate = false;        // a target of a backward transfer to watch for
  bool candidateFromReturn = false;  // that target was reached by a return
  uint16_t candidate = 0;
  uint32_t candidateBatch = 0;  // the batch that last came to it
  LoopRegisters atCandidate{};  // the registers when control last came there
  uint32_t batches = 0;         // batches run with this detector
  uint32_t retryAt = 0;         // no pass is tried before this batch
  uint32_t backoff = 0;         // batches to wait after the next failed try
  uint16_t failedHead = 0;
  uint32_t otherRegisters = 0;  // arrivals in a row at the candidate with other registers

  PassWatch watch;  // the pass being watched, which may span batches
};

// What a watched pass found.
enum class PassResult {
  kIdle,       // one pass back to the head that left the unit unchanged
  kChanged,    // back at the head, but something changed (or could not be watched)
  kUnfinished  // the budget ran out first; the unit stands somewhere in the pass
};

// A watched pass starts at apu.pc, the head of a loop, with the unit's
// registers; ContinueWatchedPass then runs it for at most budget instructions,
// until pc comes back to the head: the same instructions with the same effect
// as single steps, while watching what they change. It returns kUnfinished
// when the budget runs out first, and can be continued after a timer step (a
// pass may be longer than a batch); watch.ran counts the pass's instructions
// so far and ran those of this call.
void StartWatchedPass(const SoundUnit& unit, PassWatch& watch);
PassResult ContinueWatchedPass(SoundUnit& unit, PassWatch& watch, int budget, int& ran);

// One pass from apu.pc in one go: ran gets the instructions run, counters (for
// kIdle) the timer counters the pass read.
PassResult RunWatchedPass(SoundUnit& unit, int budget, int& ran, uint8_t& counters);

// Steps the timers `steps` times at once, with the same result as as many
// calls of AdvanceTimers (timers.cpp).
void AdvanceTimersBy(ApuState& apu, uint32_t steps);

// How many calls of AdvanceTimers from now the first one is that steps one of
// the counters in mask (bit n for counter n, $FD + n); UINT32_MAX when none of
// them runs.
uint32_t StepsUntilCounterTicks(const ApuState& apu, uint8_t mask);

// Puts the unit, which stands loop.phase instructions into a pass of the idle
// loop, at the point `phase` instructions into a pass, as running there would
// have. In the middle of a pass bytes may hold other values than at the head
// (the stack, a scratch byte, the DSP address), so the unit runs on from where
// it stands, round the end of the pass when phase lies before loop.phase.
void EnterIdlePass(SoundUnit& unit, const IdleLoop& loop, int phase);

}  // namespace sorvel
