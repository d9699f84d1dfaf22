// sorvel --play against a PulseAudio server of the test's own: a daemon with a
// null sink in a private runtime folder, whose monitor is recorded and
// compared with sorvel --render of the same song.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
#include "support/pulse_daemon.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kRate = 32000;  // the sink's own rate, so the server need not resample
constexpr const char* kSink = kTestSink;

std::vector<std::string> PulseVariables() {
  std::vector<std::string> names = PulseClientVariables();
  names.insert(names.end(), {"SORVEL_AUDIO", "DISPLAY"});
  return names;
}

// A temporary home for one test: runtime, config, cache and data folders, so
// neither the daemon nor sorvel sees the user's own.
class PrivateHome {
 public:
  PrivateHome() {
    std::string pattern = (fs::temp_directory_path() / "sorvel-audio-XXXXXX").string();
    root_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    for (const char* sub : {"run", "home", "config", "cache", "data"}) fs::create_directories(root_ / sub);
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~PrivateHome() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& Root() const { return root_; }
  fs::path Profile() const { return root_ / "config" / "sorvel" / "sorvel.INI"; }

  ChildOptions Options() const {
    ChildOptions options;
    options.set_env = {{"XDG_RUNTIME_DIR", (root_ / "run").string()},
                       {"PULSE_RUNTIME_PATH", (root_ / "run" / "pulse").string()},
                       {"HOME", (root_ / "home").string()},
                       {"XDG_CONFIG_HOME", (root_ / "config").string()},
                       {"XDG_CACHE_HOME", (root_ / "cache").string()},
                       {"XDG_DATA_HOME", (root_ / "data").string()}};
    options.unset_env = PulseVariables();
    return options;
  }

 private:
  fs::path root_;
};

bool HaveCommand(const char* name) {
  return RunChild({"sh", "-c", std::string("command -v ") + name}, {}, seconds(5)) == 0;
}

struct Song {
  fs::path binary;
  fs::path demo;
};

// The sorvel binary and the demo song, or a reason to skip.
std::optional<Song> FindSong(std::string* why) {
  const char* binary = std::getenv("SORVEL_BINARY");
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  if (!binary || !build || !fs::exists(binary)) {
    *why = "SORVEL_BINARY/SORVEL_BUILD_DIR not set or the sorvel binary is missing";
    return std::nullopt;
  }
  const fs::path demo = fs::path(build) / "resources" / "demo" / "sorvel-demo.spc";
  if (!fs::exists(demo)) {
    *why = "demo song " + demo.string() + " not built (target sorvel_demo_song)";
    return std::nullopt;
  }
  return Song{binary, demo};
}

// Mono samples (left + right) / 2 of 16-bit stereo little-endian bytes.
std::vector<float> MonoOf(std::string_view bytes) {
  std::vector<float> mono(bytes.size() / 4);
  for (size_t i = 0; i < mono.size(); ++i) {
    int16_t left, right;
    std::memcpy(&left, bytes.data() + 4 * i, 2);
    std::memcpy(&right, bytes.data() + 4 * i + 2, 2);
    mono[i] = (float(left) + float(right)) / 2;
  }
  return mono;
}

// The sample bytes of a WAV file's "data" chunk.
std::string_view WavData(const std::string& file) {
  size_t at = 12;
  while (at + 8 <= file.size()) {
    uint32_t size;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (file.compare(at, 4, "data") == 0) return std::string_view(file).substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

double Correlation(const std::vector<float>& a, size_t aFrom, const std::vector<float>& b, size_t bFrom,
                   size_t length) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < length; ++i) {
    ab += double(a[aFrom + i]) * b[bFrom + i];
    aa += double(a[aFrom + i]) * a[aFrom + i];
    bb += double(b[bFrom + i]) * b[bFrom + i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

size_t FirstSound(const std::vector<float>& samples) {
  constexpr float kThreshold = 64;
  return std::find_if(samples.begin(), samples.end(), [](float s) { return std::fabs(s) > kThreshold; }) -
         samples.begin();
}

TEST(AudioPulse, PlayedSoundMatchesTheRenderedSong) {
  std::string why;
  const auto song = FindSong(&why);
  if (!song) GTEST_SKIP() << why;
  if (!HaveCommand("pulseaudio") || !HaveCommand("parec")) GTEST_SKIP() << "pulseaudio or parec not installed";

  PrivateHome home;
  const fs::path reference = home.Root() / "reference.wav";
  ASSERT_EQ(RunChild({song->binary.string(), "--render", song->demo.string(), "-o", reference.string(),
                      "--seconds", "8", "--rate", std::to_string(kRate)},
                     home.Options(), seconds(60)),
            0)
      << "sorvel --render failed";

  PulseDaemon daemon(home.Options(), home.Root(), kRate);
  ASSERT_TRUE(daemon.Ready()) << "the test's PulseAudio daemon did not start:\n" << daemon.Log();

  ChildOptions recordOptions = home.Options();
  recordOptions.stdout_file = home.Root() / "capture.raw";
  const pid_t recorder = StartChild({"parec", "-d", std::string(kSink) + ".monitor", "--rate=" + std::to_string(kRate),
                                     "--channels=2", "--format=s16le", "--latency-msec=20"},
                                    recordOptions);
  ASSERT_GT(recorder, 0);
  std::this_thread::sleep_for(milliseconds(300));  // let the recorder connect first

  ChildOptions playOptions = home.Options();
  playOptions.stderr_file = home.Root() / "play.err";
  const auto played = RunChild({song->binary.string(), "--play", song->demo.string(), "--seconds", "4"},
                               playOptions, seconds(30));
  std::this_thread::sleep_for(milliseconds(300));
  StopChild(recorder);
  ASSERT_EQ(played, 0) << "sorvel --play failed: " << ReadWholeFile(home.Root() / "play.err");

  const std::string referenceFile = ReadWholeFile(reference);
  const std::vector<float> expected = MonoOf(WavData(referenceFile));
  const std::vector<float> captured = MonoOf(ReadWholeFile(home.Root() / "capture.raw"));

  // The capture is the song behind some silence: line up the first sounds,
  // then refine by correlation within a tenth of a second either way.
  constexpr size_t kWindow = 2 * kRate;
  constexpr size_t kLead = kRate / 4;
  constexpr ptrdiff_t kSearch = kRate / 10;
  const size_t songStart = FirstSound(expected);
  const size_t captureStart = FirstSound(captured);
  ASSERT_LT(songStart + kLead + kWindow, expected.size()) << "the rendered song is silent or too short";
  ASSERT_LT(captureStart + kLead + kWindow + kSearch, captured.size())
      << "the capture holds too little sound: " << captured.size() << " samples, sound from " << captureStart;

  double best = -1;
  ptrdiff_t bestShift = 0;
  for (ptrdiff_t shift = -kSearch; shift <= kSearch; ++shift) {
    const ptrdiff_t from = ptrdiff_t(captureStart + kLead) + shift;
    if (from < 0) continue;
    const double c = Correlation(expected, songStart + kLead, captured, size_t(from), kWindow / 8);
    if (c > best) {
      best = c;
      bestShift = shift;
    }
  }
  const double aligned =
      Correlation(expected, songStart + kLead, captured, size_t(ptrdiff_t(captureStart + kLead) + bestShift), kWindow);
  EXPECT_GE(aligned, 0.99) << "played sound differs from the rendered song (shift " << bestShift << ")";
}

TEST(AudioPulse, WithoutAServerPlayFailsAtOnceAndFlagsTheDevice) {
  std::string why;
  const auto song = FindSong(&why);
  if (!song) GTEST_SKIP() << why;

  PrivateHome home;  // its runtime folder holds no server socket
  ChildOptions options = home.Options();
  options.stderr_file = home.Root() / "play.err";
  const auto result = RunChild({song->binary.string(), "--play", song->demo.string(), "--seconds", "3"},
                               options, seconds(20));
  ASSERT_TRUE(result.has_value()) << "sorvel --play hung or crashed without a sound server";
  EXPECT_EQ(*result, 1);
  const std::string message = ReadWholeFile(home.Root() / "play.err");
  EXPECT_FALSE(message.empty()) << "no message on stderr";
  const std::string profile = ReadWholeFile(home.Profile());
  EXPECT_NE(profile.find("DeviceError=1"), std::string::npos) << "profile:\n" << profile;
}

}  // namespace
}  // namespace sorvel::test
