/*
 * Checks the audio driver against a second copy of the same song that is run directly. The driver
 * fills four buffers at the start and refills each one after the device has played it, so the
 * number of buffers played fixes how many fills the emulation has made. A recording device with a
 * play limit stops at a known point; the playback tests then compare the recorded sound, and often
 * the final emulation state, with the reference. Further tests cover the lifecycle calls, the
 * choice of device, refused formats, device failure, draining and user-interface writes during
 * refills.
 */
#include "playback/audio_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <thread>

#include "audio_test_song.h"
#include "settings/settings_store.h"
#include "support/busy_audio_device.h"

namespace sorvel {
namespace {

using test::MakeSongUnit;
using test::RecordingDevice;
using test::ReferenceFills;

// Expands runs into one speed per fill: {{4, 640}, {3, 1280}} gives seven entries, four of 640 and
// then three of 1280.
std::vector<int32_t> Speeds(std::initializer_list<std::pair<int, int32_t>> runs) {
  std::vector<int32_t> speeds;
  for (const auto& [count, speed] : runs) speeds.insert(speeds.end(), count, speed);
  return speeds;
}

// The driver under test on a fresh song, an in-memory profile and a recording
// instant device.
struct DriverRig {
  // The play limit is how many buffers the device plays before it holds the rest; -1 sets no
  // limit.
  explicit DriverRig(int64_t playLimit) : device(playLimit) {
    // The maker captures this, so a rig must stay where it was built.
    driver.SetDeviceMaker([this] { return device.Make(); });
    // Copied before the driver has run anything, so both units start from the same state.
    reference = std::make_unique<SoundUnit>(*unit);
  }
  std::unique_ptr<SoundUnit> unit = MakeSongUnit();
  std::unique_ptr<SoundUnit> reference;  // the same song, run directly
  SettingsStore settings;
  RecordingDevice device;
  // Declared last, so it is destroyed first, while the unit, the settings and the device it uses
  // still exist.
  AudioDriver driver{*unit, settings};
};

struct FormatCase {
  uint32_t rate;
  uint16_t bits;
  uint16_t channels;
  // A quarter second of sound. For 32 kHz 16-bit stereo, 128000 bytes a second give 32000 per
  // buffer, and a 25th of that is a 1280-byte chunk of 10 ms.
  uint32_t bytesPerBuffer;
  uint32_t bytesPerChunk;
  // Counts left and right separately: 1280 bytes of 16-bit stereo are 640 samples.
  uint32_t samplesPerChunk;
};

class AudioDriverFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioDriverFormat, BuffersHoldTwentyFiveChunksOfTheRunningSong) {
  const FormatCase& c = GetParam();
  constexpr int kPlayed = 6;  // so four buffers come round once and two twice
  DriverRig rig(kPlayed);
  const SoundFormat format = MakeSoundFormat(c.rate, c.bits, c.channels);
  ASSERT_TRUE(rig.driver.OpenAudio(format)) << rig.driver.LastError();

  EXPECT_EQ(rig.driver.BytesPerBuffer(), c.bytesPerBuffer);
  EXPECT_EQ(rig.driver.BytesPerChunk(), c.bytesPerChunk);
  EXPECT_EQ(rig.driver.SamplesPerChunk(), c.samplesPerChunk);
  EXPECT_EQ(rig.unit->dsp.output_rate, static_cast<int32_t>(c.rate));
  EXPECT_EQ(rig.unit->dsp.stereo, c.channels == 2);
  EXPECT_EQ(rig.unit->dsp.sixteen_bit, c.bits == 16);
  EXPECT_FALSE(rig.unit->dsp.muted);

  rig.driver.StartAudio();
  rig.device.WaitForCompletions(kPlayed);
  rig.driver.StopAudio();

  // Four first fills plus one refill per played buffer.
  const auto expected = ReferenceFills(*rig.reference, format, Speeds({{4 + kPlayed, 640}}));
  const auto played = rig.device.Played();
  ASSERT_EQ(played.size(), size_t{kPlayed});
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i], expected[i]) << "played buffer " << i << " is not fill " << i;
  }
  // Ten fills were made and six played, so the peak belongs to fill 9, which was queued but never
  // heard.
  EXPECT_EQ(rig.driver.LastPeak(), test::PeakOf(expected.back(), c.bits))
      << "the peak is not that of the last buffer handed over";
  EXPECT_GT(rig.driver.LastPeak(), 0) << "the song plays a voice; silence means the fixture did not sound";
  // Equal states show that the driver made exactly as many fills as the reference, not one more.
  EXPECT_TRUE(test::SameEmulationState(*rig.unit, *rig.reference));
}

