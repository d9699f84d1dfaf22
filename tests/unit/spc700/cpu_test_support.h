// Shared helpers of the SPC700 tests: a fresh unit with a program assembled
// into RAM, stepping, and the status word as text for failure messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace sorvel::test
