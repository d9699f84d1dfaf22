// Shared by the render end-to-end tests: running the sorvel binary in a
// private profile, and reading back and measuring the WAV files it writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_folder_test.h"

namespace render_test {

namespace fs = std::filesystem;
using sorvel::test::ChildOptions;
using sorvel::test::FileBytes;
using sorvel::test::ReadWholeFile;
using sorvel::test::StartChild;
using sorvel::test::WaitChild;

struct RunResult {
  int code = -1;
  std::string err;
};

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A temporary folder with its own XDG profile, and sorvel run inside it.
class SorvelRunTest : public sorvel::test::ScratchFolderTest {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("SORVEL_BINARY");
    if (!binary || !fs::exists(binary)) GTEST_SKIP() << "SORVEL_BINARY is not set";
    binary_ = binary;
    ScratchFolderTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(folder_ / "home");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME"})
      setenv(name, (folder_ / "home").c_str(), 1);
    out_ = folder_ / "out";
    fs::create_directories(out_);
  }

  // Runs sorvel with args, stderr captured, stdout discarded.
  RunResult Run(const std::vector<std::string>& args) { return Wait(Start(args)); }

  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{binary_};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildOptions options;
    options.stderr_file = ErrFile();
    return StartChild(argv, options);
  }

  // A render that has not ended after this long has hung.
  RunResult Wait(pid_t pid) {
    RunResult r;
    r.code = WaitChild(pid, std::chrono::minutes(5)).value_or(-1);
    r.err = ReadWholeFile(ErrFile());
    return r;
  }

  fs::path ErrFile() const { return folder_ / "stderr.txt"; }

  std::vector<std::string> OutEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_)) names.push_back(e.path().filename().string());
    return names;
  }

  std::string binary_;
  fs::path out_;
};

// A 16-bit PCM WAV as written by the renderer (44-byte header).
struct Pcm16 {
  uint32_t rate = 0;
  uint16_t channels = 0;
  std::vector<int16_t> samples;  // interleaved

  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  int16_t Left(size_t frame) const { return samples[frame * channels]; }
};

inline std::optional<Pcm16> ReadPcm16(const fs::path& path) {
  const auto b = FileBytes(path);
  if (b.size() < 44 || U16At(b, 34) != 16) return std::nullopt;
  Pcm16 pcm;
  pcm.channels = U16At(b, 22);
  pcm.rate = U32At(b, 24);
  const uint32_t dataBytes = U32At(b, 40);
  if (b.size() < 44 + size_t{dataBytes}) return std::nullopt;
  pcm.samples.resize(dataBytes / 2);
  for (size_t i = 0; i < pcm.samples.size(); ++i)
    pcm.samples[i] = static_cast<int16_t>(b[44 + 2 * i] | (b[45 + 2 * i] << 8));
  return pcm;
}

// RMS of the left channel over each whole second.
inline std::vector<double> RmsPerSecond(const Pcm16& pcm) {
  std::vector<double> rms;
  for (size_t start = 0; start + pcm.rate <= pcm.Frames(); start += pcm.rate) {
    double sum = 0;
    for (size_t f = start; f < start + pcm.rate; ++f) sum += double(pcm.Left(f)) * pcm.Left(f);
    rms.push_back(std::sqrt(sum / pcm.rate));
  }
  return rms;
}

// The longest run of frames in which every channel stays within +-threshold, in seconds.
inline double LongestQuiet(const Pcm16& pcm, int threshold) {
  size_t run = 0, longest = 0;
  for (size_t f = 0; f < pcm.Frames(); ++f) {
    bool quiet = true;
    for (uint16_t c = 0; c < pcm.channels; ++c)
      quiet = quiet && std::abs(pcm.samples[f * pcm.channels + c]) <= threshold;
    run = quiet ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return static_cast<double>(longest) / pcm.rate;
}

// The pitch of the left channel over window frames from start, by
// autocorrelation: the first lag whose correlation comes within a few per
// cent of the best one (so a note is not mistaken for its lower octave).
inline double PitchAt(const Pcm16& pcm, size_t start, size_t window, double lowHz, double highHz) {
  const size_t minLag = static_cast<size_t>(pcm.rate / highHz);
  const size_t maxLag = static_cast<size_t>(pcm.rate / lowHz);
  std::vector<double> r(maxLag + 1, 0.0);
  double best = 0;
  for (size_t lag = minLag; lag <= maxLag; ++lag) {
    double num = 0, e1 = 0, e2 = 0;
    for (size_t i = start; i < start + window; ++i) {
      const double a = pcm.Left(i), b = pcm.Left(i + lag);
      num += a * b;
      e1 += a * a;
      e2 += b * b;
    }
    r[lag] = num / std::sqrt(e1 * e2 + 1);
    best = std::max(best, r[lag]);
  }
  for (size_t lag = minLag + 1; lag < maxLag; ++lag)
    if (r[lag] >= best * 0.97 && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
      return static_cast<double>(pcm.rate) / lag;
  return 0;
}

// The first frame whose left sample exceeds threshold.
inline size_t Onset(const Pcm16& pcm, int threshold) {
  for (size_t f = 0; f < pcm.Frames(); ++f)
    if (std::abs(pcm.Left(f)) > threshold) return f;
  return pcm.Frames();
}

}  // namespace render_test
