// The processor's view of memory: plain RAM, the I/O registers at $F0-$FF and
// the boot ROM area. The plain cases index RAM directly; everything else goes
// through the out-of-line slow paths in memory_map.cpp.
#pragma once

#include <cstdint>

#include "emulation/sound_unit.h"

namespace sorvel {

// The published 64-byte SPC700 boot program; its last two bytes are the reset vector $FFC0.
extern const uint8_t IplRom[64];

// address is $00F0-$00FF: the registers as seen from page 0 or an absolute access.
inline uint8_t ReadIoRegister(SoundUnit& unit, uint16_t address) {
  ApuState& apu = unit.apu;
  if (address >= 0xFD) {
    // The timer output counters clear when they are read.
    const uint8_t count = apu.ram[address];
    apu.ram[address] = 0;
    return count;
  }
  if (address == 0xF3) return ReadDspRegister(unit);
  return apu.ram[address];
}

// The registers other than the DSP's address and data ports (memory_map.cpp).
void WriteOtherIoRegister(SoundUnit& unit, uint8_t value, uint16_t address);

// The voice registers whose writes act only when they change the value (the
// volumes and envelope settings) or are only stored (SRCN): VOLL, VOLR, SRCN,
// ADSR1, ADSR2 and GAIN. Writing such a register's own value again does
// nothing, which drivers do on every tick.
inline constexpr uint16_t kVoiceRegistersActingOnChange = 0x00F3;

// Key-on and key-off, which drivers clear on every tick: a zero KON keys
// nothing on and is not stored; a KOF that keys off no voice that sounds and
// holds its value already changes nothing either.
inline constexpr uint8_t kKeyOnRegister = 0x4C;
inline constexpr uint8_t kKeyOffRegister = 0x5C;

// True when writing value to the selected DSP register would change nothing;
// the register port tests the same before it acts.
inline bool DspWriteChangesNothing(const SoundUnit& unit, uint8_t value) {
  const ApuState& apu = unit.apu;
  const uint8_t index = apu.ram[0xF2] & 0x7F;
  if ((kVoiceRegistersActingOnChange >> (index & 0x0F)) & 1) return apu.dsp[index] == value;
  if (index == kKeyOnRegister) return value == 0;
  return index == kKeyOffRegister && apu.dsp[index] == value && !(value & apu.keyedVoices);
}

// The DSP's two ports are written on nearly every pass of a driver's loop and
// are handled here; the rest out of line. A rewrite of an unchanged register
// returns without a call.
inline void WriteIoRegister(SoundUnit& unit, uint8_t value, uint16_t address) {
  if (address == 0xF2) {
    unit.apu.ram[0xF2] = value;  // the DSP register address
  } else if (address == 0xF3) {
    if (!DspWriteChangesNothing(unit, value)) DspWriteRegister(unit, value);
  } else {
    WriteOtherIoRegister(unit, value, address);
  }
}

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
