// The once-a-second tick: song length, the fade, silence detection, the
// requests in the settings and the device error.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control_fixture.h"

namespace sorvel::test {
namespace {

// Plays small generated songs through PlayerControl and calls PlayerTick by hand, so a test covers
// minutes of play without waiting for them. The settings store is the channel in both directions:
// the tick takes requests such as PlaySPC, Stop and DeviceError out of it, and the end of a song
// writes Next and GetInfo into it. The host records times, messages and the volumes at each fade
// wait, and a fade runs to its end inside the tick that started it. Settings and the core must be
// chosen before LoadAndPlay, since the song starts within that call.
struct LengthCase {
  const char* name;
  const char* lengthText;
  int32_t songLength;  // as LoadAndPlay stores it
  int endTick;         // the tick on which the song ends; 0: still playing after kWatchTicks
};
constexpr int kWatchTicks = 200;

class SongLength : public ControlTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(SongLength, EndsOnTheTickThatPassesIt) {
  const LengthCase& c = GetParam();
  // The fade is on unless this key turns it off, as the fade tests rely on; here the song is to
  // end without fade waits.
  Set("FadeSPC", "0");
  control_->LoadAndPlay(Song("song.spc", c.lengthText));
  ASSERT_TRUE(audio_->IsPlaying());
  EXPECT_EQ(control_->state.song_length, c.songLength);
  EXPECT_EQ(Get("spclength"), c.lengthText) << "the length text is kept as read";
  const int ticks = c.endTick ? c.endTick : kWatchTicks;
  for (int tick = 1; tick <= ticks; ++tick) {
    control_->PlayerTick();
    const bool ended = !audio_->IsOpen();
    // Comparing on every tick catches an early end as well as a late one. Ticks count from 1, so
    // an endTick of 0 never matches and the output has to stay open for all 200.
    ASSERT_EQ(ended, tick == c.endTick) << "tick " << tick;
  }
  if (c.endTick) {
    EXPECT_EQ(control_->state.play_state, "0");
    EXPECT_EQ(Get("Next"), "1") << "PlayListSkip asks the playlist for the next song";
    EXPECT_EQ(Get("GetInfo"), "1");
  }
}

// The stored length is one below the tag's number and the song ends once the elapsed seconds
// exceed it: "180" gives 179, which second 180 is the first to pass, and "1" gives 0, passed by
// second 1. "00" gives -1, which second 1 also passes, while a single "0" or an empty text gets
// the large default instead.
INSTANTIATE_TEST_SUITE_P(Tags, SongLength,
                         ::testing::Values(LengthCase{"Tag180", "180", 179, 180}, LengthCase{"Tag1", "1", 0, 1},
                                           LengthCase{"ZeroDigitsEndAfterOneSecond", "00", -1, 1},
                                           LengthCase{"ZeroMeansNoLimit", "0", 98999, 0},
                                           LengthCase{"EmptyMeansNoLimit", "", 98999, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTest, InternalTimerOnMeansNoSongEndsByLength) {
  Set("InternalTimer", "1");
  // SetUp has already made a PlayerControl, so a new one is needed to pick up the changed
  // InternalTimer.
  Remake();
  control_->LoadAndPlay(Song("short.spc", "2"));
  Ticks(10);
  EXPECT_TRUE(audio_->IsPlaying());
  EXPECT_EQ(control_->state.time_text, "00:10");
}

TEST_F(ControlTest, SaveStateNeverEndsByLengthAndKeepsItsLengthKey) {
  const std::string state = (home_.Root() / "game.zst").string();
  ASSERT_TRUE(ZstImageBuilder().WriteTo(state));
  control_->LoadAndPlay(state);
  ASSERT_TRUE(audio_->IsPlaying());
  EXPECT_EQ(control_->state.song_length, 89999);
  EXPECT_EQ(control_->state.length_elapsed, 90000);
  // A tick puts the save state's 90000 back over whatever stands in the key, so the 12 does not
  // survive.
  Set("spclength", "12");
  Ticks(5);
  EXPECT_EQ(Get("spclength"), "90000");
  EXPECT_TRUE(audio_->IsPlaying());
  EXPECT_EQ(host_->caption, "Sorvel - " + state + "- No ID666 Tag");
}

TEST_F(ControlTest, ElapsedTimeRollsOverIntoMinutes) {
  control_->LoadAndPlay(Song("long.spc", "0"));
  Ticks(605);
  EXPECT_EQ(control_->state.time_text, "10:05");
  EXPECT_EQ(control_->state.minutes_text, "10");
  EXPECT_EQ(control_->state.seconds_text, "5");
  // The list is 0-based and gets one entry per tick, so entry 538 is second 539, or 8 * 60 + 59;
  // the next one carries into the ninth minute.
  EXPECT_EQ(host_->times[538], "08:59");
  EXPECT_EQ(host_->times[539], "09:00");
}

// Two digits are a minimum width: 123 minutes are neither cut nor wrapped into hours.
TEST(ElapsedTimeText, PadsToTwoDigits) {
  struct Case {
    int32_t minutes, seconds;
    const char* text;
  };
  for (const Case& c : {Case{0, 0, "00:00"}, Case{9, 59, "09:59"}, Case{10, 5, "10:05"}, Case{123, 7, "123:07"}})
    EXPECT_EQ(ElapsedTimeText(c.minutes, c.seconds), c.text);
}

TEST_F(ControlTest, FadeStepsTheBuiltInCoreDownInFifths) {
  control_->LoadAndPlay(Song("fade.spc", "1", "1000"));
  // Set between loading and the tick, so the fade starts from these values. At 40 the echo is
  // smaller than one step of 50 and has to reach 0 at the first wait rather than go negative.
  unit_->dsp.echo_volume_left = 40;
  unit_->dsp.echo_volume_right = 40;
  control_->PlayerTick();
  // Six fade waits; any after them are the play-out of the queued sound.
  const std::vector<RecorderHost::Wait> waits = host_->Waits();
  // Each wait is a fifth of the 1000 ms fade text, 200 ms. The volume is lowered before the wait,
  // so the first wait already shows 250, and going down by 50 to 0 takes six waits rather than
  // five.
  const int16_t volumes[] = {250, 200, 150, 100, 50, 0};
  ASSERT_GE(waits.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(waits[i].ms, 200);
    EXPECT_EQ(waits[i].mainLeft, volumes[i]);
    EXPECT_EQ(waits[i].mainRight, volumes[i]);
    EXPECT_EQ(waits[i].echoLeft, 0);
    EXPECT_EQ(waits[i].echoRight, 0);
  }
  EXPECT_FALSE(audio_->IsOpen());
  EXPECT_EQ(Get("time"), "1000");
}

TEST_F(ControlTest, FadeStepsAPluginCoreThenPausesAndRestoresItsVolume) {
  REQUIRE_TEST_PLUGINS();
  control_->state.core = CoreKind::kSpcTool;
  control_->LoadAndPlay(Song("fade.spc", "1", "500"));
  control_->PlayerTick();
  for (const RecorderHost::Wait& wait : host_->Waits()) EXPECT_EQ(wait.ms, 100);
  // The count is exact here, unlike the built-in core's: one wait of 500 / 5 = 100 ms for each of
  // the seven volumes from 120 to 0, and no play-out waits after them.
  EXPECT_EQ(host_->Waits().size(), 7u);
  std::vector<std::string> calls = CallsOf(SORVEL_SPCTOOL_FILE);
  // The last ten calls are the seven volume steps followed by pause, restore and stop. The volume
  // comes back only after the pause, so the song is not heard again at full level.
  const std::vector<std::string> tail(calls.end() - 10, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"PluginSetVolume 120", "PluginSetVolume 100", "PluginSetVolume 80",
                                            "PluginSetVolume 60", "PluginSetVolume 40", "PluginSetVolume 20",
                                            "PluginSetVolume 0", "PluginPause", "PluginSetVolume 500", "PluginStop"}));
  EXPECT_EQ(control_->state.spctool_playing, 0);
  EXPECT_TRUE(CallsOf(SORVEL_ZSNES_FILE).size() <= 3u) << "the ZSNES slot is left alone";
}

// A song that ends by itself lets the sound already queued play out before
// the device closes; the user's Stop, Pause or a new song cut it at once.
TEST_F(ControlTest, OnlyASongEndingByItselfPlaysOutItsQueuedSound) {
  struct Case {
    const char* name;
    const char* fade;  // "FadeSPC"
    std::function<void()> end;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"end at the length", "0", [this] { control_->PlayerTick(); }, false},
      {"end after the fade", "1", [this] { control_->PlayerTick(); }, false},
      {"stop", "0", [this] { control_->StopCommand(); }, true},
      {"pause", "0", [this] { control_->PauseCommand(); }, true},
      {"next song", "0", [this] { control_->LoadAndPlay(Song("next.spc", "300")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingDevice::Counts counts;
    // Eight buffers play, then the rest wait on the device as sound still to be heard.
    audio_->SetDeviceMaker([&counts] { return std::make_unique<CountingDevice>(counts, 8); });
    Set("FadeSPC", c.fade);
    control_->LoadAndPlay(Song("end.spc", "1", "500"));
    ASSERT_TRUE(audio_->IsPlaying());
    while (counts.played < 8) std::this_thread::yield();
    // The eight buffers the device plays by itself are done by now, so a higher count later can
    // only come from the rest being played out.
    const int firstPlayed = counts.played;
    c.end();
    if (c.cut) {
      // Only the returned count is checked, because after "next song" the output is open again
      // with the new song, whose device adds to the same counts.
      EXPECT_GT(counts.returned, 0) << "the queued sound is cut";
    } else {
      EXPECT_FALSE(audio_->IsOpen());
      EXPECT_EQ(counts.returned, 0) << "nothing queued was thrown away";
      EXPECT_GT(counts.played, firstPlayed) << "the queued buffers were played";
      EXPECT_EQ(Get("Next"), "1");
    }
    // The device refers to counts, which dies at the end of this pass, so it has to be closed
    // first; in the "next song" case it is still open here.
    audio_->CloseAudio();
    // Writing no value removes the key, so the next case cannot pass on a Next left by this one.
    settings_->WriteProfileString(kSettingsSection, "Next", std::nullopt);
  }
}

// Commands and requests served inside the fade's waits are not undone when the
// fade returns: the end of the faded song is then over.
TEST_F(ControlTest, WhatHappensDuringTheFadeStands) {
  const std::string faded = Song("faded.spc", "1", "1000");
  const std::string other = Song("other.spc", "300");

  control_->LoadAndPlay(faded);
  // Index 2 is the third of the fade's six waits, so the new song is loaded from within the
  // PlayerTick that is still fading the old one. When the fade resumes it must notice this and
  // skip the end-of-song steps, or it would close the new song's output and ask for another.
  host_->DuringWait(2, [&] { control_->LoadAndPlay(other); });
  control_->PlayerTick();
  EXPECT_TRUE(audio_->IsPlaying()) << "the song started during the fade plays on";
  EXPECT_EQ(Get("Label"), other);
  EXPECT_TRUE(control_->state.Playing());
  EXPECT_EQ(Get("Next"), "(absent)") << "no next song is asked for";
  EXPECT_EQ(Get("GetInfo"), "(absent)");
  control_->PlayerTick();
  EXPECT_TRUE(audio_->IsPlaying()) << "its own length counts from its start";

  control_->LoadAndPlay(faded);
  // The wait log is never emptied, so the index is offset by the waits logged so far. The size is
  // read after the song is loaded, which makes this again the third wait of the new fade.
  host_->DuringWait(host_->Waits().size() + 2, [&] { control_->StopCommand(); });
  control_->PlayerTick();
  EXPECT_FALSE(audio_->IsOpen());
  EXPECT_FALSE(control_->state.Playing());
  EXPECT_EQ(Get("Next"), "(absent)") << "a stop is not a song's end";
  EXPECT_EQ(Get("GetInfo"), "(absent)");
}

TEST_F(ControlTest, LeftoverRequestsAreClearedAtStartUp) {
  for (const char* key : {"Stop", "Pause", "DeviceError"}) Set(key, "1");
  Set("PlaySPC", Song("old.spc", "300").c_str());
  Set("Next", "1");
  ClearLeftoverRequests(*settings_);
  for (const char* key : {"Stop", "Pause", "DeviceError", "PlaySPC"}) EXPECT_EQ(Get(key), "(absent)") << key;
  EXPECT_EQ(Get("Next"), "1") << "the playlist clears its own request when it starts";

  control_->LoadAndPlay(Song("new.spc", "300"));
  // The tick is what serves requests, so a Stop, Pause or PlaySPC that had survived the clearing
  // would disturb the new song here.
  Ticks(2);
  EXPECT_TRUE(audio_->IsPlaying()) << "nothing of the earlier run acts on this song";
  EXPECT_TRUE(host_->messages.empty());
}

TEST_F(ControlTest, AStreamThatFailsWhilePlayingIsReportedAsADeviceError) {
  CountingDevice::Counts counts;
  // Two buffers count as played and the third is reported as failed. The value is set before the
  // song starts because the device's thread reads it.
  counts.fail_after = 2;
  audio_->SetDeviceMaker([&counts] { return std::make_unique<CountingDevice>(counts, -1); });
  control_->LoadAndPlay(Song("failing.spc", "300"));
  ASSERT_TRUE(audio_->IsPlaying());
  // Written on the device's thread, as a failed open writes it.
  while (Get("DeviceError") != "1") std::this_thread::yield();
  EXPECT_TRUE(audio_->DeviceFailed());
  EXPECT_EQ(audio_->LastError(), "the test device failed");
  // The failure only leaves a key in the settings; the tick then shows the message and closes the
  // output on the test's own thread.
  control_->PlayerTick();
  ASSERT_EQ(host_->messages.size(), 1u);
  EXPECT_EQ(host_->messages[0].title, "Sorvel Error.");
  EXPECT_FALSE(audio_->IsOpen());
  EXPECT_FALSE(control_->state.Playing());
}

TEST_F(ControlTest, PlayRequestThenStopRequestInOneTick) {
  const std::string song = Song("request.spc", "300");
  Set("PlaySPC", song.c_str());
  // With both keys set, the play request has to be served before the stop. The other way round,
  // the stop would find nothing to end and the song would be left playing.
  Set("Stop", "1");
  control_->PlayerTick();
  EXPECT_EQ(Get("PlaySPC"), "(absent)");
  EXPECT_EQ(Get("Stop"), "(absent)");
  EXPECT_EQ(Get("Label"), song);
  EXPECT_TRUE(control_->state.song_loaded);
  EXPECT_FALSE(audio_->IsOpen()) << "loaded, then stopped";
  EXPECT_EQ(control_->state.play_state, "0");
  EXPECT_EQ(control_->state.time_text, "00:01") << "the second counted before the stop";
}

TEST_F(ControlTest, PlayRequestStartsTheSongWithinOneTick) {
  const std::string song = Song("request.spc", "300");
  Set("PlaySPC", song.c_str());
  control_->PlayerTick();
  EXPECT_EQ(Get("PlaySPC"), "(absent)");
  EXPECT_TRUE(audio_->IsPlaying());
  EXPECT_EQ(host_->title, "Test Song");
  // A tagged song gets the bare path in the caption, whereas the save state above gets "- No ID666
  // Tag" added.
  EXPECT_EQ(host_->caption, "Sorvel - " + song);
}

TEST_F(ControlTest, DeviceErrorStopsAndShowsTheMessage) {
  audio_->SetDeviceMaker([] { return std::make_unique<BusyAudioDevice>(); });
  control_->LoadAndPlay(Song("busy.spc", "300"));
  EXPECT_EQ(Get("DeviceError"), "1");
  EXPECT_EQ(control_->LastStartResult(), SORVEL_PLAY_NO_DEVICE);
  // The failed open inside LoadAndPlay shows nothing itself; this tick reports it and removes the
  // key, which is why the second tick below adds no message.
  control_->PlayerTick();
  EXPECT_EQ(Get("DeviceError"), "(absent)");
  ASSERT_EQ(host_->messages.size(), 1u);
  EXPECT_EQ(host_->messages[0].text,
            "MMSYSTEM004 The specified device is already in use. Wait until it is free, and then try again.");
  EXPECT_EQ(host_->messages[0].title, "Sorvel Error.");
  EXPECT_EQ(host_->messages[0].icon, MessageIcon::kError);
  EXPECT_EQ(host_->title, "Error - Test Song");
  EXPECT_EQ(control_->state.play_state, "0");
  EXPECT_EQ(control_->state.autostop_armed, 0);
  control_->PlayerTick();
  EXPECT_EQ(host_->messages.size(), 1u) << "reported once";
}

// Silence detection on a plug-in core, whose output library reports the level.
struct AutoStopCase {
  const char* name;
  bool autoStop;
  std::vector<int32_t> levels;  // one per tick
  int stopTick;                 // 0: never
};

class AutoStop : public ControlTest, public ::testing::WithParamInterface<AutoStopCase> {};

TEST_P(AutoStop, StopsOnTheSecondQuietTickInARow) {
  REQUIRE_TEST_PLUGINS();
  const AutoStopCase& c = GetParam();
  Set("AutoStop", c.autoStop ? "1" : "0");
  // With PlayListSkip off, silence stops the playback directly. With it on, the playlist is asked
  // for the next song first, as the silent song test below shows.
  Set("PlayListSkip", "0");
  control_->state.core = CoreKind::kSpcTool;
  control_->LoadAndPlay(Song("quiet.spc", "300"));
  for (size_t i = 0; i < c.levels.size(); ++i) {
    // The level is set before the tick that samples it, so levels[i] belongs to tick i + 1.
    SetPluginPeak(c.levels[i]);
    control_->PlayerTick();
    const int tick = static_cast<int>(i) + 1;
    ASSERT_EQ(!plugins_.OutputIsPlaying(), c.stopTick != 0 && tick >= c.stopTick) << "tick " << tick;
  }
  if (c.stopTick) {
    EXPECT_EQ(control_->state.play_state, "0");
    EXPECT_EQ(control_->state.spctool_playing, 0);
    EXPECT_EQ(control_->state.quiet_ticks, 0u);
    EXPECT_EQ(CallsOf(SORVEL_SPCTOOL_FILE).back(), "PluginStop");
  }
}

// Silence includes both ends, -256 and 256, while 257 is loud. In {0, 300, 0, 0} the first quiet
// tick counts one, the 300 sets the count back to zero, and ticks 3 and 4 make the pair that stops
// the song.
INSTANTIATE_TEST_SUITE_P(Levels, AutoStop,
                         ::testing::Values(AutoStopCase{"TwoQuietTicks", true, {0, 0}, 2},
                                           AutoStopCase{"EdgesOfSilenceAreQuiet", true, {256, -256}, 2},
                                           AutoStopCase{"LoudTickRestartsTheCount", true, {0, 300, 0, 0}, 4},
                                           AutoStopCase{"JustAboveSilence", true, {257, 257, 257}, 0},
                                           AutoStopCase{"OffNeverStops", false, {0, 0, 0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTest, SilentSongWithPlayListSkipAndNoPlaylistEndsOnTheNextTick) {
  Set("AutoStop", "1");
  Set("PlayListSkip", "1");
  control_->LoadAndPlay(Song("silent.spc", "300"));
  ASSERT_TRUE(audio_->IsPlaying());
  Ticks(2);  // the built-in core's silent output: two quiet ticks
  EXPECT_EQ(Get("Next"), "1");
  // The second quiet tick does not stop the sound but sets the length from 299 to 0, so the next
  // tick, at second 3, finds the song past its end and closes the output. That leaves a playlist
  // one tick to take the request first.
  EXPECT_EQ(control_->state.song_length, 0);
  EXPECT_TRUE(audio_->IsPlaying()) << "the sound goes on until the playlist or the next tick";
  EXPECT_EQ(control_->state.play_state, "1");
  control_->PlayerTick();
  EXPECT_FALSE(audio_->IsOpen()) << "the length check ends it";
  EXPECT_EQ(Get("Next"), "1") << "the request waits for the playlist";
  // Further ticks must not start anything again, although Next is still set.
  Ticks(3);
  EXPECT_FALSE(audio_->IsOpen());
  EXPECT_EQ(control_->state.play_state, "0");
}

}  // namespace
}  // namespace sorvel::test
