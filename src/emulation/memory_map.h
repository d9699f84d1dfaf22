// The processor's view of memory: plain RAM, the I/O registers at $F0-$FF and
// the boot ROM area. The plain cases index RAM directly; everything else goes
// through the out-of-line slow paths in memory_map.cpp.
#pragma once

#include <cstdint>

#include "emulation/sound_unit.h"

namespace sorvel {

// The published 64-byte SPC700 boot program; its last two bytes are the reset vector $FFC0.
extern const uint8_t IplRom[64];

uint8_t ReadIoRegister(SoundUnit& unit, uint16_t address);
void WriteIoRegister(SoundUnit& unit, uint8_t value, uint16_t address);

inline uint8_t ReadDirectPage(SoundUnit& unit, uint8_t offset) {
  ApuState& apu = unit.apu;
  if (offset >= 0xF0 && apu.directPage == 0) return ReadIoRegister(unit, offset);
  return apu.ram[apu.directPage + offset];
}

inline void WriteDirectPage(SoundUnit& unit, uint8_t value, uint8_t offset) {
  ApuState& apu = unit.apu;
  if (offset >= 0xF0 && apu.directPage == 0) {
    WriteIoRegister(unit, value, offset);
    return;
  }
  apu.ram[apu.directPage + offset] = value;
}

inline uint8_t ReadMemory(SoundUnit& unit, uint32_t address) {
  const uint16_t a = static_cast<uint16_t>(address);
  ApuState& apu = unit.apu;
  if ((a & 0xFFF0) == 0x00F0) return ReadIoRegister(unit, a);
  if (a >= kBootRomBase) return apu.romVisible ? IplRom[a - kBootRomBase] : apu.extraRam[a - kBootRomBase];
  return apu.ram[a];
}

inline void WriteMemory(SoundUnit& unit, uint8_t value, uint32_t address) {
  const uint16_t a = static_cast<uint16_t>(address);
  ApuState& apu = unit.apu;
  if ((a & 0xFFF0) == 0x00F0) {
    WriteIoRegister(unit, value, a);
  } else if (a >= kBootRomBase) {
    apu.extraRam[a - kBootRomBase] = value;
  } else {
    apu.ram[a] = value;
  }
}

}  // namespace sorvel
