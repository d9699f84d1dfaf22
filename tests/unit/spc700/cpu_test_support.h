// Shared helpers of the SPC700 tests: a fresh unit with a program assembled
// into RAM, stepping, and the status word as text for failure messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "emulation/sound_unit.h"
#include "tools/spc700_assembler.h"

namespace sorvel::test {

inline constexpr uint16_t kProgramStart = 0x0200;

// A unit in its power-on state (RAM $FF, boot ROM visible, page 0, sp $FF).
inline std::unique_ptr<SoundUnit> FreshUnit() {
  auto unit = std::make_unique<SoundUnit>();
  ResetApu(*unit);
  return unit;
}

// Copies bytes into RAM at origin (wrapping at $FFFF) and points pc at them;
// returns the address just past them.
inline uint16_t PlaceCode(SoundUnit& unit, const std::vector<uint8_t>& bytes, uint16_t origin) {
  uint16_t at = origin;
  for (uint8_t b : bytes) unit.apu.ram[at++] = b;
  unit.apu.pc = origin;
  return at;
}

inline uint16_t LoadProgram(SoundUnit& unit, std::string_view source, uint16_t origin = kProgramStart) {
  return PlaceCode(unit, Assemble(source, origin), origin);
}

inline void Step(SoundUnit& unit, int count = 1) {
  for (int i = 0; i < count; ++i) ExecuteInstruction(unit);
}

// What a chunk of `speed` timer steps does when every instruction runs on its own: 32
// instructions a step, then the timers; `sound` (when given) gets the chunk's mix.
inline void RunChunkBySingleSteps(SoundUnit& unit, int speed, int16_t* sound = nullptr, int samples = 0) {
  for (int step = 0; step < speed; ++step) {
    Step(unit, 32);
    AdvanceTimers(unit.apu);
  }
  if (sound) MixSamples(unit, sound, samples);
}

// Runs until pc reaches end; false if it has not after limit instructions.
inline bool RunTo(SoundUnit& unit, uint16_t end, int limit = 1000) {
  for (int i = 0; i < limit && unit.apu.pc != end; ++i) ExecuteInstruction(unit);
  return unit.apu.pc == end;
}

inline void SetStatus(SoundUnit& unit, uint8_t psw) {
  unit.apu.psw = psw;
  UnpackStatus(unit.apu);
  unit.apu.directPage = (psw & kFlagP) ? 0x100 : 0;
}

inline uint8_t Status(SoundUnit& unit) {
  PackStatus(unit.apu);
  return unit.apu.psw;
}

// "NV-B-I-C" style: the letter where the flag is set, '.' where it is clear.
inline std::string FlagText(uint8_t psw) {
  static constexpr char kLetters[] = "NVPBHIZC";
  std::string text;
  for (int bit = 7; bit >= 0; --bit) text += (psw >> bit) & 1 ? kLetters[7 - bit] : '.';
  return text;
}

// The first place where two units' processor-side state differs, as text such
// as "ram[$0234]: 12 vs 34" (expected first); empty when they agree. Covers the
// registers, the status word with the live flags packed into it, the live
// flags themselves, the selected page, RAM, the RAM under the boot ROM, the DSP
// register file, the ports and the timers. N and Z are compared by what they
// mean, not by the byte that holds them.
inline std::string FirstDifference(const SoundUnit& expected, const SoundUnit& actual) {
  const ApuState& e = expected.apu;
  const ApuState& g = actual.apu;
  char text[96];
  auto differs = [&](const char* name, int index, unsigned want, unsigned got, int digits) {
    if (want == got) return false;
    if (index < 0)
      std::snprintf(text, sizeof text, "%s: %0*X vs %0*X", name, digits, want, digits, got);
    else
      std::snprintf(text, sizeof text, "%s[$%04X]: %0*X vs %0*X", name, index, digits, want, digits, got);
    return true;
  };
  auto packed = [](const ApuState& apu) {
    uint8_t psw = apu.psw & (kFlagP | kFlagB | kFlagH | kFlagI);
    if (apu.carry) psw |= kFlagC;
    if (apu.zeroSign == 0) psw |= kFlagZ;
    if (apu.overflow) psw |= kFlagV;
    return static_cast<uint8_t>(psw | (apu.zeroSign & kFlagN));
  };
  if (differs("pc", -1, e.pc, g.pc, 4) || differs("a", -1, e.a, g.a, 2) || differs("x", -1, e.x, g.x, 2) ||
      differs("y", -1, e.y, g.y, 2) || differs("sp", -1, e.sp, g.sp, 2))
    return text;
  if (packed(e) != packed(g)) return "psw: " + FlagText(packed(e)) + " vs " + FlagText(packed(g));
  if (differs("carry", -1, e.carry, g.carry, 2) || differs("overflow", -1, e.overflow, g.overflow, 2) ||
      differs("directPage", -1, e.directPage, g.directPage, 4) ||
      differs("romVisible", -1, e.romVisible, g.romVisible, 2) ||
      differs("keyedVoices", -1, e.keyedVoices, g.keyedVoices, 2) ||
      differs("timerPrescaler", -1, e.timerPrescaler, g.timerPrescaler, 2))
    return text;
  for (int n = 0; n < 4; ++n)
    if (differs("outPorts", n, e.outPorts[n], g.outPorts[n], 2)) return text;
  for (int n = 0; n < 3; ++n)
    if (differs("timerCount", n, e.timerCount[n], g.timerCount[n], 3) ||
        differs("timerTarget", n, e.timerTarget[n], g.timerTarget[n], 3) ||
        differs("timerEnabled", n, e.timerEnabled[n], g.timerEnabled[n], 1))
      return text;
  for (int n = 0; n < 128; ++n)
    if (differs("dsp", n, e.dsp[n], g.dsp[n], 2)) return text;
  for (int n = 0; n < 64; ++n)
    if (differs("extraRam", kBootRomBase + n, e.extraRam[n], g.extraRam[n], 2)) return text;
  if (std::memcmp(e.ram, g.ram, kRamSize) == 0) return {};
  for (uint32_t n = 0; n < kRamSize; ++n)
    if (differs("ram", static_cast<int>(n), e.ram[n], g.ram[n], 2)) return text;
  return {};
}

}  // namespace sorvel::test
