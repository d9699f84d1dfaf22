// A headless player for playback-control tests: a recorder standing in for the
// player window, whose clock is virtual (waits return at once and are logged
// with the volumes in force), the built-in core on the instant null device,
// and the recording plug-ins in both core slots.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulation/sound_unit.h"
#include "playback/audio_device.h"
#include "playback/audio_driver.h"
#include "playback/player_control.h"
#include "playback/player_host.h"
#include "playback/plugin_cores.h"
#include "settings/settings_store.h"
#include "sorvel_plugin.h"
#include "support/busy_audio_device.h"
#include "tools/spc_image_builder.h"
#include "testplugins/test_plugin_folders.h"

// In a test body: skips the test when the test plug-ins are not built.
#define REQUIRE_TEST_PLUGINS() \
  if (!pluginsBuilt_) GTEST_SKIP() << "test plug-ins not built under " << BuildDir()

namespace sorvel::test {

class RecorderHost : public PlayerHost {
 public:
  struct Message {
    std::string text, title;
    MessageIcon icon;
  };
  struct Wait {
    int32_t ms;
    int16_t mainLeft, mainRight, echoLeft, echoRight;
  };

  explicit RecorderHost(SoundUnit& unit) : unit_(unit) {}

  std::string TitleLine() const override { return title; }
  void SetTitleLine(const std::string& text) override { title = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void ShowTime(const std::string& timeText) override { times.push_back(timeText); }
  void ShowMessage(const std::string& text, const std::string& boxTitle, MessageIcon icon) override {
    messages.push_back({text, boxTitle, icon});
  }
  void RestartLevelDisplay() override { ++levelRestarts; }
  void ShowOpenFileDialog() override { ++openDialogs; }
  void UpdateTitleMarquee() override { ++marquees; }
  void PumpEvents() override {
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> hold(lock_);
      action = std::move(due_);
      due_ = nullptr;
    }
    if (action) {
      action();
      std::lock_guard<std::mutex> hold(lock_);
      actionDone_ = true;
      changed_.notify_all();
    }
    std::this_thread::yield();
  }
  // Runs on WaitPumping's timer thread. The wait that DuringWait names lasts
  // until its action has run on the pumping thread.
  void SleepFor(int32_t ms) override {
    std::unique_lock<std::mutex> hold(lock_);
    waits_.push_back({ms, unit_.dsp.main_volume_left, unit_.dsp.main_volume_right, unit_.dsp.echo_volume_left,
                      unit_.dsp.echo_volume_right});
    if (action_ && waits_.size() == actionWait_ + 1) {
      due_ = std::move(action_);
      action_ = nullptr;
      actionDone_ = false;
      changed_.wait(hold, [this] { return actionDone_; });
    }
  }
  // Runs action on the pumping (user-interface) thread inside wait number
  // waitIndex (0-based, counting every wait so far), as a timer tick or a
  // button press would run there.
  void DuringWait(size_t waitIndex, std::function<void()> action) {
    std::lock_guard<std::mutex> hold(lock_);
    actionWait_ = waitIndex;
    action_ = std::move(action);
  }
  std::vector<Wait> Waits() {
    std::lock_guard<std::mutex> hold(lock_);
    return waits_;
  }

  std::string title, caption;
  std::vector<std::string> times;
  std::vector<Message> messages;
  int levelRestarts = 0, openDialogs = 0, marquees = 0;

 private:
  SoundUnit& unit_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Wait> waits_;
  std::function<void()> action_, due_;
  size_t actionWait_ = 0;
  bool actionDone_ = false;
};

// The instant null device with a count of how the buffers came back: played,
// or returned unplayed by a reset (sound cut off). After fail_after played
// buffers (if not negative) it fails instead, as a sound server that goes
// away does.
class CountingDevice final : public AudioDevice {
 public:
  struct Counts {
    std::atomic<int> played{0}, returned{0};
    int fail_after = -1;
  };
  CountingDevice(Counts& counts, int64_t playLimit)
      : counts_(counts), inner_(MakeNullAudioDevice({.instant = true, .on_played = {}, .play_limit = playLimit})) {}

