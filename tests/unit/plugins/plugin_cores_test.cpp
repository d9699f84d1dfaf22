// The plug-in cores built by this project, loaded from the build's plug-in
// folder and heard through the output library on the instant null device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "playback/plugin_cores.h"
#include "sorvel_plugin.h"
#include "tools/brr_encoder.h"
#include "tools/spc700_assembler.h"
#include "tools/spc_image_builder.h"
#include "testplugins/test_plugin_folders.h"

namespace sorvel {
namespace {

namespace fs = std::filesystem;

// Plays small songs through each of the two plug-in cores and judges the result by the return code
// of PluginPlay, the playing and paused flags, and the output peak. A test names the audio device
// in SORVEL_AUDIO, loads the folder, plays, and at the end shuts the cores down and removes the
// variable. Peaks are polled through Eventually, since sound need not have been produced by the
// time PluginPlay returns. Where the libraries were not built, the tests skip instead of failing.
fs::path BuiltPluginFolder() { return test::PluginBuildDir(); }

// Waits (without asserting anything about time) until condition holds or a
// generous deadline passes; the result says which.
bool Eventually(const std::function<bool()>& condition) {
  // The twenty seconds cost time only when a test fails, because the first poll that succeeds
  // returns.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return condition();
}

class BuiltPluginCore : public ::testing::TestWithParam<CoreKind> {
 protected:
  void SetUp() override {
    const fs::path folder = BuiltPluginFolder();
    const char* file = GetParam() == CoreKind::kZsnes ? SORVEL_ZSNES_FILE : SORVEL_SPCTOOL_FILE;
    // Skipping here keeps the test body from running, but TearDown still runs, so its calls must
    // also work with nothing loaded.
    if (folder.empty() || !fs::exists(folder / file)) GTEST_SKIP() << file << " not built in " << folder;
    // Set before loading, and with overwrite on, so that a value from the surrounding environment
    // cannot choose a real device.
    setenv("SORVEL_AUDIO", "null:instant", 1);
    cores_.LoadPluginCores({folder});
    ASSERT_TRUE(cores_.IsOutputAvailable()) << cores_.UnavailableReason(CoreKind::kBuiltIn);
    ASSERT_TRUE(cores_.IsCoreAvailable(GetParam())) << cores_.UnavailableReason(GetParam());
    song_ = (home_.Root() / "song.spc").string();
    ASSERT_TRUE(test::SpcImageBuilder().SongTitle("Quiet").WriteTo(song_));
  }
  void TearDown() override {
    cores_.ShutDownPluginCores();
    unsetenv("SORVEL_AUDIO");
  }

