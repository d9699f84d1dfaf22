// Reset puts the sound unit into its power-on state; restore puts the loaded
// song image into it.
#include <cstring>

#include "memory_map.h"

namespace sorvel {

namespace {

// Control register bits 4 and 5: clear in-ports 0-1 and 2-3.
constexpr uint8_t kControlClearPorts = 0x30;

}  // namespace

void ResetApu(SoundUnit& unit) {
  ApuState& apu = unit.apu;
  std::memset(apu.ram, 0xFF, sizeof apu.ram);
  std::memset(apu.outPorts, 0, sizeof apu.outPorts);
  apu.directPage = 0;
  std::memcpy(apu.ram + kBootRomBase, IplRom, sizeof IplRom);
  std::memcpy(apu.extraRam, IplRom, sizeof IplRom);
  apu.pc = static_cast<uint16_t>(apu.ram[0xFFFE] | (apu.ram[0xFFFF] << 8));
  apu.a = apu.y = apu.x = 0;
  apu.sp = 0xFF;
  apu.psw = 0;
  UnpackStatus(apu);
  apu.romVisible = 1;
  apu.ram[0xF1] = 0x80;
  for (int n = 0; n < 3; ++n) {
    apu.timerEnabled[n] = false;
    apu.timerCount[n] = 0;
    apu.timerTarget[n] = 0;
  }
  DspReset(unit);
}

void RestoreApu(SoundUnit& unit) {
  ApuState& apu = unit.apu;
  const ApuSnapshot& image = unit.snapshot;
  apu.pc = image.pc;
  apu.a = image.a;
  apu.x = image.x;
  apu.y = image.y;
  apu.psw = image.psw;
  apu.sp = image.sp;
  std::memcpy(apu.ram, image.ram, sizeof apu.ram);
  std::memcpy(apu.extraRam, image.extraRam, sizeof apu.extraRam);
  std::memcpy(apu.dsp, image.dsp, sizeof apu.dsp);
  for (int n = 0; n < 4; ++n) apu.outPorts[n] = apu.ram[0xF4 + n];
  apu.timerPrescaler = 0;
  for (int n = 0; n < 3; ++n) apu.timerTarget[n] = TimerTargetFromByte(apu.ram[0xFA + n]);
  // The control byte's port-clear bits (4 and 5) act at the moment a program
  // writes them; they are not state. Replaying them would wipe the in-port
  // bytes the image holds, which is where a driver finds its song number, so
  // the restore replays only the timer enables and the boot ROM's visibility
  // and keeps the image's byte at $F1.
  const uint8_t control = apu.ram[0xF1];
  WriteControlRegister(unit, static_cast<uint8_t>(control & ~kControlClearPorts));
  apu.ram[0xF1] = control;
  UnpackStatus(apu);
  apu.directPage = (apu.psw & kFlagP) ? 0x100 : 0;
  DspRebuildFromRegisters(unit);
}

}  // namespace sorvel
