#include "memory_map.h"

namespace sorvel {

// The SPC700's boot program as the hardware carries it at $FFC0-$FFFF: it clears
// the zero page, signals $AA/$BB on ports 0 and 1 and then waits for the S-CPU
// to upload a program. The last word is the reset vector, $FFC0.
const uint8_t IplRom[64] = {
    0xCD, 0xEF, 0xBD, 0xE8, 0x00, 0xC6, 0x1D, 0xD0, 0xFC, 0x8F, 0xAA, 0xF4, 0x8F, 0xBB, 0xF5, 0x78,
    0xCC, 0xF4, 0xD0, 0xFB, 0x2F, 0x19, 0xEB, 0xF4, 0xD0, 0xFC, 0x7E, 0xF4, 0xD0, 0x0B, 0xE4, 0xF5,
    0xCB, 0xF4, 0xD7, 0x00, 0xFC, 0xD0, 0xF3, 0xAB, 0x01, 0x10, 0xEF, 0x7E, 0xF4, 0x10, 0xEB, 0xBA,
    0xF6, 0xDA, 0x00, 0xBA, 0xF4, 0xC4, 0xF4, 0xDD, 0x5D, 0xD0, 0xDB, 0x1F, 0x00, 0x00, 0xC0, 0xFF,
};

// address is $00F0-$00FF: the registers as seen from page 0 or an absolute access.
uint8_t ReadIoRegister(SoundUnit& unit, uint16_t address) {
  ApuState& apu = unit.apu;
  switch (address) {
    case 0xF3:
      return ReadDspRegister(unit);
    case 0xFD:
    case 0xFE:
    case 0xFF: {
      // The timer output counters clear when they are read.
      const uint8_t count = apu.ram[address];
      apu.ram[address] = 0;
      return count;
    }
    default:
      return apu.ram[address];
  }
}

void WriteIoRegister(SoundUnit& unit, uint8_t value, uint16_t address) {
  ApuState& apu = unit.apu;
  switch (address) {
    case 0xF1:
      WriteControlRegister(unit, value);
      break;
    case 0xF3:
      DspWriteRegister(unit, value);
      break;
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7:
      // Writes go to the S-CPU side; reads keep seeing what the S-CPU sent.
      apu.outPorts[address - 0xF4] = value;
      break;
    case 0xFA:
    case 0xFB:
    case 0xFC:
      apu.ram[address] = value;
      apu.timerTarget[address - 0xFA] = TimerTargetFromByte(value);
      break;
    case 0xFD:
    case 0xFE:
    case 0xFF:
      break;  // the counters are read-only
    default:
      apu.ram[address] = value;  // $F0 test, $F2 DSP address, $F8-$F9 plain RAM
      break;
  }
}

}  // namespace sorvel
