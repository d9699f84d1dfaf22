// One function template per SPC700 addressing shape. Each takes the operation
// (from spc700_algorithms.h) and the registers it works on as template
// arguments, so the opcode table instantiates a small, fully inlined handler for
// every opcode and no instruction body is written twice.
//
// A handler runs the instruction at pc and returns the address of the next one:
// pc plus the instruction's length, or the target of a taken branch, jump, call
// or return. Handing pc through arguments and return values keeps it in a
// register while a run of instructions executes.
#pragma once

#include "emulation/spc700_algorithms.h"
#include "emulation/spc700_memory.h"

namespace sorvel::spc700 {

using Register = uint8_t ApuState::*;

// Branch conditions.
using Condition = bool (*)(const ApuState&);
inline bool Always(const ApuState&) { return true; }
inline bool Plus(const ApuState& apu) { return !(apu.zeroSign & 0x80); }
inline bool Minus(const ApuState& apu) { return apu.zeroSign & 0x80; }
inline bool OverflowClear(const ApuState& apu) { return !apu.overflow; }
inline bool OverflowSet(const ApuState& apu) { return apu.overflow; }
inline bool CarryClear(const ApuState& apu) { return !apu.carry; }
inline bool CarrySet(const ApuState& apu) { return apu.carry; }
inline bool NotZero(const ApuState& apu) { return apu.zeroSign != 0; }
inline bool Zero(const ApuState& apu) { return apu.zeroSign == 0; }

// The displacement counts from the end of the instruction.
inline uint16_t BranchIf(uint16_t pc, bool taken, int length, uint8_t displacement) {
  int step = length;
  if (taken) step += static_cast<int8_t>(displacement);
  return Next(pc, step);
}

// ---- register <- register op source ----

template <BinaryOp Op, Register R>
uint16_t ImmediateRead(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  apu.*R = Op(apu, apu.*R, Operand(apu, pc, 1));
  return Next(pc, 2);
}

template <BinaryOp Op, Register R>
uint16_t DirectRead(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  apu.*R = Op(apu, apu.*R, LoadDirect(unit, Operand(apu, pc, 1)));
  return Next(pc, 2);
}

template <BinaryOp Op, Register R, Register Index>
uint16_t DirectIndexedRead(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  const uint8_t offset = static_cast<uint8_t>(Operand(apu, pc, 1) + apu.*Index);
  apu.*R = Op(apu, apu.*R, LoadDirect(unit, offset));
  return Next(pc, 2);
}

template <BinaryOp Op, Register R>
uint16_t AbsoluteRead(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  apu.*R = Op(apu, apu.*R, LoadAbsolute(unit, OperandWord(apu, pc)));
  return Next(pc, 3);
}

template <BinaryOp Op, Register Index>
uint16_t AbsoluteIndexedRead(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  apu.a = Op(apu, apu.a, LoadAbsolute(unit, OperandWord(apu, pc) + apu.*Index));
  return Next(pc, 3);
}

template <BinaryOp Op>
uint16_t IndirectRead(SoundUnit& unit, uint16_t pc) {  // A op (X)
  ApuState& apu = unit.apu;
  apu.a = Op(apu, apu.a, LoadDirect(unit, apu.x));
  return Next(pc, 1);
}

template <BinaryOp Op>
uint16_t IndirectIncrementRead(SoundUnit& unit, uint16_t pc) {  // A op (X)+
  ApuState& apu = unit.apu;
  apu.a = Op(apu, apu.a, LoadDirect(unit, apu.x));
  ++apu.x;
  return Next(pc, 1);
}

template <BinaryOp Op>
uint16_t IndexedIndirectRead(SoundUnit& unit, uint16_t pc) {  // A op [dp+X]
  ApuState& apu = unit.apu;
  const uint16_t address = DirectPointer(apu, static_cast<uint8_t>(Operand(apu, pc, 1) + apu.x));
  apu.a = Op(apu, apu.a, LoadAbsolute(unit, address));
  return Next(pc, 2);
}

template <BinaryOp Op>
uint16_t IndirectIndexedRead(SoundUnit& unit, uint16_t pc) {  // A op [dp]+Y
  ApuState& apu = unit.apu;
  const uint32_t address = DirectPointer(apu, Operand(apu, pc, 1)) + apu.y;
  apu.a = Op(apu, apu.a, LoadAbsolute(unit, address));
  return Next(pc, 2);
}

// ---- stores: the destination is written without being read first ----

template <Register R>
uint16_t DirectWrite(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  StoreDirect(unit, Operand(apu, pc, 1), apu.*R);
  return Next(pc, 2);
}

template <Register R, Register Index>
uint16_t DirectIndexedWrite(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  StoreDirect(unit, static_cast<uint8_t>(Operand(apu, pc, 1) + apu.*Index), apu.*R);
  return Next(pc, 2);
}

template <Register R>
uint16_t AbsoluteWrite(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  StoreAbsolute(unit, OperandWord(apu, pc), apu.*R);
  return Next(pc, 3);
}

template <Register Index>
uint16_t AbsoluteIndexedWrite(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  StoreAbsolute(unit, OperandWord(apu, pc) + apu.*Index, apu.a);
  return Next(pc, 3);
}

inline uint16_t IndirectWrite(SoundUnit& unit, uint16_t pc) {  // (X) <- A
  ApuState& apu = unit.apu;
  StoreDirect(unit, apu.x, apu.a);
  return Next(pc, 1);
}

inline uint16_t IndirectIncrementWrite(SoundUnit& unit, uint16_t pc) {  // (X)+ <- A
  ApuState& apu = unit.apu;
  StoreDirect(unit, apu.x, apu.a);
  ++apu.x;
  return Next(pc, 1);
}

inline uint16_t IndexedIndirectWrite(SoundUnit& unit, uint16_t pc) {  // [dp+X] <- A
  ApuState& apu = unit.apu;
  StoreAbsolute(unit, DirectPointer(apu, static_cast<uint8_t>(Operand(apu, pc, 1) + apu.x)), apu.a);
  return Next(pc, 2);
}

inline uint16_t IndirectIndexedWrite(SoundUnit& unit, uint16_t pc) {  // [dp]+Y <- A
  ApuState& apu = unit.apu;
  StoreAbsolute(unit, DirectPointer(apu, Operand(apu, pc, 1)) + apu.y, apu.a);
  return Next(pc, 2);
}

inline uint16_t DirectImmediateWrite(SoundUnit& unit, uint16_t pc) {  // MOV dp,#imm: op1 imm, op2 destination
  ApuState& apu = unit.apu;
  StoreDirect(unit, Operand(apu, pc, 2), Operand(apu, pc, 1));
  return Next(pc, 3);
}

inline uint16_t DirectDirectWrite(SoundUnit& unit, uint16_t pc) {  // MOV dp,dp: op1 source, op2 destination
  ApuState& apu = unit.apu;
  StoreDirect(unit, Operand(apu, pc, 2), LoadDirect(unit, Operand(apu, pc, 1)));
  return Next(pc, 3);
}

// ---- memory op memory: the source is read before the destination ----

template <BinaryOp Op, bool WritesBack>
uint16_t DirectDirectModify(SoundUnit& unit, uint16_t pc) {  // op1 source, op2 destination
  ApuState& apu = unit.apu;
  const uint8_t source = LoadDirect(unit, Operand(apu, pc, 1));
  const uint8_t destination = Operand(apu, pc, 2);
  const uint8_t result = Op(apu, LoadDirect(unit, destination), source);
  if constexpr (WritesBack) StoreDirect(unit, destination, result);
  return Next(pc, 3);
}

template <BinaryOp Op, bool WritesBack>
uint16_t DirectImmediateModify(SoundUnit& unit, uint16_t pc) {  // op1 immediate, op2 destination
  ApuState& apu = unit.apu;
  const uint8_t destination = Operand(apu, pc, 2);
  const uint8_t result = Op(apu, LoadDirect(unit, destination), Operand(apu, pc, 1));
  if constexpr (WritesBack) StoreDirect(unit, destination, result);
  return Next(pc, 3);
}

template <BinaryOp Op, bool WritesBack>
uint16_t IndirectIndirectModify(SoundUnit& unit, uint16_t pc) {  // (X) op (Y)
  ApuState& apu = unit.apu;
  const uint8_t source = LoadDirect(unit, apu.y);
  const uint8_t result = Op(apu, LoadDirect(unit, apu.x), source);
  if constexpr (WritesBack) StoreDirect(unit, apu.x, result);
  return Next(pc, 1);
}

// ---- read-modify-write of one operand, through one path both ways ----

template <UnaryOp Op, Register R>
uint16_t ImpliedModify(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  apu.*R = Op(apu, apu.*R);
  return Next(pc, 1);
}

template <UnaryOp Op>
uint16_t DirectModify(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  const uint8_t offset = Operand(apu, pc, 1);
  StoreDirect(unit, offset, Op(apu, LoadDirect(unit, offset)));
  return Next(pc, 2);
}

template <UnaryOp Op>
uint16_t DirectIndexedModify(SoundUnit& unit, uint16_t pc) {  // dp+X
  ApuState& apu = unit.apu;
  const uint8_t offset = static_cast<uint8_t>(Operand(apu, pc, 1) + apu.x);
  StoreDirect(unit, offset, Op(apu, LoadDirect(unit, offset)));
  return Next(pc, 2);
}

template <UnaryOp Op>
uint16_t AbsoluteModify(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  const uint16_t address = OperandWord(apu, pc);
  StoreAbsolute(unit, address, Op(apu, LoadAbsolute(unit, address)));
  return Next(pc, 3);
}

template <BinaryOp Op>
uint16_t AbsoluteTestModify(SoundUnit& unit, uint16_t pc) {  // TSET1, TCLR1
  ApuState& apu = unit.apu;
  const uint16_t address = OperandWord(apu, pc);
  StoreAbsolute(unit, address, Op(apu, apu.a, LoadAbsolute(unit, address)));
  return Next(pc, 3);
}

// ---- register transfers ----

template <Register From, Register To, bool SetsFlags>
uint16_t Transfer(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  apu.*To = apu.*From;
  if constexpr (SetsFlags) SetNz(apu, apu.*To);
  return Next(pc, 1);
}

// ---- 16-bit operations on YA and a direct-page word at op1, op1+1 (within the page) ----

template <WordOp Op>
uint16_t DirectWordRead(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  const uint8_t offset = Operand(apu, pc, 1);
  const uint8_t low = LoadDirect(unit, offset);
  const uint16_t word = static_cast<uint16_t>(low | (LoadDirect(unit, static_cast<uint8_t>(offset + 1)) << 8));
  const uint16_t ya = Op(apu, static_cast<uint16_t>((apu.y << 8) | apu.a), word);
  apu.a = static_cast<uint8_t>(ya);
  apu.y = static_cast<uint8_t>(ya >> 8);
  return Next(pc, 2);
}

template <UnaryWordOp Op>
uint16_t DirectWordModify(SoundUnit& unit, uint16_t pc) {  // INCW, DECW: written back low byte first
  ApuState& apu = unit.apu;
  const uint8_t offset = Operand(apu, pc, 1);
  const uint8_t high = static_cast<uint8_t>(offset + 1);
  const uint8_t low = LoadDirect(unit, offset);
  const uint16_t word = Op(apu, static_cast<uint16_t>(low | (LoadDirect(unit, high) << 8)));
  StoreDirect(unit, offset, static_cast<uint8_t>(word));
  StoreDirect(unit, high, static_cast<uint8_t>(word >> 8));
  return Next(pc, 2);
}

inline uint16_t DirectWordWrite(SoundUnit& unit, uint16_t pc) {  // MOVW dp,YA
  ApuState& apu = unit.apu;
  const uint8_t offset = Operand(apu, pc, 1);
  StoreDirect(unit, offset, apu.a);
  StoreDirect(unit, static_cast<uint8_t>(offset + 1), apu.y);
  return Next(pc, 2);
}

// ---- bits ----

template <int Bit, bool Value>
uint16_t DirectBitWrite(SoundUnit& unit, uint16_t pc) {  // SET1, CLR1 dp.bit
  ApuState& apu = unit.apu;
  const uint8_t offset = Operand(apu, pc, 1);
  const uint8_t old = LoadDirect(unit, offset);
  StoreDirect(unit, offset, Value ? (old | (1u << Bit)) : (old & ~(1u << Bit)));
  return Next(pc, 2);
}

// mem.bit operands pack a 13-bit address and a 3-bit bit number into one word.
struct MemoryBit {
  uint16_t address;
  int bit;
};

inline MemoryBit MemoryBitOperand(const ApuState& apu, uint16_t pc) {
  const uint16_t word = OperandWord(apu, pc);
  return {static_cast<uint16_t>(word & 0x1FFF), word >> 13};
}

template <CarryBitOp Op>
uint16_t AbsoluteBitCarry(SoundUnit& unit, uint16_t pc) {  // C op mem.bit
  ApuState& apu = unit.apu;
  const MemoryBit m = MemoryBitOperand(apu, pc);
  apu.carry = Op(apu.carry, (LoadAbsolute(unit, m.address) >> m.bit) & 1);
  return Next(pc, 3);
}

inline uint16_t AbsoluteBitStoreCarry(SoundUnit& unit, uint16_t pc) {  // MOV1 mem.bit,C
  ApuState& apu = unit.apu;
  const MemoryBit m = MemoryBitOperand(apu, pc);
  const uint8_t old = LoadAbsolute(unit, m.address);
  const uint8_t mask = static_cast<uint8_t>(1u << m.bit);
  StoreAbsolute(unit, m.address, apu.carry ? (old | mask) : (old & ~mask));
  return Next(pc, 3);
}

inline uint16_t AbsoluteBitInvert(SoundUnit& unit, uint16_t pc) {  // NOT1 mem.bit
  ApuState& apu = unit.apu;
  const MemoryBit m = MemoryBitOperand(apu, pc);
  StoreAbsolute(unit, m.address, LoadAbsolute(unit, m.address) ^ (1u << m.bit));
  return Next(pc, 3);
}

// ---- branches ----

template <Condition Cond>
uint16_t Branch(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  return BranchIf(pc, Cond(apu), 2, Operand(apu, pc, 1));
}

template <int Bit, bool WhenSet>
uint16_t BranchBit(SoundUnit& unit, uint16_t pc) {  // BBS, BBC dp.bit,rel
  ApuState& apu = unit.apu;
  const bool set = (LoadDirect(unit, Operand(apu, pc, 1)) >> Bit) & 1;
  return BranchIf(pc, set == WhenSet, 3, Operand(apu, pc, 2));
}

template <bool Indexed>
uint16_t CompareBranch(SoundUnit& unit, uint16_t pc) {  // CBNE dp,rel and dp+X,rel: no flags change
  ApuState& apu = unit.apu;
  uint8_t offset = Operand(apu, pc, 1);
  if constexpr (Indexed) offset = static_cast<uint8_t>(offset + apu.x);
  return BranchIf(pc, LoadDirect(unit, offset) != apu.a, 3, Operand(apu, pc, 2));
}

inline uint16_t DecrementBranchDirect(SoundUnit& unit, uint16_t pc) {  // DBNZ dp,rel: no flags change
  ApuState& apu = unit.apu;
  const uint8_t offset = Operand(apu, pc, 1);
  const uint8_t value = static_cast<uint8_t>(LoadDirect(unit, offset) - 1);
  StoreDirect(unit, offset, value);
  return BranchIf(pc, value != 0, 3, Operand(apu, pc, 2));
}

inline uint16_t DecrementBranchY(SoundUnit& unit, uint16_t pc) {  // DBNZ Y,rel
  ApuState& apu = unit.apu;
  --apu.y;
  return BranchIf(pc, apu.y != 0, 2, Operand(apu, pc, 1));
}

// ---- one-byte operations with no operand ----

template <ImpliedOp Op>
uint16_t Implied(SoundUnit& unit, uint16_t pc) {
  Op(unit.apu);
  return Next(pc, 1);
}

template <bool Page1>
uint16_t SetDirectPageFlag(SoundUnit& unit, uint16_t pc) {  // CLRP, SETP
  ApuState& apu = unit.apu;
  apu.psw = Page1 ? (apu.psw | kFlagP) : (apu.psw & ~kFlagP);
  SelectDirectPage(apu);
  return Next(pc, 1);
}

// ---- stack ----

template <Register R>
uint16_t PushRegister(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  Push(apu, apu.*R);
  return Next(pc, 1);
}

template <Register R>
uint16_t PullRegister(SoundUnit& unit, uint16_t pc) {  // POP A/X/Y: no flags change
  ApuState& apu = unit.apu;
  apu.*R = Pull(apu);
  return Next(pc, 1);
}

inline uint16_t PushStatus(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  PackStatus(apu);
  Push(apu, apu.psw);
  return Next(pc, 1);
}

inline uint16_t PullStatus(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  apu.psw = Pull(apu);
  UnpackStatus(apu);
  SelectDirectPage(apu);
  return Next(pc, 1);
}

// ---- jumps, calls and returns ----

inline uint16_t JumpAbsolute(SoundUnit& unit, uint16_t pc) { return OperandWord(unit.apu, pc); }

// JMP [!abs+X] reads its target through the absolute path, so the boot ROM area
// answers with the ROM or the RAM under it.
inline uint16_t JumpIndexedIndirect(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  const uint32_t table = OperandWord(apu, pc) + apu.x;
  const uint8_t low = LoadAbsolute(unit, table);
  return static_cast<uint16_t>(low | (LoadAbsolute(unit, table + 1) << 8));
}

inline uint16_t CallAbsolute(SoundUnit& unit, uint16_t pc) {
  ApuState& apu = unit.apu;
  const uint16_t target = OperandWord(apu, pc);
  PushWord(apu, static_cast<uint16_t>(pc + 3));
  return target;
}

inline uint16_t CallUpperPage(SoundUnit& unit, uint16_t pc) {  // PCALL: $FF00 + op1
  ApuState& apu = unit.apu;
  const uint8_t offset = Operand(apu, pc, 1);
  PushWord(apu, static_cast<uint16_t>(pc + 2));
  return static_cast<uint16_t>(0xFF00 | offset);
}

// The call vectors sit at the top of the 64 bytes under the boot ROM; they are
// taken from that RAM whether or not the ROM is mapped over it.
inline uint16_t ExtraRamVector(const ApuState& apu, int offset) {
  return static_cast<uint16_t>(apu.extraRam[offset] | (apu.extraRam[offset + 1] << 8));
}

template <int N>
uint16_t TableCall(SoundUnit& unit, uint16_t pc) {  // TCALL n: the vector at $FFDE - 2n
  static_assert(N >= 0 && N < 16);
  ApuState& apu = unit.apu;
  PushWord(apu, static_cast<uint16_t>(pc + 1));
  return ExtraRamVector(apu, 30 - 2 * N);
}

inline uint16_t SoftwareInterrupt(SoundUnit& unit, uint16_t pc) {  // BRK: the vector at $FFE0
  ApuState& apu = unit.apu;
  PushWord(apu, static_cast<uint16_t>(pc + 1));
  PackStatus(apu);
  Push(apu, apu.psw);
  apu.psw = static_cast<uint8_t>((apu.psw | kFlagB) & ~kFlagI);
  return ExtraRamVector(apu, 32);
}

inline uint16_t Return(SoundUnit& unit, uint16_t) { return PullWord(unit.apu); }

inline uint16_t ReturnFromInterrupt(SoundUnit& unit, uint16_t) {
  ApuState& apu = unit.apu;
  apu.psw = Pull(apu);
  UnpackStatus(apu);
  SelectDirectPage(apu);
  return PullWord(apu);
}

}  // namespace sorvel::spc700