  test::TempHome home_;
  PluginCores cores_;
  std::string song_;
};

TEST_P(BuiltPluginCore, PlaysPausesResumesAndStops) {
  const CoreKind core = GetParam();
  ASSERT_EQ(cores_.PluginPlay(core, song_), SORVEL_PLAY_STARTED) << cores_.OutputLastError();
  EXPECT_TRUE(cores_.OutputIsPlaying());
  EXPECT_FALSE(cores_.PluginIsPaused(core));
  // A peak of 0 is enough because the song is silent; -1 is what OutputPeak gives while nothing
  // plays.
  EXPECT_TRUE(Eventually([&] { return cores_.OutputPeak() >= 0; }));

  cores_.PluginPause(core);
  EXPECT_TRUE(cores_.PluginIsPaused(core));
  EXPECT_FALSE(cores_.OutputIsPlaying());
  EXPECT_EQ(cores_.OutputPeak(), -1);

  cores_.PluginUnpause(core);
  EXPECT_FALSE(cores_.PluginIsPaused(core));
  EXPECT_TRUE(cores_.OutputIsPlaying());

  cores_.PluginStop(core);
  EXPECT_FALSE(cores_.OutputIsPlaying());
  EXPECT_FALSE(cores_.PluginIsPaused(core));
  // Pausing or resuming with nothing playing changes nothing.
  cores_.PluginUnpause(core);
  // This follows a stop, so the pause must not be remembered: a core left paused here would be
  // caught by the check below.
  cores_.PluginPause(core);
  EXPECT_FALSE(cores_.OutputIsPlaying());
  EXPECT_FALSE(cores_.PluginIsPaused(core));
}

TEST_P(BuiltPluginCore, MissingFileDoesNotPlay) {
  EXPECT_EQ(cores_.PluginPlay(GetParam(), (home_.Root() / "missing.spc").string()), SORVEL_PLAY_BAD_FILE);
  EXPECT_FALSE(cores_.OutputIsPlaying());
}

TEST_P(BuiltPluginCore, UnusableDeviceIsReported) {
  // Changed after the cores were loaded in SetUp, so the test relies on the device being chosen no
  // earlier than PluginPlay.
  setenv("SORVEL_AUDIO", "no-such-device", 1);
  EXPECT_EQ(cores_.PluginPlay(GetParam(), song_), SORVEL_PLAY_NO_DEVICE);
  EXPECT_FALSE(cores_.OutputIsPlaying());
  EXPECT_NE(cores_.OutputLastError(), "");
}

INSTANTIATE_TEST_SUITE_P(Cores, BuiltPluginCore, ::testing::Values(CoreKind::kZsnes, CoreKind::kSpcTool),
                         [](const auto& info) {
                           return std::string(info.param == CoreKind::kZsnes ? "LibgmeZsnesSlot" : "SpcToolSlot");
                         });

// A song that stays silent until the S-CPU writes $42 to port 1, then keys on
// a looping square wave at full gain on voice 0.
std::vector<uint8_t> PortTriggeredSong() {
  std::vector<int16_t> square(64);
  // Eight samples low, then eight high: samples 0 to 7 are -12000 and 8 to 15 are 12000. The 64
  // samples make four whole periods and four 16-sample BRR blocks, so the loop joins without a
  // break in the pattern.
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 8) % 2 ? 12000 : -12000;
  const std::vector<uint8_t> brr = test::EncodeBrr(square, true);
  const std::vector<uint8_t> directory = {0x00, 0x04, 0x00, 0x04};  // sample 0 starts and loops at $0400
  // The S-CPU's port 1 is read at $F5. $F2 selects DSP register $4C, key-on, and $F3 writes 1 to
  // it, which is the bit of voice 0; the last line then spins so the processor never runs past the
  // program.
  const std::vector<uint8_t> program = test::Assemble(
      "wait: MOV A,$F5; CMP A,#$42; BNE wait\n"
      "MOV $F2,#$4C; MOV $F3,#$01\n"
      "done: BRA done\n");
  return test::SpcImageBuilder()
      .Ram(0x0200, program)
      .Ram(0x0300, directory)
      .Ram(0x0400, brr)
      .Dsp(0x00, 0x7F)
      .Dsp(0x01, 0x7F)  // voice 0 volume
      .Dsp(0x02, 0x00)
      .Dsp(0x03, 0x10)  // pitch $1000: the sample's own rate
      .Dsp(0x05, 0x00)
      .Dsp(0x07, 0x7F)  // no ADSR; direct gain, full
      .Dsp(0x0C, 0x7F)
      .Dsp(0x1C, 0x7F)  // main volume
      .Dsp(0x5D, 0x03)  // sample directory at $0300
      .Bytes();
}

TEST(SpcToolSlotCore, PortWriteReachesTheSoundProgram) {
  const fs::path folder = BuiltPluginFolder();
  if (folder.empty() || !fs::exists(folder / SORVEL_SPCTOOL_FILE)) GTEST_SKIP() << "SPCTool-slot core not built";
  test::TempHome home;
  setenv("SORVEL_AUDIO", "null:instant", 1);
  const fs::path song = home.Root() / "port.spc";
  ASSERT_TRUE(test::WriteFileBytes(song, PortTriggeredSong()));
  PluginCores cores;
  cores.LoadPluginCores({folder});
  ASSERT_EQ(cores.PluginPlay(CoreKind::kSpcTool, song.string()), SORVEL_PLAY_STARTED);
  ASSERT_TRUE(Eventually([&] { return cores.OutputPeak() >= 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let a few buffers pass
  EXPECT_LE(cores.OutputPeak(), 256) << "sound before the port was written";
  cores.PluginWritePort(1, 0x42);
  EXPECT_TRUE(Eventually([&] { return cores.OutputPeak() > 256; })) << "the port write never reached the program";
  // Done while the voice loops, so a peak of 0 comes from the volume and not from a song that
  // ended.
  cores.PluginSetVolume(CoreKind::kSpcTool, 0);
  EXPECT_TRUE(Eventually([&] { return cores.OutputPeak() == 0; })) << "volume 0 still sounds";
  cores.ShutDownPluginCores();
  unsetenv("SORVEL_AUDIO");
}

TEST(LibgmeZsnesSlotCore, VolumeScalesTheSound) {
  const fs::path folder = BuiltPluginFolder();
  const char* fixtures = std::getenv("SORVEL_FIXTURES_DIR");
  if (folder.empty() || !fs::exists(folder / SORVEL_ZSNES_FILE)) GTEST_SKIP() << "libgme core not built";
  if (!fixtures || !fs::exists(fs::path(fixtures) / "spc" / "Twinkle.spc")) GTEST_SKIP() << "no Twinkle.spc";
  test::TempHome home;
  setenv("SORVEL_AUDIO", "null:instant", 1);
  PluginCores cores;
  cores.LoadPluginCores({folder});
  ASSERT_EQ(cores.PluginPlay(CoreKind::kZsnes, (fs::path(fixtures) / "spc" / "Twinkle.spc").string()),
            SORVEL_PLAY_STARTED);
  // The song may open quietly, so the test waits for a peak over 256; without it the zero after
  // muting would prove nothing.
  EXPECT_TRUE(Eventually([&] { return cores.OutputPeak() > 256; })) << "the song never sounded";
  cores.PluginSetVolume(CoreKind::kZsnes, 0);
  EXPECT_TRUE(Eventually([&] { return cores.OutputPeak() == 0; })) << "volume 0 still sounds";
  cores.ShutDownPluginCores();
  unsetenv("SORVEL_AUDIO");
}

}  // namespace
}  // namespace sorvel