INSTANTIATE_TEST_SUITE_P(WorkedSizes, AudioDriverFormat,
                         testing::Values(FormatCase{32000, 16, 2, 32000, 1280, 640},
                                         FormatCase{44100, 16, 2, 44100, 1764, 882},
                                         FormatCase{8000, 8, 1, 2000, 80, 80}, FormatCase{23900, 8, 1, 5975, 239, 239},
                                         FormatCase{48000, 16, 1, 24000, 960, 480},
                                         FormatCase{16000, 8, 2, 8000, 320, 320}));

struct TempoCase {
  const char* name;
  int32_t before;     // "Speed" at the start
  int32_t after;      // "Speed" written while the first buffer plays
  int32_t effective;  // the speed the refills run at
};

TEST(AudioDriverTempo, SpeedIsReadAgainForEveryRefilledBuffer) {
  const TempoCase cases[] = {
      {"double", 640, 1280, 1280},
      {"half", 640, 320, 320},
      {"from fast to default", 1280, 640, 640},
      {"beyond any slider setting is held", 640, 2000000000, 12800},
      {"negative runs nothing", 640, -5, 0},
  };
  for (const TempoCase& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kPlayed = 3;
    DriverRig rig(kPlayed);
    rig.settings.WriteProfileInt(kSettingsSection, "Speed", c.before);
    rig.device.OnPlayed([&](int64_t n) {
      // Falls between the four first fills, made at the old speed, and the first refill, which
      // must already use the new one.
      if (n == 1) rig.settings.WriteProfileInt(kSettingsSection, "Speed", c.after);
    });
    const SoundFormat format = MakeSoundFormat(32000, 16, 2);
    ASSERT_TRUE(rig.driver.OpenAudio(format));
    rig.driver.StartAudio();
    rig.device.WaitForCompletions(kPlayed);
    rig.driver.StopAudio();

    const auto expected = ReferenceFills(*rig.reference, format, Speeds({{4, c.before}, {kPlayed, c.effective}}));
    const auto played = rig.device.Played();
    ASSERT_EQ(played.size(), size_t{kPlayed});
    for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i], expected[i]) << "buffer " << i;
    // The three buffers played all come from the first fills at the old speed, so their sound says
    // nothing about the change; the emulation state after the refills does.
    EXPECT_TRUE(test::SameEmulationState(*rig.unit, *rig.reference))
        << "the refills did not run at the speed set between buffers";
  }
}

TEST(AudioDriverPause, ResumeContinuesWhereTheEmulationStood) {
  constexpr int kPlayedBeforePause = 3;
  constexpr int kPlayedAfterResume = 2;
  DriverRig rig(kPlayedBeforePause);
  const SoundFormat format = MakeSoundFormat(32000, 16, 2);
  ASSERT_TRUE(rig.driver.OpenAudio(format));
  rig.driver.StartAudio();
  rig.device.WaitForCompletions(kPlayedBeforePause);
  rig.driver.StopAudio();
  rig.driver.CloseAudio();
  // Forgets the first run's recording, so that what follows holds the resumed sound alone.
  rig.device.ClearPlayed();
  rig.device.SetPlayLimit(kPlayedAfterResume);

  ASSERT_TRUE(rig.driver.OpenAudio(format));
  rig.driver.StartAudio();
  rig.device.WaitForCompletions(kPlayedAfterResume);
  rig.driver.StopAudio();

  // 4 + 3 buffers were filled before the pause; the four still queued then are
  // never heard and the song goes on from the eighth.
  constexpr int kFilledBeforePause = 4 + kPlayedBeforePause;
  // Thirteen fills in all: seven before the pause, four when the sound starts again and two
  // refills.
  const auto expected =
      ReferenceFills(*rig.reference, format, Speeds({{kFilledBeforePause + 4 + kPlayedAfterResume, 640}}));
  const auto played = rig.device.Played();
  ASSERT_EQ(played.size(), size_t{kPlayedAfterResume});
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i], expected[kFilledBeforePause + i]) << "buffer " << i << " after resuming";
  }
}

