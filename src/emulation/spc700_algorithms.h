// What each SPC700 operation does to its values and flags, independent of where
// the operands come from. Each function sets its flags in one place; the
// instruction patterns feed them from the addressing modes.
//
// N and Z live together in zeroSign (Z when it is 0, N its bit 7), C in carry and
// V in overflow; H, P, B and I are bits of psw. State is anything with the
// processor's register and flag members: the ApuState itself, or the copy a
// batch keeps in locals.
#pragma once

#include <cstdint>

#include "emulation/apu_state.h"

namespace sorvel::spc700 {

template <class State>
inline void SetNz(State& apu, uint8_t result) {
  apu.zeroSign = result;
}

// A 16-bit result keeps N in the high byte and folds "any bit set" into bit 0.
template <class State>
inline void SetNz16(State& apu, uint16_t result) {
  apu.zeroSign = static_cast<uint8_t>((result >> 8) | (result != 0 ? 1 : 0));
}

// The status word from the live flags, and back.
template <class State>
inline void PackStatus(State& apu) {
  uint8_t psw = apu.psw & 0x3C;
  if (apu.carry) psw |= kFlagC;
  if (apu.zeroSign == 0) psw |= kFlagZ;
  if (apu.overflow) psw |= kFlagV;
  psw |= apu.zeroSign & kFlagN;
  apu.psw = psw;
}

template <class State>
inline void UnpackStatus(State& apu) {
  apu.carry = apu.psw & kFlagC;
  apu.overflow = (apu.psw >> 6) & 1;
  // N and Z share one byte, so a word with both set unpacks to N set, Z clear.
  apu.zeroSign = static_cast<uint8_t>(((apu.psw & kFlagZ) ? 0 : 1) | (apu.psw & kFlagN));
}

template <class State>
inline void ClearHalfCarry(State& apu) {
  apu.psw &= static_cast<uint8_t>(~kFlagH);
}

using CarryBitOp = uint8_t (*)(uint8_t carry, uint8_t bit);

// The 8-bit two-operand operations (MOV into a register, OR, AND, EOR, ADC,
// SBC, CMP) and the shifts, rotations and steps by one are each described
// once, by what their result is and which flags it sets; the functions below
// carry out a description, and the translated code's emitters build host
// code from the same one (spc700_emit_operations.cpp, through the shapes of
// spc700_shapes.h), so a flag rule is written in one place.
struct BinaryOperation {
  enum Kind : uint8_t { kNone, kMove, kOr, kAnd, kXor, kAdd, kSubtract } kind = kNone;
  bool carryIn = false;           // adds C, or takes away the borrow (not C)
  bool setsCarry = false;         // C: the carry out of an add, no borrow out of a subtract
  bool setsOverflow = false;      // V: the signed result does not fit
  bool clearsHalfCarry = false;   // this core never sets H on ADC and SBC, only clears it
  bool keepsDestination = false;  // a compare: only the flags change
};

inline constexpr BinaryOperation kLdOperation{BinaryOperation::kMove};
inline constexpr BinaryOperation kOrOperation{BinaryOperation::kOr};
inline constexpr BinaryOperation kAndOperation{BinaryOperation::kAnd};
inline constexpr BinaryOperation kEorOperation{BinaryOperation::kXor};
inline constexpr BinaryOperation kAdcOperation{BinaryOperation::kAdd, true, true, true, true, false};
inline constexpr BinaryOperation kSbcOperation{BinaryOperation::kSubtract, true, true, true, true, false};
inline constexpr BinaryOperation kCmpOperation{BinaryOperation::kSubtract, false, true, false, false, true};

// a is the register or destination, b the source; N and Z follow the result.
template <BinaryOperation Op, class State>
inline uint8_t Operate(State& apu, uint8_t a, uint8_t b) {
  using K = BinaryOperation;
  int t = 0;
  if constexpr (Op.kind == K::kMove) t = b;
  if constexpr (Op.kind == K::kOr) t = a | b;
  if constexpr (Op.kind == K::kAnd) t = a & b;
  if constexpr (Op.kind == K::kXor) t = a ^ b;
  if constexpr (Op.kind == K::kAdd) t = a + b + (Op.carryIn ? apu.carry : 0);
  if constexpr (Op.kind == K::kSubtract) t = a - b - (Op.carryIn ? 1 - apu.carry : 0);
  if constexpr (Op.clearsHalfCarry) ClearHalfCarry(apu);
  if constexpr (Op.setsCarry) apu.carry = (Op.kind == K::kAdd ? t >= 0x100 : t >= 0) ? 1 : 0;
  if constexpr (Op.setsOverflow) {
    if constexpr (Op.kind == K::kAdd)
      apu.overflow = (~(a ^ b) & (b ^ t) & 0x80) ? 1 : 0;
    else
      apu.overflow = ((a ^ b) & (a ^ t) & 0x80) ? 1 : 0;
  }
  SetNz(apu, static_cast<uint8_t>(t));
  return Op.keepsDestination ? a : static_cast<uint8_t>(t);
}

struct UnaryOperation {
  enum Kind : uint8_t { kNone, kShiftLeft, kShiftRight, kIncrement, kDecrement } kind = kNone;
  bool rotate = false;  // the shifts: C comes in at the other end
};

inline constexpr UnaryOperation kAslOperation{UnaryOperation::kShiftLeft};
inline constexpr UnaryOperation kRolOperation{UnaryOperation::kShiftLeft, true};
inline constexpr UnaryOperation kLsrOperation{UnaryOperation::kShiftRight};
inline constexpr UnaryOperation kRorOperation{UnaryOperation::kShiftRight, true};
inline constexpr UnaryOperation kIncOperation{UnaryOperation::kIncrement};
inline constexpr UnaryOperation kDecOperation{UnaryOperation::kDecrement};

// The shifts put the bit shifted out into C; N and Z follow the result.
template <UnaryOperation Op, class State>
inline uint8_t Operate(State& apu, uint8_t v) {
  using K = UnaryOperation;
  uint8_t r = 0;
  if constexpr (Op.kind == K::kShiftLeft) {
    r = static_cast<uint8_t>((v << 1) | (Op.rotate ? apu.carry : 0));
    apu.carry = v >> 7;
  }
  if constexpr (Op.kind == K::kShiftRight) {
    r = static_cast<uint8_t>((v >> 1) | (Op.rotate ? apu.carry << 7 : 0));
    apu.carry = v & 1;
  }
  if constexpr (Op.kind == K::kIncrement) r = static_cast<uint8_t>(v + 1);
  if constexpr (Op.kind == K::kDecrement) r = static_cast<uint8_t>(v - 1);
  SetNz(apu, r);
  return r;
}

// The operations as the opcode map names them. The compare operations return
// a unchanged, so a pattern may store their result.
template <class State>
inline uint8_t Ld(State& apu, uint8_t a, uint8_t b) {
  return Operate<kLdOperation>(apu, a, b);
}
template <class State>
inline uint8_t Or(State& apu, uint8_t a, uint8_t b) {
  return Operate<kOrOperation>(apu, a, b);
}
template <class State>
inline uint8_t And(State& apu, uint8_t a, uint8_t b) {
  return Operate<kAndOperation>(apu, a, b);
}
template <class State>
inline uint8_t Eor(State& apu, uint8_t a, uint8_t b) {
  return Operate<kEorOperation>(apu, a, b);
}
template <class State>
inline uint8_t Adc(State& apu, uint8_t a, uint8_t b) {
  return Operate<kAdcOperation>(apu, a, b);
}
template <class State>
inline uint8_t Sbc(State& apu, uint8_t a, uint8_t b) {
  return Operate<kSbcOperation>(apu, a, b);
}
template <class State>
inline uint8_t Cmp(State& apu, uint8_t a, uint8_t b) {
  return Operate<kCmpOperation>(apu, a, b);
}
template <class State>
inline uint8_t Asl(State& apu, uint8_t v) {
  return Operate<kAslOperation>(apu, v);
}
template <class State>
inline uint8_t Lsr(State& apu, uint8_t v) {
  return Operate<kLsrOperation>(apu, v);
}
template <class State>
inline uint8_t Rol(State& apu, uint8_t v) {
  return Operate<kRolOperation>(apu, v);
}
template <class State>
inline uint8_t Ror(State& apu, uint8_t v) {
  return Operate<kRorOperation>(apu, v);
}
template <class State>
inline uint8_t Inc(State& apu, uint8_t v) {
  return Operate<kIncOperation>(apu, v);
}
template <class State>
inline uint8_t Dec(State& apu, uint8_t v) {
  return Operate<kDecOperation>(apu, v);
}

template <class State>
inline uint8_t Xcn(State& apu, uint8_t v) {
  const uint8_t r = static_cast<uint8_t>((v >> 4) | (v << 4));
  SetNz(apu, r);
  return r;
}

// Decimal adjust after addition, from the nibbles of A alone: neither H nor the
// incoming carry is consulted, and only a high-nibble overflow sets C.
template <class State>
inline uint8_t Daa(State& apu, uint8_t v) {
  int low = v & 0x0F;
  int high = v >> 4;
  apu.carry = 0;
  if (low > 9) {
    low -= 10;
    ++high;
  }
  if (high > 9) {
    high -= 10;
    apu.carry = 1;
  }
  const uint8_t r = static_cast<uint8_t>(high * 16 + low);
  SetNz(apu, r);
  return r;
}

// TSET1/TCLR1: N and Z come from the old byte AND A; the byte gains or loses A's bits.
template <class State>
inline uint8_t TestSetBits(State& apu, uint8_t a, uint8_t m) {
  SetNz(apu, m & a);
  return m | a;
}

template <class State>
inline uint8_t TestClearBits(State& apu, uint8_t a, uint8_t m) {
  SetNz(apu, m & a);
  return static_cast<uint8_t>(m & ~a);
}

// The word operations on YA and a direct-page word, described in the same way.
struct WordOperation {
  enum Kind : uint8_t { kNone, kMove, kAdd, kSubtract } kind = kNone;
  bool setsCarry = false;          // C: the carry out of the add, no borrow out of the subtract
  bool setsOverflow = false;       // V: the signed result does not fit
  bool clearsHalfCarry = false;    // like ADC, ADDW never sets H, only clears it
  bool halfCarryFromBit7 = false;  // SUBW: H when bit 7 of YA differs from both the word's and the result's
  bool keepsDestination = false;   // CMPW: only the flags change
};

inline constexpr WordOperation kLdwOperation{WordOperation::kMove};
inline constexpr WordOperation kAddwOperation{WordOperation::kAdd, true, true, true, false, false};
inline constexpr WordOperation kSubwOperation{WordOperation::kSubtract, true, true, true, true, false};
inline constexpr WordOperation kCmpwOperation{WordOperation::kSubtract, true, false, false, false, true};

// N and Z follow the 16-bit result.
template <WordOperation Op, class State>
inline uint16_t Operate(State& apu, uint16_t ya, uint16_t w) {
  using K = WordOperation;
  int t = w;
  if constexpr (Op.kind == K::kAdd) t = ya + w;
  if constexpr (Op.kind == K::kSubtract) t = ya - w;
  if constexpr (Op.clearsHalfCarry) ClearHalfCarry(apu);
  if constexpr (Op.halfCarryFromBit7)
    if ((ya ^ w) & (ya ^ t) & 0x80) apu.psw |= kFlagH;
  if constexpr (Op.setsCarry) apu.carry = (Op.kind == K::kAdd ? t >= 0x10000 : t >= 0) ? 1 : 0;
  if constexpr (Op.setsOverflow) {
    if constexpr (Op.kind == K::kAdd)
      apu.overflow = (~(ya ^ w) & (w ^ t) & 0x8000) ? 1 : 0;
    else
      apu.overflow = ((ya ^ w) & (ya ^ t) & 0x8000) ? 1 : 0;
  }
  SetNz16(apu, static_cast<uint16_t>(t));
  return Op.keepsDestination ? ya : static_cast<uint16_t>(t);
}

template <class State>
inline uint16_t Ldw(State& apu, uint16_t ya, uint16_t w) {
  return Operate<kLdwOperation>(apu, ya, w);
}
template <class State>
inline uint16_t Addw(State& apu, uint16_t ya, uint16_t w) {
  return Operate<kAddwOperation>(apu, ya, w);
}
template <class State>
inline uint16_t Subw(State& apu, uint16_t ya, uint16_t w) {
  return Operate<kSubwOperation>(apu, ya, w);
}
template <class State>
inline uint16_t Cmpw(State& apu, uint16_t ya, uint16_t w) {
  return Operate<kCmpwOperation>(apu, ya, w);
}

template <class State>
inline uint16_t Incw(State& apu, uint16_t w) {
  const uint16_t r = static_cast<uint16_t>(w + 1);
  SetNz16(apu, r);
  return r;
}

template <class State>
inline uint16_t Decw(State& apu, uint16_t w) {
  const uint16_t r = static_cast<uint16_t>(w - 1);
  SetNz16(apu, r);
  return r;
}

// N and Z follow the whole 16-bit product.
template <class State>
inline void Mul(State& apu) {
  const uint16_t ya = static_cast<uint16_t>(apu.a * apu.y);
  apu.a = static_cast<uint8_t>(ya);
  apu.y = static_cast<uint8_t>(ya >> 8);
  SetNz16(apu, ya);
}

// A quotient that does not fit in 8 bits is truncated without setting V; only a
// zero divisor sets V, and then A and Y both read $FF.
template <class State>
inline void Div(State& apu) {
  if (apu.x == 0) {
    apu.overflow = 1;
    apu.a = 0xFF;
    apu.y = 0xFF;
  } else {
    const unsigned ya = (apu.y << 8) | apu.a;
    apu.overflow = 0;
    apu.a = static_cast<uint8_t>(ya / apu.x);
    apu.y = static_cast<uint8_t>(ya % apu.x);
  }
  SetNz(apu, apu.a);
}

// The carry-bit operations combine C with one bit of memory.
inline uint8_t Or1(uint8_t carry, uint8_t bit) { return carry | bit; }
inline uint8_t Or1Not(uint8_t carry, uint8_t bit) { return carry | (bit ^ 1); }
inline uint8_t And1(uint8_t carry, uint8_t bit) { return carry & bit; }
inline uint8_t And1Not(uint8_t carry, uint8_t bit) { return carry & (bit ^ 1); }
inline uint8_t Eor1(uint8_t carry, uint8_t bit) { return carry ^ bit; }
inline uint8_t Mov1(uint8_t, uint8_t bit) { return bit; }

// Implied operations of one byte.
template <class State>
inline void Nop(State&) {}
template <class State>
inline void ClearCarry(State& apu) {
  apu.carry = 0;
}
template <class State>
inline void SetCarry(State& apu) {
  apu.carry = 1;
}
template <class State>
inline void ComplementCarry(State& apu) {
  apu.carry ^= 1;
}
template <class State>
inline void ClearOverflow(State& apu) {
  apu.overflow = 0;
  ClearHalfCarry(apu);
}
template <class State>
inline void EnableInterrupts(State& apu) {
  apu.psw |= kFlagI;
}
template <class State>
inline void DisableInterrupts(State& apu) {
  apu.psw &= static_cast<uint8_t>(~kFlagI);
}

}  // namespace sorvel::spc700
