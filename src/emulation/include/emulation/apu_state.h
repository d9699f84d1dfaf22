// The emulated SNES sound unit: SPC700 registers and RAM, the three timers, the
// four communication ports, the 64 bytes under the boot ROM and the S-DSP's
// register file. The derived DSP state (voices, echo) lives in dsp_state.h.
#pragma once

#include <cstdint>

namespace sorvel {

// Processor status word bits.
inline constexpr uint8_t kFlagN = 0x80;
inline constexpr uint8_t kFlagV = 0x40;
inline constexpr uint8_t kFlagP = 0x20;
inline constexpr uint8_t kFlagB = 0x10;
inline constexpr uint8_t kFlagH = 0x08;
inline constexpr uint8_t kFlagI = 0x04;
inline constexpr uint8_t kFlagZ = 0x02;
inline constexpr uint8_t kFlagC = 0x01;

inline constexpr uint32_t kRamSize = 0x10000;
inline constexpr uint16_t kBootRomBase = 0xFFC0;

struct ApuState {
  uint8_t romVisible = 0;        // control bit 7: absolute reads of $FFC0-$FFFF see the boot ROM
  uint8_t keyedVoices = 0;       // bit n while voice n is keyed on
  uint8_t outPorts[4] = {};      // what the program last wrote to $F4-$F7 (the S-CPU's view)
  uint8_t dsp[128] = {};         // the S-DSP register file
  uint8_t extraRam[64] = {};     // the RAM that lies under the boot ROM
  uint16_t timerCount[3] = {};   // divider counts, 0 .. target-1
  uint16_t timerTarget[3] = {};  // divider targets, 1..256 (a written 0 means 256)
  bool timerEnabled[3] = {};
  uint16_t pc = 0;
  alignas(64) uint8_t ram[kRamSize] = {};
  uint16_t directPage = 0;      // $0000 or $0100; always follows PSW bit P
  uint8_t carry = 0;            // live C, 0 or 1
  uint8_t zeroSign = 0;         // live N and Z: Z when 0, N is bit 7
  uint8_t overflow = 0;         // live V, 0 or 1
  uint32_t timerPrescaler = 0;  // timer steps counted for the 8 kHz timers 0 and 1
  uint8_t psw = 0;              // P, B, H, I are authoritative here while running
  uint8_t a = 0;
  uint8_t y = 0;
  uint8_t x = 0;
  uint8_t sp = 0;
};

// A timer's divider target as the byte at $FA-$FC sets it: 0 stands for 256.
inline uint16_t TimerTargetFromByte(uint8_t value) { return value == 0 ? 256 : value; }

// The loaded song image: what a load fills and what every stop rewinds to.
struct ApuSnapshot {
  uint8_t ram[kRamSize] = {};
  uint8_t dsp[128] = {};
  uint8_t extraRam[64] = {};
  uint8_t psw = 0;
  uint8_t a = 0;
  uint8_t y = 0;
  uint8_t x = 0;
  uint8_t sp = 0;
  uint16_t pc = 0;
};

}  // namespace sorvel
