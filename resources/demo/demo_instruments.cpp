// The demo song's instruments, synthesised here and encoded as BRR. Looped
// instruments hold whole cycles of kCycleSamples samples, so one pitch table
// serves them all; the kick is a one-shot recorded at the DSP's own 32 kHz.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "demo_song.h"
#include "tools/brr_encoder.h"

namespace sorvel::demo {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDspRate = 32000;
// Peak of the looped waveforms: loud enough to keep BRR's rounding noise low,
// with room for eight voices before the mixer clips.
constexpr double kToneLevel = 14000;
// A cycle is repeated this often in the sample so each loop is a few blocks long.
constexpr int kCyclesPerSample = 2;

struct Harmonic {
  int number;
  double amplitude;
};

// kCyclesPerSample cycles of the given harmonics, scaled to peak at level.
std::vector<int16_t> Additive(const std::vector<Harmonic>& harmonics, double level) {
  const int length = kCycleSamples * kCyclesPerSample;
  std::vector<double> wave(length, 0.0);
  for (int i = 0; i < length; ++i)
    for (const Harmonic& h : harmonics) wave[i] += h.amplitude * std::sin(kTwoPi * h.number * i / kCycleSamples);
  double peak = 0;
  for (double v : wave) peak = std::max(peak, std::abs(v));
  std::vector<int16_t> pcm(length);
  for (int i = 0; i < length; ++i) pcm[i] = static_cast<int16_t>(std::lround(wave[i] / peak * level));
  return pcm;
}

SampleData Looped(const std::vector<int16_t>& pcm) { return SampleData{test::EncodeBrr(pcm, true, 0), 0}; }

// A pulse of 30% duty, band-limited to its first ten harmonics.
SampleData Lead() {
  std::vector<Harmonic> harmonics;
  for (int n = 1; n <= 10; ++n) harmonics.push_back({n, std::sin(std::numbers::pi * n * 0.3) / n});
  return Looped(Additive(harmonics, kToneLevel));
}

// The pitch modulator's source. Pitch modulation scales the next voice's
// pitch by (m + 1) / 256, m being the low seven bits of sample x envelope / 2^15:
// at full envelope a sample near 16384 keeps m about 63, a quarter of the
// pitch, and a small swing around it gives a gentle vibrato. One cycle spans
// two tone cycles, so MIDI note 5 in the pitch table makes it about 5.4 Hz.
SampleData Vibrato() {
  constexpr double kCentre = 16384;
  constexpr double kSwing = 300;
  const int length = 2 * kCycleSamples;
  std::vector<int16_t> pcm(length);
  for (int i = 0; i < length; ++i)
    pcm[i] = static_cast<int16_t>(std::lround(kCentre + kSwing * std::sin(kTwoPi * i / length)));
  return Looped(pcm);
}

// A sine falling from about 160 Hz to 50 Hz, dying away within 180 ms.
SampleData Kick() {
  constexpr double kSeconds = 0.18;
  constexpr double kLevel = 26000;
  const int length = static_cast<int>(kSeconds * kDspRate);
  std::vector<int16_t> pcm(length);
  double phase = 0;
  for (int i = 0; i < length; ++i) {
    const double t = i / kDspRate;
    const double hz = 50 + 110 * std::exp(-t / 0.03);
    phase += kTwoPi * hz / kDspRate;
    const double fadeOut = 1.0 - static_cast<double>(i) / length;  // reaches 0 at the end
    pcm[i] = static_cast<int16_t>(std::lround(kLevel * std::exp(-t / 0.07) * fadeOut * std::sin(phase)));
  }
  return SampleData{test::EncodeBrr(pcm, false), 0};
}

}  // namespace

std::vector<SampleData> MakeInstruments() {
  std::vector<SampleData> samples(kInstrumentCount);
  samples[kLead] = Lead();
  samples[kBass] = Looped(Additive({{1, 1.0}, {2, 0.3}, {3, 0.12}}, kToneLevel));
  samples[kPad] = Looped(Additive({{1, 1.0}, {2, 0.45}, {3, 0.3}, {4, 0.2}, {5, 0.14}, {6, 0.1}}, kToneLevel * 0.8));
  samples[kVibrato] = Vibrato();
  samples[kKick] = Kick();
  samples[kNoiseBed] = Looped(std::vector<int16_t>(test::kBrrBlockSamples, 0));
  samples[kBell] = Looped(Additive({{1, 1.0}, {2, 0.35}, {3, 0.11}, {5, 0.04}}, kToneLevel));
  return samples;
}

std::vector<uint8_t> MakePitchTable() {
  // PITCH $1000 plays a sample at 32 kHz; a cycle of kCycleSamples then sounds
  // at 32000 / kCycleSamples Hz. PITCH holds 14 bits.
  constexpr double kOwnRatePitch = 0x1000;
  constexpr double kHighestPitch = 0x3FFF;
  std::vector<uint8_t> table;
  for (int index = 0; index < 128; ++index) {
    double pitch = kOwnRatePitch;
    if (index != kOwnRate) {
      const double hz = 440.0 * std::pow(2.0, (index - 69) / 12.0);
      pitch = std::min(kHighestPitch, std::round(hz * kCycleSamples / kDspRate * kOwnRatePitch));
    }
    const auto value = static_cast<uint16_t>(pitch);
    table.push_back(static_cast<uint8_t>(value));
    table.push_back(static_cast<uint8_t>(value >> 8));
  }
  return table;
}

}  // namespace sorvel::demo
