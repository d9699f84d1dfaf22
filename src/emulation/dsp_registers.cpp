// Placeholder register port: a plain 128-byte store until the voice engine lands.
#include <cstring>

#include "emulation/sound_unit.h"

namespace sorvel {

void DspWriteRegister(SoundUnit& unit, uint8_t value) { unit.apu.dsp[unit.apu.ram[0xF2] & 0x7F] = value; }

uint8_t ReadDspRegister(SoundUnit& unit) { return unit.apu.dsp[unit.apu.ram[0xF2] & 0x7F]; }

void DspReset(SoundUnit& unit) {
  std::memset(unit.apu.dsp, 0, sizeof unit.apu.dsp);
  unit.apu.dsp[0x7C] = 0xFF;
  unit.apu.dsp[0x6C] = 0x60;
  unit.apu.keyedVoices = 0;
}

void DspRebuildFromRegisters(SoundUnit& unit) { unit.dsp.muted = false; }

}  // namespace sorvel
