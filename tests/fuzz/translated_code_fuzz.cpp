// Translated code against the opcode map. One unit is made from the input and run three ways
// from the same start, chunk by chunk:
//   stepped     one instruction at a time through the opcode map, a timer step after every 32;
//   chunked     RunChunk, as the player runs it: batches that look for idle loops run on the
//               opcode map's batch path, the rest in translated code;
//   translated  timer steps whose batches never look for idle loops, so translated code runs
//               all of it (where translations run at all).
// After every chunk the whole unit must be the same in all three: registers, flags, RAM, the
// RAM under the boot ROM, DSP registers, ports and timers, and the sound mixed.
//
// Input (every field optional, zero past the end):
//   0      choices: bits 0-1 where the code goes ($0000 in page 0, $0100 in page 1 under the
//          stack, $0200, $FF00 running into the boot ROM's page), bit 2 page 1 selected,
//          bit 3 a random unit (RAM and DSP registers from a generator keyed by bytes 10-13),
//          bits 4-5 timer steps per chunk (1, 2, 4 or 8)
//   1-5    sp, a, x, y, psw
//   6      control register ($F1); 7-9 timer targets ($FA-$FC)
//   10     code length - 1 (in a random unit, 10-13 are the generator's key)
//   11...  the code, then data for the direct pages and $0300 on
// Data the input does not reach is words pointing at the I/O registers $00F0-$00FF, so every
// indirect and indexed operand reads or writes a port, a timer or the DSP by default.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "emulation/spc700_execute.h"
#include "emulation/sound_unit.h"
#include "fuzz_support.h"

namespace {

using namespace sorvel;

constexpr int kChunks = 4;
constexpr int kSamples = 32;
constexpr int kInstructionsPerStep = 32;

// The target's own loops over the 64 KiB of RAM are not instrumented: their coverage says nothing
// and their comparisons would cost more than the run itself.
#define SORVEL_NOT_COVERED __attribute__((no_sanitize("coverage", "address")))

// Whether two blocks of RAM are equal, a word at a time.
SORVEL_NOT_COVERED bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
  uint64_t differ = 0;
  for (size_t at = 0; at + 8 <= size; at += 8) {
    uint64_t x, y;
    __builtin_memcpy(&x, a + at, 8);
    __builtin_memcpy(&y, b + at, 8);
    differ |= x ^ y;
  }
  return differ == 0;
}

// The first field where two units differ, named; empty when they agree.
SORVEL_NOT_COVERED std::string FirstDifference(const ApuState& want, const ApuState& got) {
  char text[96];
#define SORVEL_FIELD(field)                                                                  \
  if (want.field != got.field) {                                                             \
    std::snprintf(text, sizeof text, #field ": %X vs %X", static_cast<unsigned>(want.field), \
                  static_cast<unsigned>(got.field));                                         \
    return text;                                                                             \
  }
  // clang-format off
  SORVEL_FIELD(pc) SORVEL_FIELD(a) SORVEL_FIELD(x) SORVEL_FIELD(y) SORVEL_FIELD(sp) SORVEL_FIELD(carry)
  SORVEL_FIELD(overflow) SORVEL_FIELD(directPage) SORVEL_FIELD(romVisible) SORVEL_FIELD(keyedVoices)
  SORVEL_FIELD(timerPrescaler)
#undef SORVEL_FIELD
  // N and Z by what they mean, P B H I from the status byte.
  if ((want.zeroSign == 0) != (got.zeroSign == 0) || (want.zeroSign & 0x80) != (got.zeroSign & 0x80)) return "N or Z";
  // clang-format on
  if ((want.psw & (kFlagP | kFlagB | kFlagH | kFlagI)) != (got.psw & (kFlagP | kFlagB | kFlagH | kFlagI))) return "psw";
  for (int n = 0; n < 3; ++n) {
    if (want.timerCount[n] != got.timerCount[n] || want.timerTarget[n] != got.timerTarget[n] ||
        want.timerEnabled[n] != got.timerEnabled[n]) {
      return "timer " + std::to_string(n);
    }
  }
  if (std::memcmp(want.outPorts, got.outPorts, sizeof want.outPorts) != 0) return "out-ports";
  if (std::memcmp(want.dsp, got.dsp, sizeof want.dsp) != 0) return "DSP registers";
  if (std::memcmp(want.extraRam, got.extraRam, sizeof want.extraRam) != 0) return "RAM under the boot ROM";
  if (SameBytes(want.ram, got.ram, kRamSize)) return {};
  for (uint32_t at = 0; at < kRamSize; ++at) {
    if (want.ram[at] != got.ram[at]) {
      std::snprintf(text, sizeof text, "ram[$%04X]: %02X vs %02X", at, want.ram[at], got.ram[at]);
      return text;
    }
  }
  return {};
}

// xorshift64*: quick, and the same bytes for the same key everywhere.
SORVEL_NOT_COVERED void FillRandom(uint64_t& state, uint8_t* bytes, size_t size) {
  for (size_t n = 0; n < size; ++n) {
    state ^= state >> 12, state ^= state << 25, state ^= state >> 27;
    bytes[n] = static_cast<uint8_t>((state * 0x2545F4914F6CDD1Dull) >> 56);
  }
}

