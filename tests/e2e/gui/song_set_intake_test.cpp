// A song set (a RAR archive named .rsn) given to the player as a file manager's "Open With" gives
// it, and one handed to the running copy by a second `sorvel SET.rsn`: the playlist opens on the
// set, its first song is extracted and heard, and Next steps to the set's other song.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "gui_session.h"
#include "player_test_support.h"
#include "profile_text.h"
#include "support/rar_writer.h"
#include "support/scratch_home.h"
#include "support/test_files.h"

SORVEL_USE_SCRATCH_HOME();

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(SongSetIntake, ASetOnTheCommandLineOrHandedOverOpensThePlaylistAndPlays) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  const std::string demo = ReadWholeFile(GuiSession::DemoSong());
  ASSERT_FALSE(demo.empty()) << GuiSession::DemoSong();
  const fs::path set = session.Root() / "Demo Set.rsn";
  ASSERT_TRUE(WriteText(set, BuildStoredRar4({{.name = "first.spc", .data = demo},
                                              {.name = "info.txt", .data = "not a song"},
                                              {.name = "second.spc", .data = demo}})));
  const fs::path other = session.Root() / "OTHER.RSN";
  ASSERT_TRUE(WriteText(other, BuildStoredRar4({{.name = "third.spc", .data = demo}})));
  const fs::path extracted = session.Root() / "cache" / "sorvel" / "RAR contents";

  const pid_t pid = session.StartPlayer({set.string()});
  const auto player = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  WindowQuery playlistQuery = WindowQuery::OfPid(pid);
  playlistQuery.name = "^Playlist$";
  const auto playlist = session.WaitForWindow(playlistQuery);
  ASSERT_TRUE(playlist) << "the set did not open the playlist\n" << session.PlayerOutput(0);
  auto playing = [&](const fs::path& song) {
    return GuiSession::WaitUntil([&] { return session.WindowName(*player) == "Sorvel - " + song.string(); }, 8s);
  };
  EXPECT_TRUE(playing(extracted / "first.spc")) << session.WindowName(*player);
  EXPECT_TRUE(WaitForSound(session)) << "the set's first song is not heard";
  EXPECT_EQ(ReadProfileKeys(session.Profile())["archive"], set.string());
  session.MoveMouse(1000, 740);
  Shot(session, *playlist, "song-set-command-line-playlist");
  Shot(session, *player, "song-set-command-line-player");

  // The list holds the set's two songs and nothing else: Next plays the second.
  ASSERT_TRUE(session.Key(*player, "b"));
  EXPECT_TRUE(playing(extracted / "second.spc")) << session.WindowName(*player);

  // A second copy hands the other set to this one: the playlist now lists and plays that set.
  EXPECT_EQ(session.RunPlayer({other.string()}, 10s), 0) << session.PlayerOutput(1);
  EXPECT_TRUE(playing(extracted / "third.spc")) << session.WindowName(*player);
  EXPECT_EQ(ReadProfileKeys(session.Profile())["archive"], other.string());
  EXPECT_TRUE(WaitForSound(session)) << "the handed-over set's song is not heard";
  const auto shown = session.WaitForWindow(playlistQuery);
  ASSERT_TRUE(shown) << "no playlist after the hand-over";
  session.MoveMouse(1000, 740);
  Shot(session, *shown, "song-set-handed-over-playlist");

  EXPECT_EQ(session.RunPlayer({"quit"}, 10s), 0);
  EXPECT_TRUE(session.WaitForExit(pid, 10s).has_value()) << "the player did not quit";
}

}  // namespace
}  // namespace sorvel::test
