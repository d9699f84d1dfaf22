// The commands: load, play, pause and resume, stop, on each core; a core whose
// library is unusable; save states handed to the plug-in cores.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "control_fixture.h"
#include "playback/snapshot_writer.h"
#include "songfiles/spc_writer.h"
#include "songfiles/spc_loader.h"
#include "songfiles/state_loader.h"

namespace sorvel::test {
namespace {

// Compares whole entries, arguments included, so a search for "PluginPlay" alone does not find a
// call that carries a path.
bool Contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST_F(ControlTest, PauseClosesTheBuiltInDeviceAndResumeContinuesTheClock) {
  control_->LoadAndPlay(Song("pause.spc", "300"));
  Ticks(3);
  control_->PauseCommand();
  EXPECT_FALSE(audio_->IsOpen());
  EXPECT_EQ(control_->state.play_state, "0");
  EXPECT_EQ(control_->state.autostop_armed, 0);
  EXPECT_EQ(host_->levelRestarts, 1);
  // ASSERT stops the test here if no wait was recorded, since the next line indexes the first one.
  ASSERT_EQ(host_->Waits().size(), 1u);
  EXPECT_EQ(host_->Waits()[0].ms, 100);
  Ticks(2);
  EXPECT_EQ(control_->state.time_text, "00:03") << "no time passes while paused";
  // The same command toggles: the first call paused the song, and this one opens the device again
  // and carries on.
  control_->PauseCommand();
  EXPECT_TRUE(audio_->IsPlaying());
  EXPECT_EQ(control_->state.play_state, "1");
  EXPECT_EQ(control_->state.autostop_armed, 0) << "resuming does not re-arm silence detection";
  // One tick after resuming moves 00:03 to 00:04, so the clock neither restarts nor catches up on
  // the two ticks made while paused.
  control_->PlayerTick();
  EXPECT_EQ(control_->state.time_text, "00:04");
}

// Runs the same body for both plug-in cores; the parameter decides which core is driven and which
// must stay untouched.
class PluginCorePause : public ControlTest, public ::testing::WithParamInterface<CoreKind> {};

TEST_P(PluginCorePause, ActsOnTheSelectedCoreOnly) {
  REQUIRE_TEST_PLUGINS();
  const CoreKind core = GetParam();
  const char* selected = core == CoreKind::kZsnes ? SORVEL_ZSNES_FILE : SORVEL_SPCTOOL_FILE;
  const char* other = core == CoreKind::kZsnes ? SORVEL_SPCTOOL_FILE : SORVEL_ZSNES_FILE;
  // The core has to be chosen before the load, because loading is what starts playback on it.
  control_->state.core = core;
  const std::string song = Song("pause.spc", "300");
  control_->LoadAndPlay(song);
  EXPECT_TRUE(Contains(CallsOf(selected), "PluginPlay " + song));
  EXPECT_EQ(control_->LastStartResult(), SORVEL_PLAY_STARTED);
  Ticks(2);
  control_->PauseCommand();
  EXPECT_TRUE(plugins_.PluginIsPaused(core));
  EXPECT_EQ(control_->state.play_state, "0");
  Ticks(2);
  EXPECT_EQ(control_->state.time_text, "00:02");
  control_->PauseCommand();
  EXPECT_FALSE(plugins_.PluginIsPaused(core));
  EXPECT_EQ(control_->state.play_state, "1");
  control_->PlayerTick();
  EXPECT_EQ(control_->state.time_text, "00:03");
  const std::vector<std::string> calls = CallsOf(selected);
  EXPECT_TRUE(Contains(calls, "PluginPause"));
  EXPECT_TRUE(Contains(calls, "PluginUnpause"));
  // The other core's log need not be empty, since a load restarts the SPCTool core whichever core
  // plays. The loop therefore rules out particular calls instead of expecting no calls.
  for (const std::string& call : CallsOf(other)) {
    EXPECT_NE(call, "PluginPause");
    EXPECT_NE(call, "PluginUnpause");
    // With position 0, rfind can match only at the start, which makes this a prefix test that
    // catches PluginPlay with whatever path follows.
    EXPECT_EQ(call.rfind("PluginPlay", 0), std::string::npos);
  }
  control_->StopCommand();
  EXPECT_EQ(CallsOf(selected).back(), "PluginStop");
  EXPECT_FALSE(plugins_.OutputIsPlaying());
  EXPECT_EQ(control_->state.play_state, "0");
}

INSTANTIATE_TEST_SUITE_P(Cores, PluginCorePause, ::testing::Values(CoreKind::kZsnes, CoreKind::kSpcTool),
                         [](const auto& info) {
                           // GoogleTest accepts only letters and digits in these names, and they
                           // replace the bare index in the test's full name.
                           return std::string(info.param == CoreKind::kZsnes ? "ZsnesSlot" : "SpcToolSlot");
                         });

TEST_F(ControlTest, EveryLoadRestartsTheSpcToolCore) {
  REQUIRE_TEST_PLUGINS();
  control_->LoadAndPlay(Song("a.spc", "300"));
  const std::vector<std::string> calls = CallsOf(SORVEL_SPCTOOL_FILE);
  // Without this guard a shorter log would make the unsigned size() - 2 below wrap to a huge
  // index.
  ASSERT_GE(calls.size(), 2u);
  // The order matters: quitting first and initialising last leaves the core ready for use after
  // the load.
  EXPECT_EQ(calls[calls.size() - 2], "PluginQuit");
  EXPECT_EQ(calls.back(), "PluginInit");
}

TEST_F(ControlTest, StopRewindsTheBuiltInCore) {
  // The song's program is all NOPs from $0200: every filled buffer moves pc
  // on (the first four by 2,048,000 instructions, to $4200), and the unit
  // belongs to the audio thread until the stop, so it is only looked at after.
  control_->LoadAndPlay(Song("stop.spc", "300"));
  Ticks(2);
  control_->StopCommand();
  EXPECT_FALSE(audio_->IsOpen());
  EXPECT_EQ(unit_->apu.pc, unit_->snapshot.pc);
  // Checking the literal as well rules out the live counter and the snapshot having moved on
  // together and still being equal.
  EXPECT_EQ(unit_->snapshot.pc, 0x0200);
  EXPECT_EQ(control_->state.play_state, "0");
  EXPECT_EQ(control_->state.length_elapsed, 0);
  EXPECT_EQ(control_->state.elapsed_seconds, 0);
}

TEST_F(ControlTest, PlayCommandReplaysTheRememberedSongOrAsksForOne) {
  // No song is remembered yet, so the command asks the host for a file and leaves the device
  // closed.
  control_->PlayCommand();
  EXPECT_EQ(host_->openDialogs, 1);
  EXPECT_FALSE(audio_->IsOpen());
  // The remembered song is read from this setting, so playing works here without any earlier load,
  // and the dialog count stays at 1.
  Set("Label", Song("again.spc", "300").c_str());
  control_->PlayCommand();
  EXPECT_EQ(host_->openDialogs, 1);
  EXPECT_TRUE(audio_->IsPlaying());
}

// A file the player cannot play says so where the song's name would be, in the title field and
// the caption, with the reason, and nothing is opened.
TEST_F(ControlTest, AFileThatCannotBePlayedSaysWhyInTheTitle) {
  const std::filesystem::path root = home_.Root();
  const std::vector<uint8_t> image = SpcImageBuilder().SongTitle("Cut").Bytes();
  // The first 1000 bytes keep the signature intact, so the size is the reason reported and not the
  // file's kind.
  ASSERT_TRUE(WriteFileBytes(root / "truncated.spc", std::span(image).first(1000)));
  // At 70000 bytes this is longer than a full 66048-byte image, so the missing signature is the
  // reason left to report.
  ASSERT_TRUE(WriteText(root / "junk.spc", std::string(70000, 'x')));
  ASSERT_TRUE(WriteText(root / "notes.txt", "not a song\n"));
  const std::vector<uint8_t> state = ZstImageBuilder().Bytes();
  ASSERT_TRUE(WriteFileBytes(root / "short.zst", std::span(state).first(5000)));
  // Opening a FIFO for reading normally blocks until a writer appears, so a loader that opened it
  // without checking its type first could hang the test.
  ASSERT_EQ(::mkfifo((root / "fifo.spc").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"missing.spc", "No such file or directory"},
      {"fifo.spc", "not a regular file (a FIFO, device or socket is never read)"},
      {"junk.spc", "no SPC signature"},
      {"truncated.spc", "truncated (1000 of 66048 bytes)"},
      {"short.zst", "truncated (5000 of 266879 bytes)"},
      {"notes.txt", "not an SPC file (.spc, .sp1-.sp9) or a ZSNES save state or movie (.zst, .zmv, ...)"},
  };
  // The cases share one player, so every failed load must also replace the title and caption left
  // by the one before it.
  for (const Case& c : cases) {
    const std::string path = (root / c.name).string();
    control_->LoadAndPlay(path);
    const std::string said = path + " could not be played: " + c.reason;
    EXPECT_EQ(host_->title, said);
    EXPECT_EQ(host_->caption, "Sorvel - " + said);
    EXPECT_FALSE(audio_->IsOpen()) << c.name;
    EXPECT_EQ(control_->state.play_state, "0") << c.name;
    EXPECT_EQ(control_->LastStartResult(), SORVEL_PLAY_BAD_FILE) << c.name;
    // The failed file still becomes the current song, so whoever shows it can name the path that
    // was refused.
    EXPECT_EQ(control_->CurrentSong().path, path) << c.name;
  }
}

// The song read for playing stays with playback control for whoever shows it.
TEST_F(ControlTest, TheSongReadForPlayingIsKept) {
  const std::string path = Song("kept.spc", "300", "1500");
  control_->LoadAndPlay(path);
  // This is a reference to the song held by playback control, so another load may change what it
  // shows.
  const SongFile& song = control_->CurrentSong();
  EXPECT_EQ(song.path, path);
  EXPECT_EQ(song.kind, SongFileKind::kSpc);
  EXPECT_EQ(song.tag.songTitle, "Test Song");
  EXPECT_EQ(song.tag.fadeText, "1500");
  // The whole image is kept: a 256-byte header, 65536 bytes of RAM, 128 DSP registers, 64 unused
  // bytes and 64 of extra RAM make 66048.
  EXPECT_EQ(song.bytes.size(), 66048u);
}

TEST_F(ControlTest, UnavailableCoreIsNamedInsteadOfCalled) {
  // Looking in a folder that was never created leaves both plug-in cores unavailable.
  plugins_.LoadPluginCores({home_.Root() / "no-plugins-here"});
  for (CoreKind core : {CoreKind::kZsnes, CoreKind::kSpcTool}) {
    // Cleared for each core, so that the count of one below belongs to this load alone.
    host_->messages.clear();
    control_->state.core = core;
    control_->LoadAndPlay(Song("song.spc", "300"));
    ASSERT_EQ(host_->messages.size(), 1u);
    const std::string name = core == CoreKind::kZsnes ? "ZSNES" : "SPCTool";
    EXPECT_NE(host_->messages[0].text.find("The " + name + " core cannot be used"), std::string::npos)
        << host_->messages[0].text;
    EXPECT_NE(host_->messages[0].text.find("not found"), std::string::npos);
    EXPECT_EQ(host_->messages[0].title, "Sorvel Error.");
    EXPECT_EQ(control_->state.play_state, "0");
    EXPECT_EQ(control_->state.zsnes_playing + control_->state.spctool_playing, 0);
    EXPECT_EQ(control_->LastStartResult(), SORVEL_PLAY_BAD_FILE);
    control_->PauseCommand();  // harmless on a missing core
    control_->PlayerTick();
  }
}

// Loading something that then does not play stops the previous song's clock:
// it must not run on against the new file's length and "end" it.
TEST_F(ControlTest, ALoadThatStartsNothingLeavesThePlayerStopped) {
  plugins_.LoadPluginCores({home_.Root() / "no-plugins-here"});
  { std::ofstream(home_.Root() / "notes.txt") << "not a song\n"; }
  struct Case {
    const char* name;
    CoreKind core;
    std::string path;
  };
  // The table only names paths. notes.spc and cut.spc are written further down, before the loop
  // loads them, while the two missing files are never created.
  const std::vector<Case> cases = {
      {"an unavailable plug-in core", CoreKind::kZsnes, Song("short.spc", "3")},
      {"an SPC file that cannot be opened", CoreKind::kBuiltIn, (home_.Root() / "missing.spc").string()},
      {"a save state that cannot be opened", CoreKind::kBuiltIn, (home_.Root() / "missing.zst").string()},
      {"a file of no song kind", CoreKind::kBuiltIn, (home_.Root() / "notes.txt").string()},
      {"text named like a song", CoreKind::kBuiltIn, (home_.Root() / "notes.spc").string()},
      {"a truncated image", CoreKind::kBuiltIn, (home_.Root() / "cut.spc").string()},
  };
  { std::ofstream(home_.Root() / "notes.spc") << "not a song either\n"; }
  const std::vector<uint8_t> image = SpcImageBuilder().Bytes();
  ASSERT_TRUE(WriteFileBytes(home_.Root() / "cut.spc", std::span(image).first(2000)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left a plug-in core selected, and the long song needs the
    // built-in core to get a clock running.
    control_->state.core = CoreKind::kBuiltIn;
    control_->LoadAndPlay(Song("long.spc", "300"));
    Ticks(5);
    ASSERT_EQ(control_->state.play_state, "1");
    // Removes the value, so anything found under Next at the end of the case was written during
    // it.
    settings_->WriteProfileString(kSettingsSection, "Next", std::nullopt);
    control_->state.core = c.core;
    control_->LoadAndPlay(c.path);
    EXPECT_EQ(control_->state.play_state, "0");
    EXPECT_EQ(control_->state.elapsed_seconds, 0);
    EXPECT_FALSE(audio_->IsPlaying());
    // Six ticks go past the 3-second length of short.spc, so a clock that was still running would
    // reach the end and ask for the next song.
    Ticks(6);
    EXPECT_EQ(control_->state.time_text, "00:00") << "the clock stands";
    EXPECT_EQ(settings_->GetProfileString(kSettingsSection, "Next", "(absent)"), "(absent)")
        << "nothing ended, so nothing asks for the next song";
  }
}

TEST_F(ControlTest, SaveStateGoesToAPluginCoreAsTheTempSpcFile) {
  REQUIRE_TEST_PLUGINS();
  const std::string state = (home_.Root() / "game.zs3").string();
  const uint8_t program[] = {0x8F, 0x12, 0x34};
  ASSERT_TRUE(
      ZstImageBuilder().Registers(0x0456, 1, 2, 3, 0x02, 0x80, 0xEE).Ram(0x0456, program).Dsp(0x5D, 7).WriteTo(state));
  control_->state.core = CoreKind::kZsnes;
  control_->LoadAndPlay(state);
  const std::string temp = (home_.Root() / "cache" / "sorvel" / "temp.spc").string();
  EXPECT_TRUE(Contains(CallsOf(SORVEL_ZSNES_FILE), "PluginPlay " + temp));
  EXPECT_EQ(control_->state.zsnes_playing, 1);
  EXPECT_EQ(control_->state.play_state, "1");

  // The file is the loaded state as an SPC image.
  SoundUnit fromTemp;
  ASSERT_TRUE(LoadSpcFile(fromTemp, temp));
  // The built-in unit holds the state read from the save file even though a plug-in plays it,
  // which gives the temp file something to be compared with.
  const ApuSnapshot& a = unit_->snapshot;
  const ApuSnapshot& b = fromTemp.snapshot;
  EXPECT_EQ(std::memcmp(a.ram, b.ram, sizeof a.ram), 0);
  EXPECT_EQ(std::memcmp(a.dsp, b.dsp, sizeof a.dsp), 0);
  EXPECT_EQ(std::memcmp(a.extraRam, b.extraRam, sizeof a.extraRam), 0);
  EXPECT_EQ(std::make_tuple(a.pc, a.a, a.x, a.y, a.psw, a.sp), std::make_tuple(b.pc, b.a, b.x, b.y, b.psw, b.sp));
  // The literal ties the match to the program address set above; two snapshots left at their
  // defaults would also equal each other.
  EXPECT_EQ(b.pc, 0x0456);
  Ticks(3);
  EXPECT_EQ(control_->state.zsnes_playing, 1) << "save states never end by length";
}

TEST(SnapshotWriter, RefusesAnUnwritablePlaceAndLeavesNothingBehind) {
  TempHome home;
  // A regular file used as a parent folder makes the path fail whatever the user's permissions, so
  // the refusal also holds when the tests run as root.
  const std::filesystem::path blocker = home.Root() / "file";
  { std::ofstream(blocker) << "x"; }
  ApuSnapshot snapshot;
  EXPECT_FALSE(WriteSnapshotAsSpc(snapshot, (blocker / "temp.spc").string()));
  // The folder "out" is not created here, so the writer has to make it before it can write the
  // file.
  const std::filesystem::path target = home.Root() / "out" / "temp.spc";
  snapshot.ram[0xFFFF] = 0xAB;
  ASSERT_TRUE(WriteSnapshotAsSpc(snapshot, target.string()));
  EXPECT_EQ(std::filesystem::file_size(target), 66048u);
  // Counts everything in the folder, so a leftover working file under any name would raise the
  // total to 2.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(target.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file left beside it";
}

}  // namespace
}  // namespace sorvel::test