SORVEL_NOT_COVERED void Build(SoundUnit& unit, const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t choices = input.Byte();
  const uint8_t sp = input.Byte(), a = input.Byte(), x = input.Byte(), y = input.Byte(), psw = input.Byte();
  const uint8_t control = input.Byte();
  const uint8_t targets[3] = {input.Byte(), input.Byte(), input.Byte()};
  ResetApu(unit);
  ApuState& apu = unit.apu;
  // Every word of RAM points into the I/O page.
  for (uint32_t at = 0; at < kRamSize; at += 2) {
    apu.ram[at] = static_cast<uint8_t>(0xF0 | ((at >> 1) & 0x0F));
    apu.ram[at + 1] = 0x00;
  }
  if (choices & 8) {
    uint64_t state = 0x9E3779B97F4A7C15ull ^ input.Long();
    FillRandom(state, apu.ram, kRamSize);
    FillRandom(state, apu.extraRam, sizeof apu.extraRam);
    auto random = [&state] {
      uint8_t b;
      FillRandom(state, &b, 1);
      return b;
    };
    for (int reg = 0; reg < 128; ++reg) {
      apu.ram[0xF2] = static_cast<uint8_t>(reg);
      DspWriteRegister(unit, static_cast<uint8_t>(random()));
    }
  } else {
    const size_t length = 1 + input.Byte();
    static constexpr uint16_t kOrigins[4] = {0x0000, 0x0100, 0x0200, 0xFF00};
    uint16_t at = kOrigins[choices & 3];
    apu.pc = at;
    for (size_t n = 0; n < length && input.Left() > 0; ++n) apu.ram[at++] = input.Byte();
    // Data: the direct pages (not the I/O registers) and $0300 on, skipping the code.
    const uint16_t codeFrom = kOrigins[choices & 3];
    for (uint32_t place = 0; place < kRamSize && input.Left() > 0; ++place) {
      if (place >= 0xF0 && place < 0x100) continue;
      if (place >= 0x200 && place < 0x300) continue;
      if (static_cast<uint16_t>(place - codeFrom) < length) continue;
      apu.ram[place] = input.Byte();
    }
  }
  if (choices & 8) apu.pc = static_cast<uint16_t>(a | (x << 8));
  apu.sp = sp;
  apu.a = a;
  apu.x = x;
  apu.y = y;
  apu.psw = static_cast<uint8_t>((psw & ~kFlagP) | ((choices & 4) ? kFlagP : 0));
  UnpackStatus(apu);
  apu.directPage = (apu.psw & kFlagP) ? 0x100 : 0;
  for (int n = 0; n < 3; ++n) apu.ram[0xFA + n] = targets[n];
  WriteControlRegister(unit, control);
}

// Steps of 32 instructions each through the opcode map, then the mix.
void StepChunk(SoundUnit& unit, int speed, int16_t* sound) {
  for (int step = 0; step < speed; ++step) {
    for (int n = 0; n < kInstructionsPerStep; ++n) ExecuteInstruction(unit);
    AdvanceTimers(unit.apu);
  }
  MixSamples(unit, sound, kSamples);
}

// Steps whose batches never look for idle loops, then the mix.
void TranslatedChunk(SoundUnit& unit, int speed, int16_t* sound) {
  IdleLoop noTries;
  noTries.retryAt = UINT32_MAX;
  for (int step = 0; step < speed;) {
    const int ran = RunTimerSteps(unit, speed - step, kInstructionsPerStep, noTries);
    if (ran < 1) fuzz::Fail("RunTimerSteps ran no step");
    step += ran;
  }
  MixSamples(unit, sound, kSamples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto stepped = std::make_unique<SoundUnit>();
  static auto chunked = std::make_unique<SoundUnit>();
  static auto translated = std::make_unique<SoundUnit>();
  if (size > 4096) return 0;
  Build(*stepped, data, size);
  *chunked = *stepped;
  *translated = *stepped;
  const int speed = 1 << ((size > 0 ? data[0] >> 4 : 0) & 3);
  int16_t want[kSamples * 2 + 2] = {}, chunkSound[kSamples * 2 + 2] = {}, translatedSound[kSamples * 2 + 2] = {};
  for (int chunk = 0; chunk < kChunks; ++chunk) {
    StepChunk(*stepped, speed, want);
    RunChunk(*chunked, chunkSound, kSamples, speed);
    TranslatedChunk(*translated, speed, translatedSound);
    for (const auto& [unit, sound, name] : {std::tuple{chunked.get(), chunkSound, "RunChunk"},
                                            std::tuple{translated.get(), translatedSound, "translated code"}}) {
      std::string difference = FirstDifference(stepped->apu, unit->apu);
      if (difference.empty() && std::memcmp(sound, want, sizeof want) != 0) difference = "the mixed sound";
      if (!difference.empty()) {
        fuzz::Fail(std::string(name) + " and the opcode map differ after chunk " + std::to_string(chunk) + ": " +
                   difference);
      }
    }
  }
  return 0;
}