TEST(AudioDriverLifecycle, StopStartAndCloseInAnyOrderAreSafe) {
  DriverRig rig(2);
  EXPECT_FALSE(rig.driver.IsOpen());
  // -1 stands for no open device; after opening, the peak is 0 until something has been filled.
  EXPECT_EQ(rig.driver.LastPeak(), -1);
  rig.driver.StopAudio();
  rig.driver.StartAudio();  // no device: nothing to fill
  rig.driver.CloseAudio();
  EXPECT_TRUE(test::SameEmulationState(*rig.unit, *rig.reference)) << "a closed driver ran the emulation";

  ASSERT_TRUE(rig.driver.OpenAudio(MakeSoundFormat(32000, 16, 2)));
  EXPECT_TRUE(rig.driver.IsOpen());
  EXPECT_FALSE(rig.driver.IsPlaying());
  EXPECT_EQ(rig.driver.LastPeak(), 0);
  rig.driver.StopAudio();  // open but idle
  rig.driver.StartAudio();
  EXPECT_TRUE(rig.driver.IsPlaying());
  rig.device.WaitForCompletions(2);
  rig.driver.StartAudio();  // already playing: no second set of fills
  rig.driver.StopAudio();
  EXPECT_FALSE(rig.driver.IsPlaying());
  // Run for its effect on the reference alone: four first fills plus two refills. A second set of
  // first fills would leave the states apart.
  ReferenceFills(*rig.reference, MakeSoundFormat(32000, 16, 2), Speeds({{6, 640}}));
  EXPECT_TRUE(test::SameEmulationState(*rig.unit, *rig.reference));

  rig.driver.CloseAudio();
  rig.driver.CloseAudio();
  EXPECT_FALSE(rig.driver.IsOpen());
  EXPECT_EQ(rig.driver.LastPeak(), -1);
  EXPECT_EQ(rig.driver.BytesPerBuffer(), 0u);
}

TEST(AudioDriverLifecycle, OpenOnAnOpenDriverClosesTheFirstDevice) {
  DriverRig rig(-1);
  ASSERT_TRUE(rig.driver.OpenAudio(MakeSoundFormat(32000, 16, 2)));
  rig.driver.StartAudio();
  // Five is more than the four first buffers, so at least one refilled buffer has come back, and
  // nothing has stopped the sound when the driver is opened again.
  rig.device.WaitForCompletions(5);
  ASSERT_TRUE(rig.driver.OpenAudio(MakeSoundFormat(8000, 8, 1)));
  EXPECT_FALSE(rig.driver.IsPlaying());
  EXPECT_EQ(rig.driver.BytesPerBuffer(), 2000u);
  EXPECT_EQ(rig.unit->dsp.output_rate, 8000);
}

TEST(AudioDriverErrors, ADeviceThatCannotOpenIsReportedThroughTheSettings) {
  SettingsStore settings;
  auto unit = MakeSongUnit();
  AudioDriver driver(*unit, settings);
  driver.SetDeviceMaker([] { return std::make_unique<test::BusyAudioDevice>(); });
  EXPECT_FALSE(driver.OpenAudio(MakeSoundFormat(32000, 16, 2)));
  EXPECT_EQ(settings.GetProfileString(kSettingsSection, "DeviceError"), "1");
  EXPECT_EQ(driver.LastError(), "device busy");
  EXPECT_FALSE(driver.IsOpen());
  EXPECT_EQ(driver.LastPeak(), -1);
  // A driver whose open failed must take these calls as a closed one does.
  driver.StartAudio();
  driver.StopAudio();
  driver.CloseAudio();
}

