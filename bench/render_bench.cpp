// Seconds of sound rendered per second of CPU: the built-in core on the demo
// song, on the small drivers of tests/support (each waits between ticks the way
// real drivers do, or never idles) and on every SPC file named on the command
// line, and, when libgme is installed, the same files rendered by libgme in the
// same run, with the ratio.
//
//   render_bench [benchmark flags] [FILE.spc ...]
//   render_bench --save-drivers DIR   (writes the drivers' SPC files, for profiling them)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulation/dsp.h"
#include "emulation/sound_unit.h"
#include "songfiles/spc_loader.h"
#include "support/driver_programs.h"
#include "support/scratch_folder.h"

#ifdef SORVEL_HAVE_GME
#include <gme/gme.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 32000;
constexpr int kChunkSamples = 2 * kRate / 100;  // stereo, 1/100 s
constexpr int kDefaultSpeed = 640;
// Each iteration renders this much sound, continuing the song.
constexpr int kSecondsPerIteration = 10;
constexpr char kRateCounter[] = "x_realtime";

void OurCore(benchmark::State& state, const std::string& path) {
  auto unit = std::make_unique<sorvel::SoundUnit>();
  if (!sorvel::LoadSpcFile(*unit, path)) {
    state.SkipWithError("cannot be read");
    return;
  }
  sorvel::SetDspOutputFormat(*unit, kRate, true, true);
  std::vector<int16_t> chunk(kChunkSamples);
  for (auto _ : state) {
    for (int c = 0; c < kSecondsPerIteration * 100; ++c)
      sorvel::RunChunk(*unit, chunk.data(), kChunkSamples, kDefaultSpeed);
    benchmark::DoNotOptimize(chunk.data());
  }
  state.counters[kRateCounter] =
      benchmark::Counter(kSecondsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}

#ifdef SORVEL_HAVE_GME
void Libgme(benchmark::State& state, const std::string& path) {
  Music_Emu* emu = nullptr;
  if (gme_open_file(path.c_str(), &emu, kRate) != nullptr) {
    state.SkipWithError("libgme cannot open it");
    return;
  }
  // Play on without the tag's length and fade, as ours does: continuous
  // rendering is what is measured (and libgme 0.6.3 has been seen to stop
  // with SIGFPE inside its own fade on the demo song).
  gme_set_autoload_playback_limit(emu, 0);
  gme_ignore_silence(emu, 1);
  if (gme_start_track(emu, 0) != nullptr) {
    gme_delete(emu);
    state.SkipWithError("libgme cannot start it");
    return;
  }
  std::vector<short> buffer(kSecondsPerIteration * kRate * 2);
  for (auto _ : state) {
    if (gme_play(emu, static_cast<int>(buffer.size()), buffer.data()) != nullptr || gme_track_ended(emu)) {
      state.SkipWithError("libgme stopped playing");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  gme_delete(emu);
  state.counters[kRateCounter] =
      benchmark::Counter(kSecondsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}
#endif

// Keeps each run's rate for the side-by-side table printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find(kRateCounter);
      if (it == run.counters.end() || run.error_occurred) continue;
      // With repetitions the table shows the median; otherwise the one run.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (single || median) rates[run.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

// Writes each driver program's SPC file into folder; false if one cannot be written.
bool SaveDrivers(const fs::path& folder, std::vector<std::string>* written) {
  for (const sorvel::test::DriverProgram& program : sorvel::test::DriverPrograms()) {
    const fs::path file = folder / (std::string(program.name) + ".spc");
    const std::vector<uint8_t> image = sorvel::test::DriverSongImage(program);
    if (!sorvel::test::WriteText(file, std::string_view(reinterpret_cast<const char*>(image.data()), image.size())))
      return false;
    if (written) written->push_back(file.string());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--save-drivers") {
    if (SaveDrivers(argv[2], nullptr)) return 0;
    std::fprintf(stderr, "render_bench: cannot write the driver songs into %s\n", argv[2]);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> songs;
  const fs::path demo = fs::path(SORVEL_BUILD_DIR) / "resources" / "demo" / "sorvel-demo.spc";
  if (fs::exists(demo)) songs.push_back(demo.string());
  // The drivers are written out as SPC files so that libgme plays exactly what we play.
  sorvel::test::ScratchFolder scratch;
  if (!SaveDrivers(scratch.Path(), &songs)) std::fprintf(stderr, "render_bench: the driver songs cannot be written\n");
  for (int i = 1; i < argc; ++i) songs.push_back(argv[i]);
  if (songs.empty()) {
    std::fprintf(stderr, "render_bench: no demo song at %s and no FILE given\n", demo.c_str());
    return 2;
  }

  for (const std::string& song : songs) {
    const std::string name = fs::path(song).filename().string();
    benchmark::RegisterBenchmark(("sorvel/" + name).c_str(), OurCore, song)->Unit(benchmark::kMillisecond);
#ifdef SORVEL_HAVE_GME
    benchmark::RegisterBenchmark(("libgme/" + name).c_str(), Libgme, song)->Unit(benchmark::kMillisecond);
#endif
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nSeconds of sound per CPU second (32 kHz, 16-bit stereo):\n");
  std::printf("%-28s %12s %12s %14s\n", "song", "sorvel", "libgme", "sorvel/libgme");
  for (const std::string& song : songs) {
    const std::string name = fs::path(song).filename().string();
    const auto ours = reporter.rates.find("sorvel/" + name);
    const auto theirs = reporter.rates.find("libgme/" + name);
    const double o = ours != reporter.rates.end() ? ours->second : 0;
    const double t = theirs != reporter.rates.end() ? theirs->second : 0;
    if (t > 0)
      std::printf("%-28s %12.1f %12.1f %14.3f\n", name.c_str(), o, t, o / t);
    else
      std::printf("%-28s %12.1f %12s %14s\n", name.c_str(), o, "-", "-");
  }
  benchmark::Shutdown();
  return 0;
}
