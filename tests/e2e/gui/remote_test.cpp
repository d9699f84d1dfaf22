// A second copy of the player hands its argument to the first and ends at once:
// a song plays in the first copy, "stop", "play" and "quit" drive it, a bare
// name does nothing, and the socket a killed copy left behind does not stand in
// the way of the next start.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "e2e/gui/gui_session.h"
#include "e2e/gui/player_test_support.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Sound and silence within a given time, on short stretches polled back to back: the
// second copy's requests must take effect quickly, not just within WaitForSound's 8 s.
bool SoundWithin(const GuiSession& session, std::chrono::milliseconds timeout) {
  return GuiSession::WaitUntil([&] { return session.RecordPeak(200ms).value_or(0) > kSoundPeak; }, timeout, 0ms);
}

bool SilenceWithin(const GuiSession& session, std::chrono::milliseconds timeout) {
  return GuiSession::WaitUntil([&] { return session.RecordPeak(200ms).value_or(kSoundPeak) < kSilencePeak; },
                               timeout, 0ms);
}

std::string ProfileText(const GuiSession& session) { return ReadWholeFile(session.Profile()); }

// Runs the test, and the players it starts, in `folder`: a bare name is looked up in the first
// copy's working folder, and the file made for it must go to the session's scratch folder, not
// to the folder the tests were started from. The previous folder comes back at the end.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) {
    std::error_code error;
    previous_ = fs::current_path(error);
    fs::current_path(folder, error);
  }
  ~WorkingFolder() {
    std::error_code error;
    if (!previous_.empty()) fs::current_path(previous_, error);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

TEST(SecondCopy, HandsItsArgumentToTheFirstAndEndsWithoutAWindow) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  const WorkingFolder scratch(session.Root());
  const pid_t first = session.StartPlayer({});
  const auto window = WaitForPlayerWindow(session, first);
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  ASSERT_TRUE(SilenceWithin(session, 5s)) << "the player plays before it is asked to";
  // The pointer starts at the centre of the screen, over the window: take it away so
  // that no tooltip counts as a window of the player.
  session.MoveMouse(0, 0);
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return session.FindWindows(WindowQuery::OfPid(first)).size() == 1; }, 5s));

  // No argument: nothing to hand over; the second copy just ends.
  EXPECT_EQ(session.RunPlayer({}, 10s), 0) << session.PlayerOutput(1);
  EXPECT_TRUE(session.IsRunning(first));

  // A song: it plays in the first copy at its next tick.
  const pid_t second = session.StartPlayer({GuiSession::DemoSong().string()});
  EXPECT_EQ(session.WaitForExit(second, 10s), 0) << session.PlayerOutput(2);
  EXPECT_TRUE(SoundWithin(session, 3s)) << "the song handed over does not play in the first copy";
  EXPECT_EQ(session.FindWindows(WindowQuery::OfPid(first)).size(), 1u) << "the hand-over opened a window";

  // The commands, in any case.
  EXPECT_EQ(session.RunPlayer({"STOP"}, 10s), 0);
  EXPECT_TRUE(SilenceWithin(session, 3s)) << "\"STOP\" does not stop the song";
  EXPECT_EQ(session.RunPlayer({"play"}, 10s), 0);
  EXPECT_TRUE(SoundWithin(session, 3s)) << "\"play\" does not start the loaded song again";
  EXPECT_EQ(session.RunPlayer({"stop"}, 10s), 0);
  EXPECT_TRUE(SilenceWithin(session, 3s));

  // Five characters or fewer is no file to play, even when a file of that name exists.
  std::error_code error;
  const fs::path bare = session.Root() / "a.spc";
  ASSERT_TRUE(fs::copy_file(GuiSession::DemoSong(), bare, error)) << error.message();
  EXPECT_EQ(session.RunPlayer({"a.spc"}, 10s), 0);
  std::this_thread::sleep_for(2500ms);  // two ticks of the first copy
  EXPECT_LT(session.RecordPeak(300ms).value_or(kSoundPeak), kSilencePeak) << "a bare name was played";
  EXPECT_EQ(session.FindWindows(WindowQuery::OfPid(first)).size(), 1u) << "a bare name brought up a message";
  EXPECT_EQ(ProfileText(session).find("a.spc"), std::string::npos) << "a bare name was queued";

  EXPECT_EQ(session.RunPlayer({"quit"}, 10s), 0);
  EXPECT_EQ(session.WaitForExit(first, 10s), 0) << "\"quit\" does not end the first copy: "
                                                 << session.PlayerOutput(0);
  EXPECT_NE(ProfileText(session).find("Frequency="), std::string::npos)
      << "\"quit\" skipped the normal shutdown:\n" << ProfileText(session);
}

TEST(SecondCopy, TheSocketOfAKilledFirstCopyDoesNotBlockTheNextStart) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const pid_t killed = session.StartPlayer({});
  ASSERT_TRUE(WaitForPlayerWindow(session, killed)) << session.PlayerOutput(0);
  const fs::path socket = session.RuntimeFolder() / "sorvel" / "Sorvel.socket";
  ASSERT_TRUE(fs::exists(fs::symlink_status(socket))) << "no service socket at " << socket;
  ::kill(killed, SIGKILL);
  session.WaitForExit(killed, 5s);
  ASSERT_TRUE(fs::exists(fs::symlink_status(socket))) << "a killed copy removes nothing";

  const pid_t next = session.StartPlayer({});
  const auto window = WaitForPlayerWindow(session, next);
  ASSERT_TRUE(window) << "the next start did not become the first copy: " << session.PlayerOutput(1);
  EXPECT_TRUE(session.FindWindows(WindowQuery::Named("^DDE Error$")).empty()) << "the service was not taken over";
  EXPECT_EQ(session.RunPlayer({"quit"}, 10s), 0);
  EXPECT_EQ(session.WaitForExit(next, 10s), 0) << "the new first copy does not answer on the service";
}

}  // namespace
}  // namespace sorvel::test
