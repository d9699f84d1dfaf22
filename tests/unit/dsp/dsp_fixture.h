// A fresh sound unit with the DSP reset, unmuted and its sample directory at
// $0200, plus small helpers to drive registers and lay out samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulation/dsp_internal.h"
#include "emulation/sound_unit.h"
#include "tools/brr_encoder.h"

namespace sorvel::test {

inline constexpr uint8_t kTestDirPage = 0x02;
inline constexpr uint16_t kTestSampleStart = 0x1000;

// Register numbers as the program writes them to $F2.
enum : uint8_t {
  kVolL = 0x00,
  kVolR = 0x01,
  kPitchL = 0x02,
  kPitchH = 0x03,
  kSrcn = 0x04,
  kAdsr1 = 0x05,
  kAdsr2 = 0x06,
  kGain = 0x07,
  kEnvx = 0x08,
  kMvolL = 0x0C,
  kMvolR = 0x1C,
  kEvolL = 0x2C,
  kEvolR = 0x3C,
  kKon = 0x4C,
  kKof = 0x5C,
  kFlg = 0x6C,
  kEndx = 0x7C,
  kEfb = 0x0D,
  kPmon = 0x2D,
  kNon = 0x3D,
  kEon = 0x4D,
  kDir = 0x5D,
  kEdl = 0x7D,
  kFir0 = 0x0F,
};

inline void WriteDsp(SoundUnit& unit, uint8_t reg, uint8_t value) {
  unit.apu.ram[0xF2] = reg;
  DspWriteRegister(unit, value);
}

inline uint8_t ReadDsp(SoundUnit& unit, uint8_t reg) {
  unit.apu.ram[0xF2] = reg;
  return ReadDspRegister(unit);
}

inline void WriteVoice(SoundUnit& unit, int v, uint8_t reg, uint8_t value) {
  WriteDsp(unit, static_cast<uint8_t>(v * 16 + reg), value);
}

inline std::unique_ptr<SoundUnit> MakeDspUnit(int rate = 32000, bool stereo = true, bool sixteenBit = true) {
  auto unit = std::make_unique<SoundUnit>();
  SetDspOutputFormat(*unit, rate, stereo, sixteenBit);
  DspReset(*unit);
  WriteDsp(*unit, kFlg, 0x00);  // sound on, echo writes enabled
  WriteDsp(*unit, kDir, kTestDirPage);
  return unit;
}

// BRR blocks whose every nibble is the same: each sample of block b decodes
// to nibble * 2^shift under filter 0.
inline std::vector<uint8_t> ConstantBrr(int nibble, int shift, int blocks, bool loop) {
  std::vector<uint8_t> brr;
  for (int b = 0; b < blocks; ++b) {
    uint8_t header = static_cast<uint8_t>(shift << 4);
    if (b + 1 == blocks) header |= kBrrEndFlag | (loop ? kBrrLoopFlag : 0);
    brr.push_back(header);
    const uint8_t n = static_cast<uint8_t>(nibble & 0x0F);
    for (int i = 0; i < 8; ++i) brr.push_back(static_cast<uint8_t>(n << 4 | n));
  }
  return brr;
}

// Voice v plays sample srcn at PITCH pitch with both volumes vol and a
// held full envelope (attack skipped, sustain level 7, sustain never).
inline void KeyOnHeldVoice(SoundUnit& unit, int v, uint8_t srcn, uint16_t pitch, uint8_t vol) {
  WriteVoice(unit, v, kVolL, vol);
  WriteVoice(unit, v, kVolR, vol);
  WriteVoice(unit, v, kPitchL, static_cast<uint8_t>(pitch));
  WriteVoice(unit, v, kPitchH, static_cast<uint8_t>(pitch >> 8));
  WriteVoice(unit, v, kSrcn, srcn);
  WriteVoice(unit, v, kAdsr1, 0x8F);
  WriteVoice(unit, v, kAdsr2, 0xE0);
  WriteDsp(unit, kKon, static_cast<uint8_t>(1 << v));
}

// Runs the voices alone for frames output frames (accumulators cleared first).
inline void RunVoiceFrames(SoundUnit& unit, int frames) {
  const int count = unit.dsp.stereo ? frames * 2 : frames;
  std::fill_n(unit.dsp.mix_main, count, 0);
  std::fill_n(unit.dsp.mix_echo, count, 0);
  if (unit.dsp.stereo)
    MixVoicesStereo(unit, count);
  else
    MixVoicesMono(unit, count);
}

// Mixes count samples of 16-bit output (signed little-endian).
inline std::vector<int16_t> Mix16(SoundUnit& unit, int count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
  MixSamples(unit, bytes.data(), count);
  std::vector<int16_t> out(static_cast<size_t>(count));
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return out;
}

}  // namespace sorvel::test
