// How long one refill takes (25 chunks, a quarter second of sound) and how
// much of one core the driver uses while it plays in real time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "emulation/dsp.h"
#include "playback/audio_driver.h"
#include "settings/settings_store.h"
#include "songfiles/spc_loader.h"

namespace {

using namespace sorvel;

// A real song when the fixtures are there; a freshly reset unit (the boot
// program, silent voices) otherwise, which still times the processor.
std::unique_ptr<SoundUnit> LoadBenchSong(benchmark::State& state) {
  auto unit = std::make_unique<SoundUnit>();
  const std::filesystem::path song = std::filesystem::path(SORVEL_FIXTURES_DIR) / "spc" / "Twinkle.spc";
  if (!std::filesystem::exists(song) || !LoadSpcFile(*unit, song.string())) {
    state.SetLabel("no fixture song: reset unit");
    ResetApu(*unit);
  }
  return unit;
}

void BM_RefillBuffer(benchmark::State& state) {
  const SoundFormat format = MakeSoundFormat(static_cast<uint32_t>(state.range(0)), 16, 2);
  auto unit = LoadBenchSong(state);
  SetDspOutputFormat(*unit, static_cast<int>(format.sample_rate), true, true);
  SetMuted(*unit, false);
  const uint32_t bytesPerChunk = format.bytes_per_second / 100;
  const int samplesPerChunk = static_cast<int>(format.channels * format.sample_rate / 100);
  std::vector<uint8_t> buffer(format.bytes_per_second / 4);
  for (auto _ : state) {
    for (int k = 0; k < kChunksPerBuffer; ++k) {
      RunChunk(*unit, buffer.data() + k * bytesPerChunk, samplesPerChunk, kDefaultSpeed);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  // One refill must take well under the quarter second it fills.
  state.counters["realtime_x"] =
      benchmark::Counter(0.25 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefillBuffer)->Arg(32000)->Arg(48000)->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Plays through the paced null device for two seconds of wall time and
// reports the process's CPU time as a percentage of one core.
void BM_PlayRealTime(benchmark::State& state) {
  const SoundFormat format = MakeSoundFormat(static_cast<uint32_t>(state.range(0)), 16, 2);
  auto unit = LoadBenchSong(state);
  SettingsStore settings;
  AudioDriver driver(*unit, settings);
  driver.SetDeviceMaker([] { return MakeNullAudioDevice({}); });
  double cpuPercent = 0;
  for (auto _ : state) {
    if (!driver.OpenAudio(format)) {
      state.SkipWithError("cannot open the null device");
      return;
    }
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    driver.StartAudio();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    driver.CloseAudio();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    cpuPercent = 100 * (ProcessCpuSeconds() - cpuBefore) / wall;
  }
  state.counters["cpu_percent_of_one_core"] = cpuPercent;
}
BENCHMARK(BM_PlayRealTime)->Arg(32000)->Arg(48000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
