// Files coming into the player that it cannot play, and the Play File dialog's list: a FIFO
// named like a song (given on the command line and handed over by a second copy) never holds
// the window up, a file that cannot be played says why in the title and caption, and the dialog
// lists song names in any case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "gui_session.h"
#include "player_test_support.h"
#include "profile_text.h"
#include "support/scratch_home.h"
#include "tools/spc_image_builder.h"

SORVEL_USE_SCRATCH_HOME();

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool WaitForCaption(const GuiSession& session, const std::string& window, const std::string& caption) {
  return GuiSession::WaitUntil([&] { return session.WindowName(window) == caption; }, 8s);
}

TEST(Intake, AFifoOrJunkNamedLikeASongIsRefusedWithItsReason) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const fs::path fifo = session.Root() / "pipe.spc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path junk = session.Root() / "junk.spc";
  ASSERT_TRUE(WriteText(junk, std::string(70000, 'x')));

  // Given on the command line: the window comes up and says why nothing plays.
  const pid_t pid = session.StartPlayer({fifo.string()}, {{"SORVEL_AUDIO", "null"}});
  const auto window = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  const std::string fifoSaid =
      fifo.string() + " could not be played: not a regular file (a FIFO, device or socket is never read)";
  EXPECT_TRUE(WaitForCaption(session, *window, "Sorvel - " + fifoSaid)) << session.WindowName(*window);
  const fs::path fifoShot = Shot(session, *window, "intake-fifo-refused");

  // Handed over by a second copy: the same, and the first copy still answers.
  EXPECT_EQ(session.RunPlayer({fifo.string()}, 10s), 0) << session.PlayerOutput(1);
  EXPECT_EQ(session.RunPlayer({junk.string()}, 10s), 0) << session.PlayerOutput(2);
  EXPECT_TRUE(WaitForCaption(session, *window, "Sorvel - " + junk.string() + " could not be played: no SPC signature"))
      << session.WindowName(*window);
  // The title well shows the new refusal (standing still: nothing plays); the clock stays at 00:00.
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] { return TitleWell(Shot(session, *window, "intake-junk-refused")) != TitleWell(fifoShot); }, 5s))
      << "the title well still shows the FIFO's refusal";
  EXPECT_EQ(ProfileValue(session, "Label"), junk.string());
  EXPECT_EQ(session.RunPlayer({"quit"}, 10s), 0);
  EXPECT_TRUE(session.WaitForExit(pid, 10s).has_value()) << "the player did not quit";
}

TEST(Intake, PlayFileListsUpperCaseSongNames) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const fs::path songs = session.Root() / "songs";
  fs::create_directories(songs);
  ASSERT_TRUE(SpcImageBuilder().SongTitle("Upper").WriteTo(songs / "CAPS.SPC"));
  ASSERT_TRUE(SpcImageBuilder().SongTitle("Lower").WriteTo(songs / "lower.spc"));
  SeedProfile(session, "Path=" + songs.string() + "\n");

  const pid_t pid = session.StartPlayer({}, {{"SORVEL_AUDIO", "null"}});
  const auto window = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  ASSERT_TRUE(session.Key(*window, "p"));
  const auto dialog = session.WaitForWindow(WindowQuery::Named("^Please select an SPC file\\.$"), 5s);
  ASSERT_TRUE(dialog) << "P does not open the file dialog";
  GuiSession::WaitUntil(
      [&] {
        const auto g = session.Geometry(*dialog);
        return g && g->width > 100 && g->height > 100;
      },
      5s);
  // Listed in name order, CAPS.SPC comes first: the first row is played. The chooser fills its
  // list in the background, so the first row is asked for until the dialog has taken one.
  const WindowQuery chooser = WindowQuery::Named("^Please select an SPC file\\.$");
  int tries = 0;
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        if (session.FindWindows(chooser).empty()) return true;
        session.Key(*dialog, "Home");
        if (tries++ == 0) Shot(session, *dialog, "intake-play-file-list");
        session.Key(*dialog, "Return");
        return session.FindWindows(chooser).empty();
      },
      10s, 300ms))
      << "the dialog took no row";
  EXPECT_TRUE(
      GuiSession::WaitUntil([&] { return ProfileValue(session, "Label") == (songs / "CAPS.SPC").string(); }, 5s))
      << "Label is " << ProfileValue(session, "Label");
  ASSERT_TRUE(session.Key(*window, "Escape"));
  session.WaitForExit(pid, 10s);
}

}  // namespace
}  // namespace sorvel::test
