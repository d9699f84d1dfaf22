// sorvel --play against a PulseAudio server of the test's own: a daemon with a
// null sink in a private runtime folder, whose monitor is recorded and
// compared with sorvel --render of the same song.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "support/child_process.h"
#include "support/pulse_daemon.h"
#include "support/scratch_folder.h"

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
  PrivateHome() : root_(scratch_.Path()) {
    for (const char* sub : {"run", "home", "config", "cache", "data"}) fs::create_directories(root_ / sub);
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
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
  sorvel::test::ScratchFolder scratch_;  // removed with everything in it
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

// Renders the first `length` seconds of the demo song at the sink's rate into `out`, the
// reference a played song is compared with; true when the render succeeded.
bool RenderReference(const Song& song, const PrivateHome& home, const fs::path& out, int length) {
  return RunChild({song.binary.string(), "--render", song.demo.string(), "-o", out.string(), "--seconds",
                   std::to_string(length), "--rate", std::to_string(kRate)},
                  home.Options(), seconds(60)) == 0;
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
  ASSERT_TRUE(RenderReference(*song, home, reference, 8)) << "sorvel --render failed";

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
  const auto played =
      RunChild({song->binary.string(), "--play", song->demo.string(), "--seconds", "4"}, playOptions, seconds(30));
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

// The demo song with its tag's length and fade replaced (the texts at $A9 and $AC).
fs::path DemoWithTiming(const Song& song, const fs::path& folder, const std::string& length, const std::string& fade) {
  std::string bytes = ReadWholeFile(song.demo);
  bytes.replace(0xA9, 3, std::string(3, '\0')).replace(0xA9, length.size(), length);
  bytes.replace(0xAC, 4, std::string(4, '\0')).replace(0xAC, fade.size(), fade);
  const fs::path path = folder / "timed.spc";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  return path;
}

// Peak |sample| of each 50 ms stretch.
std::vector<float> WindowPeaks(const std::vector<float>& samples) {
  constexpr size_t kWindow = kRate / 20;
  std::vector<float> peaks;
  for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
    float peak = 0;
    for (size_t i = at; i < at + kWindow; ++i) peak = std::max(peak, std::fabs(samples[i]));
    peaks.push_back(peak);
  }
  return peaks;
}

size_t LastSound(const std::vector<float>& samples) {
  constexpr float kThreshold = 64;
  for (size_t i = samples.size(); i > 0; --i)
    if (std::fabs(samples[i - 1]) > kThreshold) return i;
  return 0;
}

// A private server with a recorder on its null sink's monitor for one test.
class SinkCapture {
 public:
  explicit SinkCapture(const PrivateHome& home) : home_(home), daemon_(home.Options(), home.Root(), kRate) {}
  bool Start() {
    if (!daemon_.Ready()) return false;
    ChildOptions recordOptions = home_.Options();
    recordOptions.stdout_file = home_.Root() / "capture.raw";
    recorder_ = StartChild({"parec", "-d", std::string(kSink) + ".monitor", "--rate=" + std::to_string(kRate),
                            "--channels=2", "--format=s16le", "--latency-msec=20"},
                           recordOptions);
    // The recorder is connected once the monitor's silence reaches its file.
    const fs::path file = home_.Root() / "capture.raw";
    std::error_code error;
    for (int i = 0; i < 250 && (!fs::exists(file, error) || fs::file_size(file, error) < 4 * kRate / 10); ++i)
      std::this_thread::sleep_for(milliseconds(20));
    return recorder_ > 0;
  }
  std::vector<float> Stop() {
    std::this_thread::sleep_for(milliseconds(500));
    if (recorder_ > 0) StopChild(recorder_);
    recorder_ = -1;
    return MonoOf(ReadWholeFile(home_.Root() / "capture.raw"));
  }
  PulseDaemon& Daemon() { return daemon_; }
  std::string Log() const { return daemon_.Log(); }

 private:
  const PrivateHome& home_;
  PulseDaemon daemon_;
  pid_t recorder_ = -1;
};

// A song that ends at its length fades out on the speakers: the sound queued
// when the fade returns is played, not cut.
TEST(AudioPulse, AFadedSongEndIsHeardToItsEnd) {
  std::string why;
  const auto song = FindSong(&why);
  if (!song) GTEST_SKIP() << why;
  if (!HaveCommand("pulseaudio") || !HaveCommand("parec")) GTEST_SKIP() << "pulseaudio or parec not installed";

  PrivateHome home;
  const fs::path timed = DemoWithTiming(*song, home.Root(), "3", "1000");
  SinkCapture capture(home);
  ASSERT_TRUE(capture.Start()) << "the test's PulseAudio daemon did not start:\n" << capture.Log();
  ChildOptions playOptions = home.Options();
  playOptions.stderr_file = home.Root() / "play.err";
  const auto played = RunChild({song->binary.string(), "--play", timed.string()}, playOptions, seconds(30));
  const std::vector<float> captured = capture.Stop();
  ASSERT_EQ(played, 0) << "sorvel --play failed: " << ReadWholeFile(home.Root() / "play.err");

  const std::vector<float> peaks = WindowPeaks(captured);
  const size_t first = FirstSound(captured) / (kRate / 20);
  const size_t last = LastSound(captured) / (kRate / 20);
  ASSERT_GT(last, first + 40) << "less than two seconds of sound were captured";
  // The full level: the loudest stretch of the first two seconds.
  const float full = *std::max_element(peaks.begin() + first, peaks.begin() + first + 40);
  // The end is the fade's: the last 300 ms of sound are at its quietest
  // steps (1/3 and 1/6 of the start volume), not cut off at a loud level.
  float tail = 0;
  for (size_t w = last - 6; w < last; ++w) tail = std::max(tail, peaks[w]);
  EXPECT_LT(tail, 0.4f * full) << "the fade was cut off: the sound ends at " << tail / full << " of full level";
}

// --play --seconds N puts N seconds of the song on the speakers: what was
// made is played out before the device closes.
TEST(AudioPulse, PlaySecondsPutsThatMuchSoundOnTheSink) {
  std::string why;
  const auto song = FindSong(&why);
  if (!song) GTEST_SKIP() << why;
  if (!HaveCommand("pulseaudio") || !HaveCommand("parec")) GTEST_SKIP() << "pulseaudio or parec not installed";

  PrivateHome home;
  const fs::path reference = home.Root() / "reference.wav";
  ASSERT_TRUE(RenderReference(*song, home, reference, 4)) << "sorvel --render failed";
  const std::vector<float> expected = MonoOf(WavData(ReadWholeFile(reference)));
  SinkCapture capture(home);
  ASSERT_TRUE(capture.Start()) << "the test's PulseAudio daemon did not start:\n" << capture.Log();
  ChildOptions playOptions = home.Options();
  playOptions.stderr_file = home.Root() / "play.err";
  const auto played =
      RunChild({song->binary.string(), "--play", song->demo.string(), "--seconds", "4"}, playOptions, seconds(30));
  const std::vector<float> captured = capture.Stop();
  ASSERT_EQ(played, 0) << "sorvel --play failed: " << ReadWholeFile(home.Root() / "play.err");

  const double expectedSpan = double(LastSound(expected) - FirstSound(expected)) / kRate;
  const double capturedSpan = double(LastSound(captured) - FirstSound(captured)) / kRate;
  EXPECT_NEAR(capturedSpan, expectedSpan, 0.05)
      << "the sink got " << capturedSpan << " s of the song, the render " << expectedSpan << " s; sound from "
      << FirstSound(captured) << " to " << LastSound(captured) << " of " << captured.size();
}

// The server going away mid-song is noticed: --play stops, says why, and
// fails (the driver's "DeviceError", written as for a device that would not
// open, is what stops it; the player's tick deletes it as it acts).
TEST(AudioPulse, AServerThatGoesAwayMidSongFailsThePlay) {
  std::string why;
  const auto song = FindSong(&why);
  if (!song) GTEST_SKIP() << why;
  if (!HaveCommand("pulseaudio")) GTEST_SKIP() << "pulseaudio not installed";

  PrivateHome home;
  PulseDaemon daemon(home.Options(), home.Root(), kRate);
  ASSERT_TRUE(daemon.Ready()) << "the test's PulseAudio daemon did not start:\n" << daemon.Log();
  ChildOptions playOptions = home.Options();
  playOptions.stderr_file = home.Root() / "play.err";
  const pid_t player = StartChild({song->binary.string(), "--play", song->demo.string()}, playOptions);
  ASSERT_GT(player, 0);
  std::this_thread::sleep_for(milliseconds(2000));
  daemon.Kill();
  const auto result = WaitChild(player, std::chrono::milliseconds(15000));
  if (!result) StopChild(player);
  ASSERT_TRUE(result.has_value()) << "sorvel --play ran on after the server went away";
  EXPECT_EQ(*result, 1);
  const std::string message = ReadWholeFile(home.Root() / "play.err");
  EXPECT_NE(message.find("the audio device failed while playing: PulseAudio"), std::string::npos) << message;
}

// A server that restarts mid-song (killed, then a new one on the same socket a
// moment later) is connected to again: --play says so and plays the song out.
TEST(AudioPulse, AServerThatRestartsMidSongIsReconnected) {
  std::string why;
  const auto song = FindSong(&why);
  if (!song) GTEST_SKIP() << why;
  if (!HaveCommand("pulseaudio")) GTEST_SKIP() << "pulseaudio not installed";

  PrivateHome home;
  auto daemon = std::make_unique<PulseDaemon>(home.Options(), home.Root(), kRate);
  ASSERT_TRUE(daemon->Ready()) << "the test's PulseAudio daemon did not start:\n" << daemon->Log();
  ChildOptions playOptions = home.Options();
  playOptions.stderr_file = home.Root() / "play.err";
  const pid_t player =
      StartChild({song->binary.string(), "--play", song->demo.string(), "--seconds", "4"}, playOptions);
  ASSERT_GT(player, 0);
  std::this_thread::sleep_for(milliseconds(1500));
  daemon->Kill();
  daemon.reset();
  std::this_thread::sleep_for(milliseconds(300));
  daemon = std::make_unique<PulseDaemon>(home.Options(), home.Root(), kRate);
  ASSERT_TRUE(daemon->Ready()) << "the second daemon did not start:\n" << daemon->Log();
  const auto result = WaitChild(player, std::chrono::milliseconds(20000));
  if (!result) StopChild(player);
  ASSERT_TRUE(result.has_value()) << "sorvel --play did not end after the server came back";
  const std::string message = ReadWholeFile(home.Root() / "play.err");
  EXPECT_EQ(*result, 0) << message;
  EXPECT_NE(message.find("reconnected to the sound server"), std::string::npos) << message;
}

TEST(AudioPulse, WithoutAServerPlayFailsAtOnceAndFlagsTheDevice) {
  std::string why;
  const auto song = FindSong(&why);
  if (!song) GTEST_SKIP() << why;

  PrivateHome home;  // its runtime folder holds no server socket
  ChildOptions options = home.Options();
  options.stderr_file = home.Root() / "play.err";
  const auto result =
      RunChild({song->binary.string(), "--play", song->demo.string(), "--seconds", "3"}, options, seconds(20));
  ASSERT_TRUE(result.has_value()) << "sorvel --play hung or crashed without a sound server";
  EXPECT_EQ(*result, 1);
  const std::string message = ReadWholeFile(home.Root() / "play.err");
  EXPECT_FALSE(message.empty()) << "no message on stderr";
  const std::string profile = ReadWholeFile(home.Profile());
  EXPECT_NE(profile.find("DeviceError=1"), std::string::npos) << "profile:\n" << profile;
}

}  // namespace
}  // namespace sorvel::test
