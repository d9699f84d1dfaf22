// The S-DSP's cost per mix call: 640 stereo samples (10 ms at 32 kHz, one
// audio chunk) with all eight voices playing looping samples, with echo off
// and on. items_per_second is output samples per second; "realtime" is how
// many times faster than playback that is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "emulation/dsp.h"
#include "emulation/sound_unit.h"
#include "tools/brr_encoder.h"

namespace {

using namespace sorvel;

constexpr int kChunkSamples = 640;
constexpr double kSamplesPerSecond = 64000;  // 32 kHz stereo
constexpr uint8_t kDirPage = 0x02;

void Write(SoundUnit& unit, uint8_t reg, uint8_t value) {
  unit.apu.ram[0xF2] = reg;
  DspWriteRegister(unit, value);
}

std::unique_ptr<SoundUnit> EightVoiceUnit(bool echo) {
  auto unit = std::make_unique<SoundUnit>();
  SetDspOutputFormat(*unit, 32000, true, true);
  DspReset(*unit);
  Write(*unit, 0x6C, 0x00);  // FLG: sound on, echo writes on
  Write(*unit, 0x5D, kDirPage);

  // A harmonic-rich looping wave, 512 samples long.
  std::vector<int16_t> wave(512);
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = 2 * M_PI * static_cast<double>(i) / 64;
    wave[i] = static_cast<int16_t>(9000 * std::sin(t) + 4000 * std::sin(3 * t) + 2000 * std::sin(7 * t));
  }
  const auto brr = test::EncodeBrr(wave, true);
  test::PlaceSample(*unit, kDirPage, 0, 0x1000, brr, 0x1000);

  for (int v = 0; v < 8; ++v) {
    const uint8_t base = static_cast<uint8_t>(v * 16);
    const uint16_t pitch = static_cast<uint16_t>(0x0800 + v * 0x0230);
    Write(*unit, base + 0x0, 0x30);
    Write(*unit, base + 0x1, static_cast<uint8_t>(0x30 - v * 4));
    Write(*unit, base + 0x2, static_cast<uint8_t>(pitch));
    Write(*unit, base + 0x3, static_cast<uint8_t>(pitch >> 8));
    Write(*unit, base + 0x4, 0);
    Write(*unit, base + 0x5, 0x8F);  // no attack, sustain level 7 held: the voices never end
    Write(*unit, base + 0x6, 0xE0);
  }
  if (echo) {
    const uint8_t taps[8] = {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00};
    for (int k = 0; k < 8; ++k) Write(*unit, static_cast<uint8_t>(k * 16 + 0x0F), taps[k]);
    Write(*unit, 0x0D, 0x50);  // EFB
    Write(*unit, 0x2C, 0x30);  // EVOLL
    Write(*unit, 0x3C, 0x30);  // EVOLR
    Write(*unit, 0x7D, 5);     // EDL: 80 ms
    Write(*unit, 0x4D, 0xFF);  // EON
  }
  Write(*unit, 0x4C, 0xFF);  // KON
  return unit;
}

void MixChunk(benchmark::State& state, bool echo) {
  auto unit = EightVoiceUnit(echo);
  std::vector<int16_t> buffer(kChunkSamples);
  for (auto _ : state) {
    MixSamples(*unit, buffer.data(), kChunkSamples);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kChunkSamples);
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kChunkSamples / kSamplesPerSecond, benchmark::Counter::kIsRate);
}

void BM_MixEightVoices(benchmark::State& state) { MixChunk(state, false); }
void BM_MixEightVoicesWithEcho(benchmark::State& state) { MixChunk(state, true); }

BENCHMARK(BM_MixEightVoices);
BENCHMARK(BM_MixEightVoicesWithEcho);

}  // namespace

BENCHMARK_MAIN();
