// Declarations shared by the S-DSP's files: register indices, the voice
// lifecycle, the envelope and echo settings, and the helpers that key-on, the
// envelope engine, the voice loop and the mixer all use. Only the DSP's own
// files (and their tests) include this; the rest of the program uses dsp.h.
#pragma once

#include <cstdint>

#include "emulation/dsp.h"

namespace sorvel {

// Silences and clears all eight voices and puts the echo position, feedback
// and length back to their idle values; mutes the output.
void ResetVoices(SoundUnit& unit);

// Starts voice v (0-7) from the start of its sample, or releases it.
void KeyOnVoice(SoundUnit& unit, int v);
void KeyOffVoice(SoundUnit& unit, int v);

// Apply EON, FLG bit 5 (as "writes enabled") and EDL (0-15).
void SetEchoChannels(SoundUnit& unit, uint8_t mask);
void SetEchoWritesEnabled(SoundUnit& unit, bool enabled);
void SetEchoDelay(SoundUnit& unit, int steps);

// Envelope settings chosen from the GAIN, ADSR1 and ADSR2 bytes of voice v.
void ApplyEnvelopeRegisters(SoundUnit& unit, int v, uint8_t gain, uint8_t adsr1, uint8_t adsr2);
// The envelope's first phase at key-on.
void StartEnvelope(SoundUnit& unit, int v);
// time in milliseconds, or kEnvelopeNever; direction -1, 0 or +1.
void SetEnvelopeRate(SoundUnit& unit, int v, uint32_t time, int32_t direction, int16_t target);
// Returns the mode in force after the request (EnvelopeMode values).
int32_t SetEnvelopeMode(SoundUnit& unit, int v, int32_t requested);

// Decodes the BRR block at the voice's block_address into its decoded[16].
void DecodeBrrBlock(SoundUnit& unit, int v);

// Adds every voice's output for count interleaved samples into mix_main and
// mix_echo (count at most kMaxMixSamples).
void MixVoicesStereo(SoundUnit& unit, int count);
void MixVoicesMono(SoundUnit& unit, int count);

// Per-voice registers: voice v's register r sits at v * 16 + r.
inline constexpr uint8_t kRegVolL = 0x0;
inline constexpr uint8_t kRegVolR = 0x1;
inline constexpr uint8_t kRegPitchL = 0x2;
inline constexpr uint8_t kRegPitchH = 0x3;
inline constexpr uint8_t kRegSrcn = 0x4;
inline constexpr uint8_t kRegAdsr1 = 0x5;
inline constexpr uint8_t kRegAdsr2 = 0x6;
inline constexpr uint8_t kRegGain = 0x7;
inline constexpr uint8_t kRegEnvx = 0x8;
inline constexpr uint8_t kRegFir = 0xF;  // xF is echo filter tap x

// Global registers.
inline constexpr uint8_t kRegMvolL = 0x0C;
inline constexpr uint8_t kRegMvolR = 0x1C;
inline constexpr uint8_t kRegEvolL = 0x2C;
inline constexpr uint8_t kRegEvolR = 0x3C;
inline constexpr uint8_t kRegKon = 0x4C;
inline constexpr uint8_t kRegKof = 0x5C;
inline constexpr uint8_t kRegFlg = 0x6C;
inline constexpr uint8_t kRegEndx = 0x7C;
inline constexpr uint8_t kRegEfb = 0x0D;
inline constexpr uint8_t kRegPmon = 0x2D;
inline constexpr uint8_t kRegNon = 0x3D;
inline constexpr uint8_t kRegEon = 0x4D;
inline constexpr uint8_t kRegDir = 0x5D;
inline constexpr uint8_t kRegEdl = 0x7D;

// FLG bits.
inline constexpr uint8_t kFlgSoftReset = 0x80;
inline constexpr uint8_t kFlgMute = 0x40;
inline constexpr uint8_t kFlgEchoWriteDisable = 0x20;
inline constexpr uint8_t kFlgNoiseRate = 0x1F;

// Envelope accumulators and source positions carry 14 fraction bits.
inline constexpr uint32_t kEnvelopeStep = 0x4000;
inline constexpr int32_t kPositionStep = 0x4000;

// Noise generator frequencies in Hz, indexed by FLG bits 0-4.
extern const uint16_t kNoiseFrequency[32];

inline int16_t SignExtend(uint8_t value) { return static_cast<int8_t>(value); }

inline uint8_t VoiceRegister(const SoundUnit& unit, int v, uint8_t reg) { return unit.apu.dsp[v * 16 + reg]; }

// The 14-bit PITCH register pair, in the units the step computation uses (x8).
inline uint32_t PitchFromRegisters(uint8_t low, uint8_t high) {
  return ((static_cast<uint32_t>(high) * 256 + low) & 0x3FFF) * 8;
}

// Sample directory entry n: four bytes (start, loop) at DIR * 256 + n * 4 in
// sound RAM, wrapping at 64 KiB. Entries are 4-aligned, so the words never
// pass $FFFF.
inline uint32_t DirectoryEntryAddress(const SoundUnit& unit, uint8_t sampleNumber) {
  return (unit.apu.dsp[kRegDir] * 256u + sampleNumber * 4u) & 0xFFFFu;
}

inline uint32_t ReadRamWord(const SoundUnit& unit, uint32_t address) {
  return unit.apu.ram[address & 0xFFFF] | (unit.apu.ram[(address + 1) & 0xFFFF] << 8);
}

// With one output channel the quieter side takes the louder side's value
// (the right side the left's on a tie), so a voice panned hard to one side
// is still heard.
inline void ApplyMonoRule(bool stereo, int16_t& left, int16_t& right) {
  if (stereo) return;
  const int magnitudeLeft = left < 0 ? -left : left;
  const int magnitudeRight = right < 0 ? -right : right;
  if (magnitudeLeft < magnitudeRight)
    left = right;
  else
    right = left;
}

inline void RecomputeLevels(VoiceState& voice) {
  voice.level_left = static_cast<int16_t>(voice.envelope * voice.volume_left >> 7);
  voice.level_right = static_cast<int16_t>(voice.envelope * voice.volume_right >> 7);
}

// Sets the voice's volumes from two register bytes, with the mono rule, and
// its levels from the current envelope.
void SetVoiceVolume(SoundUnit& unit, int v, uint8_t left, uint8_t right);

// A voice ends: silent, its ENDX bit set, and it is no longer keyed.
void EndVoice(SoundUnit& unit, int v);

// The envelope rate of a phase that spans the full 127 steps in time
// milliseconds (0: the envelope stands), in 1/16384 steps per output sample at
// rate Hz.
uint32_t EnvelopeRateFor(uint32_t time, int32_t rate);

// The envelope step after envelope_error has reached one whole step (the
// caller adds envelope_rate and tests it). Returns false when the voice ended.
bool AdvanceEnvelope(SoundUnit& unit, int v);

// Clamps value to kLow..kHigh. Most samples are in range, so the test is one
// unsigned comparison and the clamp itself is the rare branch.
template <int32_t kLow, int32_t kHigh>
inline int32_t ClipTo(int32_t value) {
  if (static_cast<uint32_t>(value - kLow) > static_cast<uint32_t>(kHigh - kLow)) [[unlikely]]
    return value < kLow ? kLow : kHigh;
  return value;
}

// Output sample widths: how far the voice sums are shifted down, where the
// output clips and how a sample is stored (16-bit signed little-endian, or
// 8-bit unsigned with 128 as silence).
struct SixteenBitOutput {
  static constexpr int kInputShift = 1;
  static constexpr int32_t kLow = -32768;
  static constexpr int32_t kHigh = 32767;
  static int32_t Clip(int32_t value) { return ClipTo<kLow, kHigh>(value); }
  static void Store(uint8_t*& out, int32_t value) {
    const uint16_t bits = static_cast<uint16_t>(value);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out += 2;
  }
};

struct EightBitOutput {
  static constexpr int kInputShift = 9;
  static constexpr int32_t kLow = -128;
  static constexpr int32_t kHigh = 127;
  static int32_t Clip(int32_t value) { return ClipTo<kLow, kHigh>(value); }
  static void Store(uint8_t*& out, int32_t value) { *out++ = static_cast<uint8_t>(value + 128); }
};

// Writes count output samples while echo is active: echo delay line, the
// eight-tap filter with feedback, main and echo volumes.
struct OutputVolumes {
  int32_t main_left;
  int32_t main_right;
  int32_t echo_left;
  int32_t echo_right;
};
void WriteEchoOutput(SoundUnit& unit, void* buffer, int count, const OutputVolumes& volumes);

}  // namespace sorvel
