// The only ways an SPC700 instruction touches memory. Opcode and operand bytes,
// the pointers of the indirect modes and the stack live in plain RAM and bypass
// the I/O decoding; every other operand goes through the direct-page or the
// absolute path of the memory map, so a read of $FD-$FF clears a timer counter
// and a write to $F3 reaches the DSP whichever instruction makes it.
#pragma once

#include <cstdint>

#include "memory_map.h"

namespace sorvel::spc700 {

inline constexpr uint16_t kStackPage = 0x0100;

// The 64 KB of RAM and the 64 bytes under the boot ROM of a register set: its
// own members here; a register set that finds them elsewhere overloads these
// in its namespace (found by argument-dependent lookup).
template <class State>
inline auto* RamOf(State& apu) {
  return apu.ram;
}

template <class State>
inline auto* ExtraRamOf(State& apu) {
  return apu.extraRam;
}

// Operand byte n of the instruction at pc; fetches wrap from $FFFF to $0000.
template <class State>
inline uint8_t Operand(const State& apu, uint16_t pc, int n) {
  return RamOf(apu)[static_cast<uint16_t>(pc + n)];
}

// The 16-bit operand op2:op1.
template <class State>
inline uint16_t OperandWord(const State& apu, uint16_t pc) {
  return static_cast<uint16_t>(Operand(apu, pc, 1) | (Operand(apu, pc, 2) << 8));
}

// The address after an instruction of this length (or a branch's target), in 16 bits.
inline uint16_t Next(uint16_t pc, int step) { return static_cast<uint16_t>(pc + step); }

inline uint8_t LoadDirect(SoundUnit& unit, uint8_t offset) { return ReadDirectPage(unit, offset); }
inline void StoreDirect(SoundUnit& unit, uint8_t offset, uint8_t value) { WriteDirectPage(unit, value, offset); }

inline uint8_t LoadAbsolute(SoundUnit& unit, uint32_t address) { return ReadMemory(unit, address); }
inline void StoreAbsolute(SoundUnit& unit, uint32_t address, uint8_t value) { WriteMemory(unit, value, address); }

// The pointer of [dp+X] and [dp]+Y: a little-endian word in RAM in the selected
// page. Its second byte is simply the next RAM byte, so offset $FF takes its high
// byte from the first byte of the following page.
template <class State>
inline uint16_t DirectPointer(const State& apu, uint8_t offset) {
  const uint32_t at = apu.directPage + offset;
  return static_cast<uint16_t>(RamOf(apu)[at] | (RamOf(apu)[at + 1] << 8));
}

// The stack is always page 1; sp wraps within 8 bits.
template <class State>
inline void Push(State& apu, uint8_t value) {
  RamOf(apu)[kStackPage + apu.sp] = value;
  --apu.sp;
}

template <class State>
inline uint8_t Pull(State& apu) {
  ++apu.sp;
  return RamOf(apu)[kStackPage + apu.sp];
}

// Return addresses go high byte first, so they pull back low byte first.
template <class State>
inline void PushWord(State& apu, uint16_t value) {
  Push(apu, static_cast<uint8_t>(value >> 8));
  Push(apu, static_cast<uint8_t>(value));
}

template <class State>
inline uint16_t PullWord(State& apu) {
  const uint8_t low = Pull(apu);
  return static_cast<uint16_t>(low | (Pull(apu) << 8));
}

// P selects the direct page. The instructions that change P (CLRP, SETP, POP
// PSW, RETI) call this after changing it; reset and restore select the page
// from the status word themselves.
template <class State>
inline void SelectDirectPage(State& apu) {
  apu.directPage = (apu.psw & kFlagP) ? 0x100 : 0;
}

}  // namespace sorvel::spc700