TEST(AudioDriverErrors, DeviceChoiceComesFromTheEnvironmentThenTheSettings) {
  struct Case {
    const char* environment;  // nullptr: unset
    const char* setting;      // nullptr: absent
    bool opens;
  };
  const Case cases[] = {
      {nullptr, "nonsense", false}, {"null", "nonsense", true},
      {"", "null", true},  // an empty variable does not override
      {"bogus", "null", false},     {nullptr, "wav:", false},
  };
  const char* saved = std::getenv("SORVEL_AUDIO");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv; saved
  // itself is afterwards only tested for null.
  const std::string savedValue = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.environment ? c.environment : "(unset)") + " / " + (c.setting ? c.setting : ""));
    if (c.environment) {
      setenv("SORVEL_AUDIO", c.environment, 1);
    } else {
      unsetenv("SORVEL_AUDIO");
    }
    SettingsStore settings;
    if (c.setting) settings.WriteProfileString(kSettingsSection, "AudioDevice", c.setting);
    auto unit = MakeSongUnit();
    AudioDriver driver(*unit, settings);
    EXPECT_EQ(driver.OpenAudio(MakeSoundFormat(32000, 16, 2)), c.opens) << driver.LastError();
    EXPECT_EQ(settings.GetProfileString(kSettingsSection, "DeviceError", "0"), c.opens ? "0" : "1");
    if (!c.opens) {
      EXPECT_NE(driver.LastError().find("unknown audio device"), std::string::npos);
    }
  }
  // The checks in the loop are EXPECT and not ASSERT, so a failure still gets here and the
  // variable is put back for later tests.
  if (saved) {
    setenv("SORVEL_AUDIO", savedValue.c_str(), 1);
  } else {
    unsetenv("SORVEL_AUDIO");
  }
}

TEST(AudioDriverErrors, AFormatThatCannotBeFilledExactlyIsRefused) {
  SoundFormat tooFast = MakeSoundFormat(48000, 16, 2);
  tooFast.sample_rate = 2000000;  // more samples per chunk than the mixer holds
  // Kept consistent with the rate, so that the chunk size is the sole reason for refusal.
  tooFast.bytes_per_second = tooFast.sample_rate * 4;
  SoundFormat oddRate = MakeSoundFormat(8000, 8, 1);
  // At 8-bit mono a 10 ms chunk would be 220.5 bytes, which cannot be filled exactly.
  oddRate.sample_rate = oddRate.bytes_per_second = 22050;
  SoundFormat lyingRecord = MakeSoundFormat(32000, 16, 2);
  // The true figure is 32000 * 4 = 128000.
  lyingRecord.bytes_per_second = 1000;
  for (const SoundFormat& format : {tooFast, oddRate, lyingRecord}) {
    DriverRig rig(-1);
    EXPECT_FALSE(rig.driver.OpenAudio(format)) << format.sample_rate;
    EXPECT_FALSE(rig.driver.IsOpen());
    EXPECT_NE(rig.driver.LastError().find("unsupported sound format"), std::string::npos);
    EXPECT_EQ(rig.settings.GetProfileString(kSettingsSection, "DeviceError", "0"), "0") << "no device was at fault";
  }
}

