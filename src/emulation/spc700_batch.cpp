// Running the SPC700 a batch of instructions at a time. The opcode map is built
// a third time here, on a copy of the registers and flags that the batch keeps
// in locals: every handler is inlined into the one loop below, so a, x, y, sp,
// the flags and pc live in machine registers while the batch runs instead of
// going through the ApuState on every instruction. Each opcode has its own
// label and ends with its own jump to the next opcode's label (threaded
// dispatch), which the branch predictor learns per opcode.
//
// The memory paths are those of memory_map.h, with the selected direct page
// kept as a pointer and the first offset in it that is I/O; the I/O registers
// ($F0-$FF) and the timers never read the processor's registers, so the copy
// needs no writing back around them. Only a watched pass (spc700_idle.cpp) and
// the end of the run put the copy back into the ApuState.
#include <algorithm>
#include <iterator>

#include "memory_map.h"
#include "spc700_algorithms.h"
#include "emulation/spc700_execute.h"
#include "spc700_memory.h"
#include "spc700_shapes.h"
#include "spc700_translator.h"

namespace sorvel {
namespace spc700::batch {

// The registers and flags a batch runs on, and where its memory is.
struct BatchCore {
  SoundUnit* unit;  // RAM is reached through it, at a fixed offset
  uint8_t* page;    // the selected direct page: ram + $0000 or ram + $0100
  uint32_t ioFrom;  // direct-page offsets from here on are I/O: $F0 in page 0, none in page 1
  uint8_t a, x, y, sp, psw, carry, zeroSign, overflow;

  static BatchCore Of(SoundUnit& unit) {
    ApuState& apu = unit.apu;
    return {&unit,
            apu.ram + apu.directPage,
            IoFrom(apu.directPage),
            apu.a,
            apu.x,
            apu.y,
            apu.sp,
            apu.psw,
            apu.carry,
            apu.zeroSign,
            apu.overflow};
  }

  static uint32_t IoFrom(uint16_t directPage) { return directPage == 0 ? 0xF0 : 0x100; }
  uint16_t DirectPage() const { return static_cast<uint16_t>(page - unit->apu.ram); }

  void StoreTo(ApuState& apu) const {
    apu.directPage = DirectPage();
    apu.a = a, apu.x = x, apu.y = y, apu.sp = sp, apu.psw = psw;
    apu.carry = carry, apu.zeroSign = zeroSign, apu.overflow = overflow;
  }