  bool Open(const SoundFormat& format, std::string_view name, Completion done) override {
    return inner_->Open(format, name, [this, done = std::move(done)](int buffer, BufferEvent event) {
      if (event == BufferEvent::kPlayed && counts_.fail_after >= 0 && counts_.played >= counts_.fail_after) {
        done(buffer, BufferEvent::kFailed);
        return;
      }
      ++(event == BufferEvent::kPlayed ? counts_.played : counts_.returned);
      done(buffer, event);
    });
  }
  void Queue(std::span<const QueuedBuffer> buffers) override { inner_->Queue(buffers); }
  void Reset() override { inner_->Reset(); }
  void Drain() override { inner_->Drain(); }
  bool Drained() override { return inner_->Drained(); }
  void Close() override { inner_->Close(); }
  std::string LastError() const override { return "the test device failed"; }

 private:
  Counts& counts_;
  std::unique_ptr<AudioDevice> inner_;
};

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_unique<SettingsStore>(home_.Profile());
    unit_ = std::make_unique<SoundUnit>();
    audio_ = std::make_unique<AudioDriver>(*unit_, *settings_);
    // Instant, and after a few buffers the rest stay queued: the output keeps
    // "playing" without the emulation running flat out for the whole test.
    audio_->SetDeviceMaker([] { return MakeNullAudioDevice({.instant = true, .on_played = {}, .play_limit = 8}); });
    host_ = std::make_unique<RecorderHost>(*unit_);
    trace_ = home_.Root() / "trace.txt";
    setenv("SORVEL_TEST_PLUGIN_TRACE", trace_.c_str(), 1);
    const std::filesystem::path recording = TestPluginLibrary("sorvel_test_recording");
    pluginsBuilt_ = !recording.empty() && std::filesystem::exists(recording);
    if (pluginsBuilt_) {
      MakePluginFolder(
          home_.Root() / "plugins",
          {{SORVEL_OUTPUT_FILE, recording}, {SORVEL_ZSNES_FILE, recording}, {SORVEL_SPCTOOL_FILE, recording}});
    }
    plugins_.LoadPluginCores({home_.Root() / "plugins"});
    Remake();
  }
  void TearDown() override {
    control_.reset();
    audio_->CloseAudio();
    plugins_.ShutDownPluginCores();
    unsetenv("SORVEL_TEST_PLUGIN_TRACE");
  }

  // A fresh PlayerControl, reading the settings as they now stand.
  void Remake() { control_ = std::make_unique<PlayerControl>(*unit_, *audio_, plugins_, *settings_, *host_); }

  void Set(const char* key, const char* value) { settings_->WriteProfileString(kSettingsSection, key, value); }
  std::string Get(const char* key, const char* defaultValue = "(absent)") {
    return settings_->GetProfileString(kSettingsSection, key, defaultValue);
  }

  // An SPC file with a tag holding length and fade texts.
  std::string Song(const std::string& name, const std::string& length, const std::string& fade = "") {
    const std::string path = (home_.Root() / name).string();
    EXPECT_TRUE(SpcImageBuilder().SongTitle("Test Song").LengthText(length).FadeText(fade).WriteTo(path));
    return path;
  }

  void Ticks(int count) {
    for (int i = 0; i < count; ++i) control_->PlayerTick();
  }

  std::vector<std::string> Trace() { return ReadTrace(trace_); }
  // Trace lines of one core slot's library, without the file-name prefix.
  std::vector<std::string> CallsOf(const char* fileName) {
    std::vector<std::string> calls;
    const std::string prefix = std::string(fileName) + " ";
    for (const std::string& line : Trace())
      if (line.rfind(prefix, 0) == 0) calls.push_back(line.substr(prefix.size()));
    return calls;
  }
  void SetPluginPeak(int32_t peak) {
    auto set = LoadedFunction<void (*)(int32_t)>(plugins_.LibraryPath(CoreKind::kBuiltIn), "sorvelTestSetPeak");
    ASSERT_NE(set, nullptr);
    set(peak);
  }

  TempHome home_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<SoundUnit> unit_;
  std::unique_ptr<AudioDriver> audio_;
  std::unique_ptr<RecorderHost> host_;
  PluginCores plugins_;
  std::unique_ptr<PlayerControl> control_;
  std::filesystem::path trace_;
  bool pluginsBuilt_ = false;
};

}  // namespace sorvel::test