// Refills run flat out on the device thread while this thread does what the
// user interface does during play (fade volumes, mutes, tempo) and between
// songs (stop, rewind, start). Run under the thread sanitizer.
TEST(AudioDriverThreads, UserInterfaceWritesDuringRefillsAndRewindsBetweenThem) {
  DriverRig rig(-1);
  ASSERT_TRUE(rig.driver.OpenAudio(MakeSoundFormat(16000, 16, 2)));
  for (int round = 0; round < 4; ++round) {
    rig.device.ClearPlayed();
    rig.driver.StartAudio();
    for (int16_t step = 0; step < 50; ++step) {
      // Written while the device thread mixes from the same unit. Timing decides which refill sees
      // which value, so this test compares no sound; it is there to bring out data races and
      // hangs.
      rig.unit->dsp.main_volume_left = static_cast<int16_t>(300 - step);
      rig.unit->dsp.main_volume_right = static_cast<int16_t>(300 - step);
      rig.unit->dsp.dialog_mute[step % 8] = step & 1;
      rig.settings.WriteProfileInt(kSettingsSection, "Speed", 320 + step * 10);
      (void)rig.driver.LastPeak();
    }
    rig.device.WaitForCompletions(3);
    rig.driver.StopAudio();
    RestoreApu(*rig.unit);  // only safe once no refill runs
  }
  rig.driver.StartAudio();
  rig.device.WaitForCompletions(2);
  // Closing without a stop first must end the refills itself.
  rig.driver.CloseAudio();  // while refills run
  EXPECT_FALSE(rig.driver.IsOpen());
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

// DrainAudio plays out what is queued, every byte of it in order, where
// StopAudio would drop it; LimitSound makes exactly the sound asked for.
TEST(AudioDriverEnd, DrainPlaysTheQueuedBuffersAndLimitMakesExactlyThatMuch) {
  struct Case {
    const char* name;
    // No value means unlimited. Four quarter-second buffers make one second, so 2 seconds are 8
    // buffers.
    std::optional<uint32_t> limitSeconds;
    int playedBeforeEnd;  // the play limit: these play, the rest wait queued
    size_t expectedPlayed;
  };
  const std::vector<Case> cases = {
      {"drain after six", std::nullopt, 6, 6 + kBufferCount},
      {"a two-second limit", 2u, 6, 2 * kBufferCount},
      {"limit reached before the end", 1u, 2, kBufferCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverRig rig(c.playedBeforeEnd);
    const SoundFormat format = MakeSoundFormat(32000, 16, 2);
    rig.driver.LimitSound(c.limitSeconds);
    ASSERT_TRUE(rig.driver.OpenAudio(format));
    rig.driver.StartAudio();
    rig.device.WaitForCompletions(c.playedBeforeEnd);
    if (!c.limitSeconds) {
      // Without a limit each played buffer was refilled, so four are queued while the play limit
      // holds them.
      EXPECT_FALSE(rig.driver.AudioDrained()) << "sound still waits to be played";
    }
    // Plays on past the rig's play limit: in the first case six buffers were played, and the four
    // still queued bring it to ten.
    rig.driver.DrainAudio();
    while (!rig.driver.AudioDrained()) std::this_thread::yield();
    rig.driver.CloseAudio();
    const auto played = rig.device.Played();
    ASSERT_EQ(played.size(), c.expectedPlayed);
    const auto expected = ReferenceFills(*rig.reference, format, Speeds({{static_cast<int>(played.size()), 640}}));
    for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i], expected[i]) << "buffer " << i;
  }
}

// A device that fails while playing is reported like one that would not open.
TEST(AudioDriverEnd, ADeviceFailureWritesDeviceErrorOnce) {
  struct FailingDevice final : AudioDevice {
    bool Open(const SoundFormat&, std::string_view, Completion done) override {
      done_ = std::move(done);
      return true;
    }
    // Calls back on the caller's thread, inside Queue itself, so the driver must not hold a plain
    // mutex here that its completion handler also takes.
    void Queue(std::span<const QueuedBuffer> buffers) override {
      // Hands every buffer back at once, failed, as a broken stream does.
      for (const QueuedBuffer& b : buffers) done_(b.id, BufferEvent::kFailed);
    }
    // Nothing is left to return, as Queue has already handed every buffer back.
    void Reset() override {}
    void Close() override {}
    std::string LastError() const override { return "the server went away"; }
    Completion done_;
  };
  std::unique_ptr<SoundUnit> unit = MakeSongUnit();
  SettingsStore settings;
  AudioDriver driver(*unit, settings);
  driver.SetDeviceMaker([] { return std::make_unique<FailingDevice>(); });
  ASSERT_TRUE(driver.OpenAudio(MakeSoundFormat(32000, 16, 2)));
  EXPECT_FALSE(driver.DeviceFailed());
  driver.StartAudio();
  // No wait is needed: the failures were reported before StartAudio returned.
  EXPECT_TRUE(driver.DeviceFailed());
  EXPECT_EQ(driver.LastError(), "the server went away");
  EXPECT_EQ(settings.GetProfileString(kSettingsSection, "DeviceError", ""), "1");
  // Removes the key, so that a second report would be seen as a new value.
  settings.WriteProfileString(kSettingsSection, "DeviceError", std::nullopt);
  driver.StopAudio();
  driver.StartAudio();
  EXPECT_EQ(settings.GetProfileString(kSettingsSection, "DeviceError", "(absent)"), "(absent)")
      << "one failure is told once, until the device is opened again";
  // Opening again clears the failed state left by the first device.
  ASSERT_TRUE(driver.OpenAudio(MakeSoundFormat(32000, 16, 2)));
  EXPECT_FALSE(driver.DeviceFailed());
  driver.CloseAudio();
}

}  // namespace
}  // namespace sorvel