  LoopRegisters Registers() const { return {a, x, y, sp, psw, carry, zeroSign, overflow, DirectPage()}; }
};

// RAM through the unit pointer, which leaves one register more for the rest.
[[gnu::always_inline]] inline uint8_t* RamOf(const BatchCore& core) { return core.unit->apu.ram; }
[[gnu::always_inline]] inline uint8_t* RamOf(BatchCore& core) { return core.unit->apu.ram; }
[[gnu::always_inline]] inline uint8_t* ExtraRamOf(const BatchCore& core) { return core.unit->apu.extraRam; }
[[gnu::always_inline]] inline uint8_t* ExtraRamOf(BatchCore& core) { return core.unit->apu.extraRam; }

using Unit = BatchCore;
using Core = BatchCore;
[[gnu::always_inline]] inline BatchCore& CoreOf(BatchCore& core) { return core; }

// Direct-page operands: only page 0's $F0-$FF are I/O registers.
[[gnu::always_inline]] inline uint8_t LoadDirect(BatchCore& core, uint8_t offset) {
  if (offset >= core.ioFrom) [[unlikely]]
    return ReadIoRegister(*core.unit, offset);
  return core.page[offset];
}

[[gnu::always_inline]] inline void StoreDirect(BatchCore& core, uint8_t offset, uint8_t value) {
  if (offset >= core.ioFrom) [[unlikely]] {
    WriteIoRegister(*core.unit, value, offset);
    return;
  }
  core.page[offset] = value;
}

// The pointers of [dp+X] and [dp]+Y, as spc700_memory.h reads them.
[[gnu::always_inline]] inline uint16_t DirectPointer(const BatchCore& core, uint8_t offset) {
  return static_cast<uint16_t>(core.page[offset] | (core.page[offset + 1] << 8));
}

[[gnu::always_inline]] inline void SelectDirectPage(BatchCore& core) {
  const uint16_t directPage = (core.psw & kFlagP) ? 0x100 : 0;
  core.page = RamOf(core) + directPage;
  core.ioFrom = BatchCore::IoFrom(directPage);
}

// A direct-page word whose two bytes are both RAM (always in page 1 but for
// offset $FF, in page 0 below $EF) is read and written at once; any other
// goes byte by byte, in the same order.
#define SORVEL_SPC700_WORD_PATHS
[[gnu::always_inline]] inline uint16_t LoadDirectWord(BatchCore& core, uint8_t offset) {
  if (offset + 1u < core.ioFrom) [[likely]]
    return static_cast<uint16_t>(core.page[offset] | (core.page[offset + 1] << 8));
  const uint8_t low = LoadDirect(core, offset);
  return static_cast<uint16_t>(low | (LoadDirect(core, static_cast<uint8_t>(offset + 1)) << 8));
}

[[gnu::always_inline]] inline void StoreDirectWord(BatchCore& core, uint8_t offset, uint16_t word) {
  if (offset + 1u < core.ioFrom) [[likely]] {
    core.page[offset] = static_cast<uint8_t>(word);
    core.page[offset + 1] = static_cast<uint8_t>(word >> 8);
    return;
  }
  StoreDirect(core, offset, static_cast<uint8_t>(word));
  StoreDirect(core, static_cast<uint8_t>(offset + 1), static_cast<uint8_t>(word >> 8));
}

[[gnu::always_inline]] inline uint8_t LoadAbsolute(BatchCore& core, uint32_t address) {
  const uint16_t a = static_cast<uint16_t>(address);
  if ((a & 0xFFF0) == 0x00F0) [[unlikely]]
    return ReadIoRegister(*core.unit, a);
  if (a >= kBootRomBase) [[unlikely]]
    return core.unit->apu.romVisible ? IplRom[a - kBootRomBase] : ExtraRamOf(core)[a - kBootRomBase];
  return RamOf(core)[a];
}

[[gnu::always_inline]] inline void StoreAbsolute(BatchCore& core, uint32_t address, uint8_t value) {
  const uint16_t a = static_cast<uint16_t>(address);
  if ((a & 0xFFF0) == 0x00F0) [[unlikely]] {
    WriteIoRegister(*core.unit, value, a);
  } else if (a >= kBootRomBase) [[unlikely]] {
    ExtraRamOf(core)[a - kBootRomBase] = value;
  } else {
    RamOf(core)[a] = value;
  }
}

#define SORVEL_SPC700_HANDLER [[gnu::always_inline]] inline
#define SORVEL_SPC700_NO_HANDLER_TABLE
#include "spc700_patterns.inc"
#include "spc700_opcode_map.inc"
#undef SORVEL_SPC700_NO_HANDLER_TABLE
#undef SORVEL_SPC700_HANDLER
#undef SORVEL_SPC700_WORD_PATHS

}  // namespace spc700::batch

namespace {

// The opcodes that can send control elsewhere than to the next instruction
// (branches, jumps, calls, returns and the software calls, as the opcode map's
// shapes say). Only they close a loop; any other instruction goes backward only
// by wrapping from $FFFF to $0000, and a loop the detector does not look at is
// run, not skipped.
constexpr bool TransfersControl(int opcode) { return spc700::ShapeOf(static_cast<uint8_t>(opcode)).transfers; }

// True when one of the counters an idle pass reads (and needs at 0) is not 0.
bool CountersSet(const ApuState& apu, uint8_t mask) {
  for (int n = 0; n < 3; ++n)
    if (((mask >> n) & 1) && apu.ram[0xFD + n] != 0) return true;
  return false;
}

// Returns: their target is a place in a loop the call came from, which need
// not be the loop's head.
constexpr bool Returns(int opcode) { return opcode == 0x6F || opcode == 0x7F; }

constexpr uint32_t kMaxBackoff = 64;
// The longest pass watched, in instructions: a loop that goes round a chain of
// polling calls can take several batches for one pass.
constexpr int kMaxPassLength = 512;
// A candidate head that no batch has come to for this many batches gives way
// to any other target.
constexpr uint32_t kCandidateBatchesUnseen = 16;
constexpr uint32_t kMaxBackoffWithoutTry = 16;
constexpr uint32_t kOtherRegistersBeforeBackOff = 2;

// A loop that failed a try at the candidate head is tried again after 1, 2, 4 ...
// kMaxBackoff batches while it keeps failing there.
void BackOff(IdleLoop& loop) {
  loop.backoff = loop.failedHead == loop.candidate && loop.backoff != 0 ? std::min(loop.backoff * 2, kMaxBackoff) : 1;
  loop.failedHead = loop.candidate;
  loop.retryAt = loop.batches + loop.backoff;
}

// Where a run of batches stands: kept in one place so that translated code can
// end a batch and start the next without coming back here.
struct BatchState {
  SoundUnit* unit;
  IdleLoop* loop;
  int batches;  // batches the run may take
  int batchesRun = 0;
  bool mayTry = false;  // this batch may try a watched pass
  bool candidateSeen = false;
};

void StartBatch(BatchState& state) {
  state.loop->active = false;
  state.mayTry = state.loop->batches++ >= state.loop->retryAt;
  state.candidateSeen = false;
}

// The end of a batch: its timer step; then the next batch, or false when the run is over.
template <bool withTimers>
bool EndBatch(void* owner) {
  BatchState& state = *static_cast<BatchState*>(owner);
  // A batch that could try a pass and came to none was doing work: the next
  // tries wait a little longer each time this happens, up to a short limit.
  if (state.mayTry) {
    IdleLoop& loop = *state.loop;
    if (loop.backoff < kMaxBackoffWithoutTry) loop.backoff = std::max<uint32_t>(1, loop.backoff * 2);
    loop.retryAt = loop.batches + loop.backoff;
  }
  ++state.batchesRun;
  // The timers touch neither the registers nor pc.
  if constexpr (withTimers) AdvanceTimers(state.unit->apu);
  if (state.batchesRun >= state.batches) return false;
  StartBatch(state);
  return true;
}

// The batch length of a chunk's timer steps (run_chunk.cpp).
constexpr int kInstructionsPerTimerStep = 32;

// Runs up to `batches` batches of count instructions, each followed by a timer
// step when withTimers, and stops after the batch that ends in an idle loop
// (loop.active; when withTimers, only if the timer step leaves the counters
// the loop reads at 0). Returns the batches run.
//
// A loop can only be idle where control comes back to an address it has been
// at, so only transfers to a lower or the same address are looked at: such a
// target is remembered with the registers there, and when control comes back
// to it with the same registers one pass is run watched. A loop that does real
// work fails that try and is then tried again only after a growing number of
// batches.
//
// The timer steps and a fixed batch length are template arguments, so that the
// loop of a chunk holds neither in a register.
template <bool withTimers, int kFixedCount>
int RunBatches(SoundUnit& unit, int runtimeCount, int batches, IdleLoop& loop) {
  const int count = kFixedCount != 0 ? kFixedCount : runtimeCount;
  using namespace spc700;
  using namespace spc700::batch;
  ApuState& apu = unit.apu;
  BatchCore core = BatchCore::Of(unit);
  uint16_t pc = apu.pc;
  BatchState state{&unit, &loop, batches};
  int& batchesRun = state.batchesRun;
  bool& mayTry = state.mayTry;
  bool& candidateSeen = state.candidateSeen;
  int left = 0;           // instructions still to run in this batch
  bool returned = false;  // the backward transfer being looked at was a return
  // Translated code runs the batches that do not look for idle loops; the
  // opcode map below runs the rest, and whatever translated code hands back.
  const bool translate = TranslationAvailable();

#define SORVEL_SPC700_LABEL_ADDRESS(code, ...) &&op_##code,
  static const void* const kLabels[] = {SORVEL_SPC700_OPCODE_MAP(SORVEL_SPC700_LABEL_ADDRESS)};
#undef SORVEL_SPC700_LABEL_ADDRESS
  static_assert(std::size(kLabels) == 256, "one label for every opcode byte");

newBatch:
  StartBatch(state);
  left = count;
  if (left <= 0) goto batchEnd;
  goto translated;

translated:
  if (translate && !mayTry && core.ioFrom == 0xF0) {
    core.StoreTo(apu);
    TranslatedBatches onward{&state, &EndBatch<withTimers>, count, &state.mayTry};
    const TranslatedExit exit = RunTranslated(unit, pc, left, onward);
    core = BatchCore::Of(unit);
    if (exit == TranslatedExit::kDone) {
      apu.pc = pc;
      return batchesRun;
    }
    if (exit == TranslatedExit::kBackward || exit == TranslatedExit::kReturned) {
      returned = exit == TranslatedExit::kReturned;
      goto backwardTransfer;
    }
  }
  if (left <= 0) goto batchEnd;
  goto* kLabels[RamOf(core)[pc]];

  // Each opcode: run it, look at a transfer backward, then go straight on to
  // the next opcode's label.
#define SORVEL_SPC700_DISPATCH_CASE(code, ...)   \
  op_##code : {                                  \
    const uint16_t next = __VA_ARGS__(core, pc); \
    --left;                                      \
    if constexpr (TransfersControl(code)) {      \
      if (next <= pc) {                          \
        pc = next;                               \
        returned = Returns(code);                \
        goto backwardTransfer;                   \
      }                                          \
    }                                            \
    pc = next;                                   \
    if (left == 0) [[unlikely]]                  \
      goto batchEnd;                             \
    goto* kLabels[RamOf(core)[pc]];              \
  }
  SORVEL_SPC700_OPCODE_MAP(SORVEL_SPC700_DISPATCH_CASE)
#undef SORVEL_SPC700_DISPATCH_CASE

backwardTransfer : {
  if (!mayTry) goto resume;
  // The head is a target reached other than by a return (the branch or jump
  // that closes the loop), where one is known: the returns from the loop's
  // calls land on other places in it and must not take its place.
  if (!loop.haveCandidate || (pc != loop.candidate && !candidateSeen && (!returned || loop.candidateFromReturn)) ||
      (pc != loop.candidate && loop.batches - loop.candidateBatch > kCandidateBatchesUnseen)) {
    loop.haveCandidate = true;
    loop.candidate = pc;
    loop.candidateFromReturn = returned;
    loop.candidateBatch = loop.batches;
    loop.atCandidate = core.Registers();
    candidateSeen = true;
    goto resume;
  }
  if (pc != loop.candidate) goto resume;
  candidateSeen = true;
  loop.candidateBatch = loop.batches;
  const LoopRegisters now = core.Registers();
  if (!(now == loop.atCandidate)) {
    // Back at the head with other registers: that pass was not idle either.
    // A loop that keeps coming back so waits before its next try as one that
    // failed does; one whose registers settle after a pass is tried at once.
    loop.atCandidate = now;
    if (++loop.otherRegisters >= kOtherRegistersBeforeBackOff) {
      loop.otherRegisters = 0;
      BackOff(loop);
      mayTry = false;
    }
    goto resume;
  }
  loop.otherRegisters = 0;
  // One pass watched, on the ApuState itself. A pass longer than what is left
  // of the batch goes on through the batch's end: its timer step runs where
  // it falls, as it would between single steps.
  core.StoreTo(apu);
  apu.pc = pc;
  StartWatchedPass(unit, loop.watch);
  PassResult result = PassResult::kUnfinished;
  for (;;) {
    int ran = 0;
    result = ContinueWatchedPass(unit, loop.watch, std::min(left, kMaxPassLength - loop.watch.ran), ran);
    left -= ran;
    if (result != PassResult::kUnfinished || loop.watch.ran >= kMaxPassLength) break;
    // The batch ran out inside the pass. The try is not a batch that found
    // no pass to try, so its end does not lengthen the wait for the next.
    mayTry = false;
    if (!EndBatch<withTimers>(&state)) {
      return batchesRun;  // the run is over; the unit is where the pass stood
    }
    left = count;
  }
  pc = apu.pc;
  core = BatchCore::Of(unit);
  // A pass that changed something, or did not come back soon enough, is tried again later.
  if (result != PassResult::kIdle) {
    BackOff(loop);
    mayTry = false;
    goto resume;
  }
  // Idle: every further pass is this one again. Skip the whole passes the
  // batch has room for and run the part of one that is left.
  const int passLength = loop.watch.ran;
  loop.backoff = 0;
  const int phase = left % passLength;
  loop.active = true;
  loop.head = pc;
  loop.registers = now;
  loop.passLength = passLength;
  loop.phase = phase;
  loop.counters = loop.watch.counters;
  for (int k = 0; k < phase; ++k) pc = ExecuteInstructionAt(unit, pc);
  apu.pc = pc;
  ++batchesRun;
  if constexpr (!withTimers) return batchesRun;
  AdvanceTimers(apu);
  // A counter the loop reads has ticked: the loop runs on as real work.
  if (!CountersSet(apu, loop.counters)) return batchesRun;
  loop.active = false;
  if (batchesRun == batches) return batchesRun;
  core = BatchCore::Of(unit);
  goto newBatch;
}

resume:
  if (left <= 0) goto batchEnd;
  goto translated;

batchEnd:
  if (EndBatch<withTimers>(&state)) {
    left = count;
    if (left <= 0) goto batchEnd;
    goto translated;
  }
  core.StoreTo(apu);
  apu.pc = pc;
  return batchesRun;
}

}  // namespace

void ExecuteInstructions(SoundUnit& unit, int count) {
  IdleLoop loop;
  ExecuteInstructions(unit, count, loop);
}

bool ExecuteInstructions(SoundUnit& unit, int count, IdleLoop& loop) {
  RunBatches<false, 0>(unit, count, 1, loop);
  return loop.active;
}

int RunTimerSteps(SoundUnit& unit, int steps, int instructionsPerStep, IdleLoop& loop) {
  if (steps <= 0) return 0;
  if (instructionsPerStep == kInstructionsPerTimerStep)
    return RunBatches<true, kInstructionsPerTimerStep>(unit, instructionsPerStep, steps, loop);
  return RunBatches<true, 0>(unit, instructionsPerStep, steps, loop);
}

}  // namespace sorvel
