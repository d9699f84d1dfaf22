// What each SPC700 operation does to its values and flags, independent of where
// the operands come from. Each function sets its flags in one place; the
// instruction patterns feed them from the addressing modes.
//
// N and Z live together in zeroSign (Z when it is 0, N its bit 7), C in carry and
// V in overflow; H, P, B and I are bits of psw.
#pragma once

#include <cstdint>

#include "emulation/apu_state.h"

namespace sorvel::spc700 {

inline void SetNz(ApuState& apu, uint8_t result) { apu.zeroSign = result; }

// A 16-bit result keeps N in the high byte and folds "any bit set" into bit 0.
inline void SetNz16(ApuState& apu, uint16_t result) {
  apu.zeroSign = static_cast<uint8_t>((result >> 8) | (result != 0 ? 1 : 0));
}

inline void ClearHalfCarry(ApuState& apu) { apu.psw &= static_cast<uint8_t>(~kFlagH); }

// Two-operand operations: a is the register or destination, b the source. The
// compare operations return a unchanged, so a pattern may store their result.
using BinaryOp = uint8_t (*)(ApuState&, uint8_t a, uint8_t b);
using UnaryOp = uint8_t (*)(ApuState&, uint8_t value);
using WordOp = uint16_t (*)(ApuState&, uint16_t ya, uint16_t word);
using UnaryWordOp = uint16_t (*)(ApuState&, uint16_t word);
using CarryBitOp = uint8_t (*)(uint8_t carry, uint8_t bit);
using ImpliedOp = void (*)(ApuState&);

// MOV into a register: the value replaces it and sets N and Z.
inline uint8_t Ld(ApuState& apu, uint8_t, uint8_t b) {
  SetNz(apu, b);
  return b;
}

inline uint8_t Or(ApuState& apu, uint8_t a, uint8_t b) {
  const uint8_t r = a | b;
  SetNz(apu, r);
  return r;
}

inline uint8_t And(ApuState& apu, uint8_t a, uint8_t b) {
  const uint8_t r = a & b;
  SetNz(apu, r);
  return r;
}

inline uint8_t Eor(ApuState& apu, uint8_t a, uint8_t b) {
  const uint8_t r = a ^ b;
  SetNz(apu, r);
  return r;
}

// This core never sets H on addition; it only clears it.
inline uint8_t Adc(ApuState& apu, uint8_t a, uint8_t b) {
  const int t = a + b + apu.carry;
  ClearHalfCarry(apu);
  apu.carry = t >= 0x100 ? 1 : 0;
  apu.overflow = (~(a ^ b) & (b ^ t) & 0x80) ? 1 : 0;
  SetNz(apu, static_cast<uint8_t>(t));
  return static_cast<uint8_t>(t);
}

// As with ADC, SBC clears H and never sets it.
inline uint8_t Sbc(ApuState& apu, uint8_t a, uint8_t b) {
  const int t = a - b + apu.carry - 1;
  ClearHalfCarry(apu);
  apu.carry = t >= 0 ? 1 : 0;
  apu.overflow = ((a ^ b) & (a ^ t) & 0x80) ? 1 : 0;
  SetNz(apu, static_cast<uint8_t>(t));
  return static_cast<uint8_t>(t);
}

inline uint8_t Cmp(ApuState& apu, uint8_t a, uint8_t b) {
  const int t = a - b;
  apu.carry = t >= 0 ? 1 : 0;
  SetNz(apu, static_cast<uint8_t>(t));
  return a;
}

inline uint8_t Asl(ApuState& apu, uint8_t v) {
  apu.carry = v >> 7;
  const uint8_t r = static_cast<uint8_t>(v << 1);
  SetNz(apu, r);
  return r;
}

inline uint8_t Lsr(ApuState& apu, uint8_t v) {
  apu.carry = v & 1;
  const uint8_t r = v >> 1;
  SetNz(apu, r);
  return r;
}

inline uint8_t Rol(ApuState& apu, uint8_t v) {
  const uint8_t r = static_cast<uint8_t>((v << 1) | apu.carry);
  apu.carry = v >> 7;
  SetNz(apu, r);
  return r;
}

inline uint8_t Ror(ApuState& apu, uint8_t v) {
  const uint8_t r = static_cast<uint8_t>((v >> 1) | (apu.carry << 7));
  apu.carry = v & 1;
  SetNz(apu, r);
  return r;
}

inline uint8_t Inc(ApuState& apu, uint8_t v) {
  const uint8_t r = static_cast<uint8_t>(v + 1);
  SetNz(apu, r);
  return r;
}

inline uint8_t Dec(ApuState& apu, uint8_t v) {
  const uint8_t r = static_cast<uint8_t>(v - 1);
  SetNz(apu, r);
  return r;
}

inline uint8_t Xcn(ApuState& apu, uint8_t v) {
  const uint8_t r = static_cast<uint8_t>((v >> 4) | (v << 4));
  SetNz(apu, r);
  return r;
}

// Decimal adjust after addition, from the nibbles of A alone: neither H nor the
// incoming carry is consulted, and only a high-nibble overflow sets C.
inline uint8_t Daa(ApuState& apu, uint8_t v) {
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
inline uint8_t TestSetBits(ApuState& apu, uint8_t a, uint8_t m) {
  SetNz(apu, m & a);
  return m | a;
}

inline uint8_t TestClearBits(ApuState& apu, uint8_t a, uint8_t m) {
  SetNz(apu, m & a);
  return static_cast<uint8_t>(m & ~a);
}

inline uint16_t Ldw(ApuState& apu, uint16_t, uint16_t w) {
  SetNz16(apu, w);
  return w;
}

// Like ADC, ADDW never sets H.
inline uint16_t Addw(ApuState& apu, uint16_t ya, uint16_t w) {
  const uint32_t t = uint32_t{ya} + w;
  ClearHalfCarry(apu);
  apu.carry = t >= 0x10000 ? 1 : 0;
  apu.overflow = (~(ya ^ w) & (w ^ t) & 0x8000) ? 1 : 0;
  SetNz16(apu, static_cast<uint16_t>(t));
  return static_cast<uint16_t>(t);
}

// SUBW sets H when bit 7 of YA differs from both the word's and the result's.
inline uint16_t Subw(ApuState& apu, uint16_t ya, uint16_t w) {
  const int t = ya - w;
  ClearHalfCarry(apu);
  if ((ya ^ w) & (ya ^ t) & 0x80) apu.psw |= kFlagH;
  apu.carry = t >= 0 ? 1 : 0;
  apu.overflow = ((ya ^ w) & (ya ^ t) & 0x8000) ? 1 : 0;
  SetNz16(apu, static_cast<uint16_t>(t));
  return static_cast<uint16_t>(t);
}

inline uint16_t Cmpw(ApuState& apu, uint16_t ya, uint16_t w) {
  const int t = ya - w;
  apu.carry = t >= 0 ? 1 : 0;
  SetNz16(apu, static_cast<uint16_t>(t));
  return ya;
}

inline uint16_t Incw(ApuState& apu, uint16_t w) {
  const uint16_t r = static_cast<uint16_t>(w + 1);
  SetNz16(apu, r);
  return r;
}

inline uint16_t Decw(ApuState& apu, uint16_t w) {
  const uint16_t r = static_cast<uint16_t>(w - 1);
  SetNz16(apu, r);
  return r;
}

// N and Z follow the whole 16-bit product.
inline void Mul(ApuState& apu) {
  const uint16_t ya = static_cast<uint16_t>(apu.a * apu.y);
  apu.a = static_cast<uint8_t>(ya);
  apu.y = static_cast<uint8_t>(ya >> 8);
  SetNz16(apu, ya);
}

// A quotient that does not fit in 8 bits is truncated without setting V; only a
// zero divisor sets V, and then A and Y both read $FF.
inline void Div(ApuState& apu) {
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
inline void Nop(ApuState&) {}
inline void ClearCarry(ApuState& apu) { apu.carry = 0; }
inline void SetCarry(ApuState& apu) { apu.carry = 1; }
inline void ComplementCarry(ApuState& apu) { apu.carry ^= 1; }
inline void ClearOverflow(ApuState& apu) {
  apu.overflow = 0;
  ClearHalfCarry(apu);
}
inline void EnableInterrupts(ApuState& apu) { apu.psw |= kFlagI; }
inline void DisableInterrupts(ApuState& apu) { apu.psw &= static_cast<uint8_t>(~kFlagI); }

}  // namespace sorvel::spc700
