// The SPC700 opcode map: one handler per opcode byte, each an addressing pattern
// instantiated with its operation and registers. Read a row as the published
// map's row: opcode $r0 first, $rF last.
#include <array>
#include <iterator>

#include "emulation/spc700_execute.h"
#include "emulation/spc700_patterns.h"

namespace sorvel {
namespace {

using namespace spc700;

// Runs the instruction at pc and returns the address of the next one.
using Handler = uint16_t (*)(SoundUnit&, uint16_t pc);

constexpr Register A = &ApuState::a;
constexpr Register X = &ApuState::x;
constexpr Register Y = &ApuState::y;
constexpr Register SP = &ApuState::sp;

// Memory-to-memory forms either write their result back or, for CMP, only set flags.
constexpr bool kWrite = true;
constexpr bool kCompare = false;

constexpr Handler kInstructions[] = {
    // $0x
    Implied<Nop>, TableCall<0>, DirectBitWrite<0, true>, BranchBit<0, true>,
    DirectRead<Or, A>, AbsoluteRead<Or, A>, IndirectRead<Or>, IndexedIndirectRead<Or>,
    ImmediateRead<Or, A>, DirectDirectModify<Or, kWrite>, AbsoluteBitCarry<Or1>, DirectModify<Asl>,
    AbsoluteModify<Asl>, PushStatus, AbsoluteTestModify<TestSetBits>, SoftwareInterrupt,
    // $1x
    Branch<Plus>, TableCall<1>, DirectBitWrite<0, false>, BranchBit<0, false>,
    DirectIndexedRead<Or, A, X>, AbsoluteIndexedRead<Or, X>, AbsoluteIndexedRead<Or, Y>, IndirectIndexedRead<Or>,
    DirectImmediateModify<Or, kWrite>, IndirectIndirectModify<Or, kWrite>, DirectWordModify<Decw>, DirectIndexedModify<Asl>,
    ImpliedModify<Asl, A>, ImpliedModify<Dec, X>, AbsoluteRead<Cmp, X>, JumpIndexedIndirect,
    // $2x
    SetDirectPageFlag<false>, TableCall<2>, DirectBitWrite<1, true>, BranchBit<1, true>,
    DirectRead<And, A>, AbsoluteRead<And, A>, IndirectRead<And>, IndexedIndirectRead<And>,
    ImmediateRead<And, A>, DirectDirectModify<And, kWrite>, AbsoluteBitCarry<Or1Not>, DirectModify<Rol>,
    AbsoluteModify<Rol>, PushRegister<A>, CompareBranch<false>, Branch<Always>,
    // $3x
    Branch<Minus>, TableCall<3>, DirectBitWrite<1, false>, BranchBit<1, false>,
    DirectIndexedRead<And, A, X>, AbsoluteIndexedRead<And, X>, AbsoluteIndexedRead<And, Y>, IndirectIndexedRead<And>,
    DirectImmediateModify<And, kWrite>, IndirectIndirectModify<And, kWrite>, DirectWordModify<Incw>, DirectIndexedModify<Rol>,
    ImpliedModify<Rol, A>, ImpliedModify<Inc, X>, DirectRead<Cmp, X>, CallAbsolute,
    // $4x
    SetDirectPageFlag<true>, TableCall<4>, DirectBitWrite<2, true>, BranchBit<2, true>,
    DirectRead<Eor, A>, AbsoluteRead<Eor, A>, IndirectRead<Eor>, IndexedIndirectRead<Eor>,
    ImmediateRead<Eor, A>, DirectDirectModify<Eor, kWrite>, AbsoluteBitCarry<And1>, DirectModify<Lsr>,
    AbsoluteModify<Lsr>, PushRegister<X>, AbsoluteTestModify<TestClearBits>, CallUpperPage,
    // $5x
    Branch<OverflowClear>, TableCall<5>, DirectBitWrite<2, false>, BranchBit<2, false>,
    DirectIndexedRead<Eor, A, X>, AbsoluteIndexedRead<Eor, X>, AbsoluteIndexedRead<Eor, Y>, IndirectIndexedRead<Eor>,
    DirectImmediateModify<Eor, kWrite>, IndirectIndirectModify<Eor, kWrite>, DirectWordRead<Cmpw>, DirectIndexedModify<Lsr>,
    ImpliedModify<Lsr, A>, Transfer<A, X, true>, AbsoluteRead<Cmp, Y>, JumpAbsolute,
    // $6x
    Implied<ClearCarry>, TableCall<6>, DirectBitWrite<3, true>, BranchBit<3, true>,
    DirectRead<Cmp, A>, AbsoluteRead<Cmp, A>, IndirectRead<Cmp>, IndexedIndirectRead<Cmp>,
    ImmediateRead<Cmp, A>, DirectDirectModify<Cmp, kCompare>, AbsoluteBitCarry<And1Not>, DirectModify<Ror>,
    AbsoluteModify<Ror>, PushRegister<Y>, DecrementBranchDirect, Return,
    // $7x
    Branch<OverflowSet>, TableCall<7>, DirectBitWrite<3, false>, BranchBit<3, false>,
    DirectIndexedRead<Cmp, A, X>, AbsoluteIndexedRead<Cmp, X>, AbsoluteIndexedRead<Cmp, Y>, IndirectIndexedRead<Cmp>,
    DirectImmediateModify<Cmp, kCompare>, IndirectIndirectModify<Cmp, kCompare>, DirectWordRead<Addw>, DirectIndexedModify<Ror>,
    ImpliedModify<Ror, A>, Transfer<X, A, true>, DirectRead<Cmp, Y>, ReturnFromInterrupt,
    // $8x
    Implied<SetCarry>, TableCall<8>, DirectBitWrite<4, true>, BranchBit<4, true>,
    DirectRead<Adc, A>, AbsoluteRead<Adc, A>, IndirectRead<Adc>, IndexedIndirectRead<Adc>,
    ImmediateRead<Adc, A>, DirectDirectModify<Adc, kWrite>, AbsoluteBitCarry<Eor1>, DirectModify<Dec>,
    AbsoluteModify<Dec>, ImmediateRead<Ld, Y>, PullStatus, DirectImmediateWrite,
    // $9x
    Branch<CarryClear>, TableCall<9>, DirectBitWrite<4, false>, BranchBit<4, false>,
    DirectIndexedRead<Adc, A, X>, AbsoluteIndexedRead<Adc, X>, AbsoluteIndexedRead<Adc, Y>, IndirectIndexedRead<Adc>,
    DirectImmediateModify<Adc, kWrite>, IndirectIndirectModify<Adc, kWrite>, DirectWordRead<Subw>, DirectIndexedModify<Dec>,
    ImpliedModify<Dec, A>, Transfer<SP, X, true>, Implied<Div>, ImpliedModify<Xcn, A>,
    // $Ax
    Implied<EnableInterrupts>, TableCall<10>, DirectBitWrite<5, true>, BranchBit<5, true>,
    DirectRead<Sbc, A>, AbsoluteRead<Sbc, A>, IndirectRead<Sbc>, IndexedIndirectRead<Sbc>,
    ImmediateRead<Sbc, A>, DirectDirectModify<Sbc, kWrite>, AbsoluteBitCarry<Mov1>, DirectModify<Inc>,
    AbsoluteModify<Inc>, ImmediateRead<Cmp, Y>, PullRegister<A>, IndirectIncrementWrite,
    // $Bx
    Branch<CarrySet>, TableCall<11>, DirectBitWrite<5, false>, BranchBit<5, false>,
    DirectIndexedRead<Sbc, A, X>, AbsoluteIndexedRead<Sbc, X>, AbsoluteIndexedRead<Sbc, Y>, IndirectIndexedRead<Sbc>,
    DirectImmediateModify<Sbc, kWrite>, IndirectIndirectModify<Sbc, kWrite>, DirectWordRead<Ldw>, DirectIndexedModify<Inc>,
    ImpliedModify<Inc, A>, Transfer<X, SP, false>, Implied<Nop> /* DAS: pc only */, IndirectIncrementRead<Ld>,
    // $Cx
    Implied<DisableInterrupts>, TableCall<12>, DirectBitWrite<6, true>, BranchBit<6, true>,
    DirectWrite<A>, AbsoluteWrite<A>, IndirectWrite, IndexedIndirectWrite,
    ImmediateRead<Cmp, X>, AbsoluteWrite<X>, AbsoluteBitStoreCarry, DirectWrite<Y>,
    AbsoluteWrite<Y>, ImmediateRead<Ld, X>, PullRegister<X>, Implied<Mul>,
    // $Dx
    Branch<NotZero>, TableCall<13>, DirectBitWrite<6, false>, BranchBit<6, false>,
    DirectIndexedWrite<A, X>, AbsoluteIndexedWrite<X>, AbsoluteIndexedWrite<Y>, IndirectIndexedWrite,
    DirectWrite<X>, DirectIndexedWrite<X, Y>, DirectWordWrite, DirectIndexedWrite<Y, X>,
    ImpliedModify<Dec, Y>, Transfer<Y, A, true>, CompareBranch<true>, ImpliedModify<Daa, A>,
    // $Ex
    Implied<ClearOverflow>, TableCall<14>, DirectBitWrite<7, true>, BranchBit<7, true>,
    DirectRead<Ld, A>, AbsoluteRead<Ld, A>, IndirectRead<Ld>, IndexedIndirectRead<Ld>,
    ImmediateRead<Ld, A>, AbsoluteRead<Ld, X>, AbsoluteBitInvert, DirectRead<Ld, Y>,
    AbsoluteRead<Ld, Y>, Implied<ComplementCarry>, PullRegister<Y>, Implied<Nop> /* SLEEP: does not halt */,
    // $Fx
    Branch<Zero>, TableCall<15>, DirectBitWrite<7, false>, BranchBit<7, false>,
    DirectIndexedRead<Ld, A, X>, AbsoluteIndexedRead<Ld, X>, AbsoluteIndexedRead<Ld, Y>, IndirectIndexedRead<Ld>,
    DirectRead<Ld, X>, DirectIndexedRead<Ld, X, Y>, DirectDirectWrite, DirectIndexedRead<Ld, Y, X>,
    ImpliedModify<Inc, Y>, Transfer<A, Y, true>, DecrementBranchY, Implied<Nop> /* STOP: does not halt */,
};

static_assert(std::size(kInstructions) == 256, "one handler for every opcode byte");

}  // namespace

void ExecuteInstruction(SoundUnit& unit) {
  ApuState& apu = unit.apu;
  apu.pc = kInstructions[apu.ram[apu.pc]](unit, apu.pc);
}

// Songs wait for the next timer tick in a tight loop that reads a timer counter
// (BBC $FD.0,self or MOV A,$FD / BEQ back). Timers only step between batches, so
// once such a loop has found its byte at 0 every further pass in this batch reads
// 0 again and leaves the unit exactly as it was. The rest of the batch can then be
// skipped without changing a single byte of the outcome, which is where most of a
// song's instructions go.
namespace {

// The byte a polling loop reads, without the read's side effect; false when the
// address is one whose read could do more than hand back a value (the DSP port).
// The timer counters qualify: reading a counter that is already 0 leaves it 0.
bool PeekPolledByte(const ApuState& apu, uint16_t address, uint8_t& value) {
  if (address == 0x00F3 || address >= kBootRomBase) return false;
  value = apu.ram[address];
  return true;
}

uint16_t DirectAddress(const ApuState& apu, uint8_t offset) {
  // Page 1 offsets $F0-$FF are plain RAM; page 0 ones are the registers, peeked alike.
  return static_cast<uint16_t>(apu.directPage + offset);
}

// The shape of the idle polling loop an opcode can start, one byte per opcode
// so that the common case costs one small lookup: none, a BBC self-loop, or
// MOV A/X/Y from a direct-page or absolute address.
enum IdleLoopStart : uint8_t {
  kNoIdleLoop,
  kBitSelfLoop,
  kLoadDirectA,
  kLoadDirectX,
  kLoadDirectY,
  kLoadAbsoluteA,
  kLoadAbsoluteX,
  kLoadAbsoluteY,
};

constexpr auto kIdleLoopStarts = [] {
  std::array<IdleLoopStart, 256> table{};
  for (int bit = 0; bit < 8; ++bit) table[bit * 0x20 + 0x13] = kBitSelfLoop;
  table[0xE4] = kLoadDirectA;
  table[0xF8] = kLoadDirectX;
  table[0xEB] = kLoadDirectY;
  table[0xE5] = kLoadAbsoluteA;
  table[0xE9] = kLoadAbsoluteX;
  table[0xEC] = kLoadAbsoluteY;
  return table;
}();

// How many of the next `remaining` instructions (from pc, which starts a loop
// of shape start) are passes of an idle polling loop that can be skipped; 0
// when the loop is not idle now.
int SkippableIdlePasses(ApuState& apu, uint16_t pc, int remaining, IdleLoopStart start) {
  const uint8_t* ram = apu.ram;
  const uint8_t op1 = ram[static_cast<uint16_t>(pc + 1)];
  const uint8_t op2 = ram[static_cast<uint16_t>(pc + 2)];
  uint8_t value = 0;
  if (start == kBitSelfLoop) {
    // BBC dp.bit,rel branching to itself: a self-loop while the bit is clear.
    if (op2 != 0xFD) return 0;
    if (!PeekPolledByte(apu, DirectAddress(apu, op1), value) || value != 0) return 0;
    return remaining;
  }
  // MOV r,dp (or MOV r,!abs) followed by BEQ back to it: with the byte at 0 each
  // pair of instructions sets r = 0 and Z, and returns to pc.
  const bool direct = start <= kLoadDirectY;
  const int length = direct ? 2 : 3;
  const uint16_t address = direct ? DirectAddress(apu, op1) : static_cast<uint16_t>(op1 | (op2 << 8));
  const uint16_t branch = static_cast<uint16_t>(pc + length);
  if (ram[branch] != 0xF0 || ram[static_cast<uint16_t>(branch + 1)] != static_cast<uint8_t>(-(length + 2)))
    return 0;
  if (!PeekPolledByte(apu, address, value) || value != 0) return 0;
  const int passes = remaining & ~1;
  if (passes == 0) return 0;
  switch (start) {
    case kLoadDirectA:
    case kLoadAbsoluteA: apu.a = 0; break;
    case kLoadDirectX:
    case kLoadAbsoluteX: apu.x = 0; break;
    default: apu.y = 0; break;
  }
  apu.zeroSign = 0;
  return passes;
}

// The byte an idle loop at pc polls (its address), for a caller that wants to
// know when the loop can leave.
int32_t PolledAddress(const ApuState& apu, uint16_t pc, IdleLoopStart start) {
  const uint8_t op1 = apu.ram[static_cast<uint16_t>(pc + 1)];
  if (start == kBitSelfLoop || start <= kLoadDirectY) return DirectAddress(apu, op1);
  return static_cast<uint16_t>(op1 | (apu.ram[static_cast<uint16_t>(pc + 2)] << 8));
}

// Across a timer step an idle loop stays idle only if the step cannot rewrite
// it: the timer counters at $FD-$FF are RAM that instructions are fetched from
// too, so a loop whose own bytes lie there is never taken as idle across steps.
bool LoopSurvivesTimerSteps(uint16_t loop, IdleLoopStart start) {
  const int bytes = start == kBitSelfLoop ? 3 : (start <= kLoadDirectY ? 4 : 5);
  for (int n = 0; n < bytes; ++n) {
    const uint16_t at = static_cast<uint16_t>(loop + n);
    if (at >= 0x00FD && at <= 0x00FF) return false;
  }
  return true;
}

// A batch that starts on the BEQ of an idle MOV/BEQ loop, with the loop's
// register and Z already as the MOV leaves them (0 and set) and the byte still
// 0, runs BEQ, MOV, BEQ, ... and an even count of them ends where it began,
// changing nothing. Returns the polled address then, else kNotIdle.
int32_t IdleAtLoopBranch(const ApuState& apu, uint16_t pc, int count) {
  const uint8_t* ram = apu.ram;
  if ((count & 1) != 0 || ram[pc] != 0xF0 || apu.zeroSign != 0) return kNotIdle;
  const uint8_t displacement = ram[static_cast<uint16_t>(pc + 1)];
  const int length = displacement == 0xFC ? 2 : displacement == 0xFB ? 3 : 0;
  if (length == 0) return kNotIdle;
  const uint16_t loop = static_cast<uint16_t>(pc - length);
  const IdleLoopStart start = kIdleLoopStarts[ram[loop]];
  if (start == kNoIdleLoop || start == kBitSelfLoop || (start <= kLoadDirectY) != (length == 2)) return kNotIdle;
  uint8_t value = 0;
  const int32_t address = PolledAddress(apu, loop, start);
  if (!PeekPolledByte(apu, static_cast<uint16_t>(address), value) || value != 0) return kNotIdle;
  const uint8_t loaded = (start == kLoadDirectA || start == kLoadAbsoluteA)   ? apu.a
                         : (start == kLoadDirectX || start == kLoadAbsoluteX) ? apu.x
                                                                              : apu.y;
  return loaded == 0 && LoopSurvivesTimerSteps(loop, start) ? address : kNotIdle;
}

}  // namespace

// pc stays in a register for the whole run instead of being stored and reloaded
// between instructions.
int32_t ExecuteInstructions(SoundUnit& unit, int count) {
  ApuState& apu = unit.apu;
  uint16_t pc = apu.pc;
  if (const int32_t polled = IdleAtLoopBranch(apu, pc, count); polled != kNotIdle) return polled;
  for (int i = 0; i < count;) {
    const uint8_t opcode = apu.ram[pc];
    if (const IdleLoopStart start = kIdleLoopStarts[opcode]; start != kNoIdleLoop) [[unlikely]] {
      if (const int skipped = SkippableIdlePasses(apu, pc, count - i, start)) {
        if (i == 0 && skipped == count && LoopSurvivesTimerSteps(pc, start)) return PolledAddress(apu, pc, start);
        i += skipped;
        continue;
      }
    }
    pc = kInstructions[opcode](unit, pc);
    ++i;
  }
  apu.pc = pc;
  return kNotIdle;
}

}  // namespace sorvel
