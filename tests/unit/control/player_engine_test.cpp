// The engine the application owns: a session's start values, transport with
// and without a view attached, the remote "play", and the end of a session.
#include <gtest/gtest.h>

#include "control_fixture.h"
#include "playback/player_engine.h"

namespace sorvel::test {
namespace {

// Drives a PlayerEngine over the sound unit, plug-in cores and settings that the base fixture has
// already built, while the engine opens an output of its own. The tests start a session, hand the
// engine songs and transport calls, and compare its state with the settings keys and with what the
// recorder host was told. No real time passes: one Tick call counts as one second of play.
class EngineControlTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    engine_ = std::make_unique<PlayerEngine>(*unit_, plugins_, *settings_);
    // The engine is not given audio_, so the maker installed there by the base does not reach it
    // and the null device has to be set again here.
    engine_->SetDeviceMaker([] { return MakeNullAudioDevice({.instant = true, .on_played = {}, .play_limit = 8}); });
  }
  void TearDown() override {
    // The engine holds plugins_ and unit_ by reference, so it goes before the base teardown shuts
    // the plug-in cores down.
    engine_.reset();
    ControlTest::TearDown();
  }
  std::unique_ptr<PlayerEngine> engine_;
};

TEST_F(EngineControlTest, BeginSessionReadsTheCoreAndInterpolationAndForgetsTheLastRun) {
  Set("SPCEngine", "0");
  Set("Interpolation", "1");
  Set("SPCCORE", "1");
  Set("spclength", "120");
  unit_->dsp.dialog_mute[3] = 1;
  engine_->BeginSession();
  // SPCEngine "0" selects the ZSNES core and wins over the stored SPCCORE, which is rewritten from
  // "1" to "0" to match.
  EXPECT_EQ(engine_->State().core, CoreKind::kZsnes);
  EXPECT_EQ(engine_->Interpolation(), 1);
  EXPECT_EQ(Get("SPCCORE"), "0");
  EXPECT_EQ(Get("spclength"), "(absent)");
  EXPECT_EQ(unit_->dsp.dialog_mute[3], 0);
  EXPECT_EQ(engine_->State().time_text, "00:00");
}

TEST_F(EngineControlTest, PlaysWithAViewAndGoesOnWithoutOne) {
  engine_->BeginSession();
  engine_->AttachView(host_.get());
  engine_->LoadAndPlay(Song("view.spc", "300"));
  EXPECT_TRUE(engine_->State().Playing());
  EXPECT_TRUE(engine_->BuiltInOutputRunning());
  EXPECT_EQ(host_->title, "Test Song");
  engine_->Tick();
  EXPECT_EQ(host_->times.back(), "00:01");

  // The window goes; the song keeps playing and the clock keeps counting.
  engine_->AttachView(nullptr);
  engine_->Tick();
  EXPECT_EQ(engine_->State().time_text, "00:02");
  EXPECT_EQ(host_->times.back(), "00:01") << "a detached view is not called";
  engine_->LoadAndPlay(Song("headless.spc", "300"));
  EXPECT_TRUE(engine_->BuiltInOutputRunning());
  engine_->EndSession();
  EXPECT_FALSE(engine_->BuiltInOutputRunning());
}

TEST_F(EngineControlTest, ResumeCurrentSongRestartsAStoppedOutputOnlyWhenASongIsLoaded) {
  engine_->BeginSession();
  engine_->AttachView(host_.get());
  engine_->ResumeCurrentSong();
  EXPECT_FALSE(engine_->BuiltInOutputRunning()) << "no song: nothing to resume";

  engine_->LoadAndPlay(Song("resume.spc", "300"));
  // Pausing stops the output but keeps the song loaded, which is what the resume below depends on.
  engine_->Pause();
  ASSERT_FALSE(engine_->BuiltInOutputRunning());
  engine_->ResumeCurrentSong();
  EXPECT_TRUE(engine_->BuiltInOutputRunning());
  engine_->ResumeCurrentSong();  // playing already: left alone
  EXPECT_TRUE(engine_->BuiltInOutputRunning());
}

TEST_F(EngineControlTest, AReopenThatFailsSaysWhyAndLeavesTheOutputClosed) {
  engine_->BeginSession();
  engine_->LoadAndPlay(Song("reopen.spc", "300"));
  SoundFormat format = engine_->State().format;
  EXPECT_TRUE(engine_->ReopenAudio(format, true));
  EXPECT_TRUE(engine_->BuiltInOutputRunning());
  // The running output keeps its null device until the next reopen asks this maker for a new one.
  engine_->SetDeviceMaker([] { return std::make_unique<BusyAudioDevice>(); });
  EXPECT_FALSE(engine_->ReopenAudio(format, true));
  EXPECT_FALSE(engine_->BuiltInOutputRunning());
  EXPECT_FALSE(engine_->AudioError().empty());
}

}  // namespace
}  // namespace sorvel::test
