// The playlist window on a desktop of its own: a double-clicked row plays, the player's Next
// and Previous step through the rows by the wrap rules, a dropped folder lists only "*.sp*"
// names, a ".rar" dropped on the player opens the playlist on the archive, and a song that ends
// by its length hands over to the next row. The player's caption ("Sorvel - " and the path)
// tells which row plays; the null sink tells that it sounds.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui_session.h"
#include "player_test_support.h"
#include "profile_text.h"
#include "support/rar_writer.h"
#include "tools/brr_encoder.h"
#include "tools/spc_image_builder.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A song of one steady square tone on voice 0, `seconds` long by its tag (no fade).
std::vector<uint8_t> ToneSong(const std::string& title, const std::string& seconds, uint8_t pitchHigh = 0x10) {
  return ToneSongImage(title, seconds, pitchHigh).Bytes();
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(WriteFileBytes(file, bytes)) << file;
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class PlaylistWindow : public ::testing::Test {
 protected:
  // Starts the player (`env` for its environment) and waits for its window.
  bool StartPlayer(const std::map<std::string, std::string>& env = {}) {
    pid_ = session_.StartPlayer({}, env);
    const auto window = WaitForPlayerWindow(session_, pid_);
    if (!window) return false;
    player_ = *window;
    return true;
  }
  // Waits for the playlist window, shown.
  bool WaitForPlaylist() {
    WindowQuery query;
    query.pid = pid_;
    query.name = "^Playlist$";
    const auto window = session_.WaitForWindow(query);
    if (!window) return false;
    playlist_ = *window;
    return true;
  }
  // The playlist as the player's Alt+E opens it.
  bool OpenPlaylist() { return session_.Key(player_, "alt+e") && WaitForPlaylist(); }

  std::string Caption() const { return session_.WindowName(player_); }
  bool WaitForCaption(const fs::path& song, std::chrono::milliseconds timeout = 5s) const {
    const std::string wanted = "Sorvel - " + song.string();
    return GuiSession::WaitUntil([&] { return Caption() == wanted; }, timeout);
  }
  // Next (B) or Previous (Z) on the player, waiting until the playlist took the request and
  // the player played what the playlist asked for.
  bool Step(const char* key) {
    if (!session_.Key(player_, key)) return false;
    return GuiSession::WaitUntil(
        [&] {
          const auto settings = ReadProfileKeys(session_.Profile());
          return !settings.count("next") && !settings.count("playspc");
        },
        5s);
  }
  // A double-click on the first row of the list, which begins 30 pixels down.
  bool DoubleClickFirstRow() { return session_.ClickIn(playlist_, 40, 36, 1, 2); }
  bool Sounds() const { return WaitForSound(session_); }
  // A picture of the playlist for a person to look at, the pointer moved off it first so
  // that no tooltip covers the list (kept as KeepShot does).
  void Screenshot(const std::string& name) const {
    session_.MoveMouse(1000, 740);
    const fs::path file = session_.Root() / (name + ".png");
    if (session_.Screenshot(playlist_, file)) KeepShot(file);
  }

  GuiSession session_;
  pid_t pid_ = -1;
  std::string player_;
  std::string playlist_;
};

TEST_F(PlaylistWindow, ADoubleClickPlaysTheRowAndNextAndPreviousFollowTheWrapRules) {
  SORVEL_REQUIRE_SESSION(session_);
  const fs::path folder = session_.Root() / "songs";
  const fs::path a = folder / "a.spc", b = folder / "B.SP1";
  WriteBytes(a, ToneSong("First", "60"));
  WriteBytes(b, ToneSong("Second", "60", 0x14));
  std::ofstream(folder / "notes.txt") << "not a song";
  SeedProfile(session_, "Directory=" + folder.string() + "/\n");
  ASSERT_TRUE(StartPlayer()) << session_.PlayerOutput(0);
  ASSERT_TRUE(OpenPlaylist()) << "Alt+E did not open the playlist\n" << session_.PlayerOutput(0);
  Screenshot("folder-listed");

  ASSERT_TRUE(DoubleClickFirstRow());
  EXPECT_TRUE(WaitForCaption(a)) << "a double-click on the first row did not play a.spc: " << Caption();
  EXPECT_TRUE(Sounds()) << "the double-clicked row is not heard";
  Screenshot("first-row-playing");

  // Next: the second row, then back round to the first; Previous on the first stays there.
  struct StepCase {
    const char* key;
    fs::path plays;
  };
  const StepCase steps[] = {{"b", b}, {"b", a}, {"z", a}, {"b", b}, {"z", a}};
  for (const StepCase& step : steps) {
    ASSERT_TRUE(Step(step.key)) << step.key << " was not carried out";
    EXPECT_TRUE(WaitForCaption(step.plays)) << step.key << " should play " << step.plays << ", plays " << Caption();
  }
  EXPECT_TRUE(Sounds());

  // Escape hides the playlist and keeps its place; the player goes on.
  ASSERT_TRUE(session_.Key(playlist_, "Escape"));
  WindowQuery shown;
  shown.pid = pid_;
  shown.name = "^Playlist$";
  EXPECT_TRUE(session_.WaitForNoWindow(shown)) << "Escape did not hide the playlist";
  EXPECT_TRUE(session_.IsRunning(pid_));
  const auto settings = ReadProfileKeys(session_.Profile());
  EXPECT_EQ(settings.at("playlistselection"), "0");
  EXPECT_EQ(settings.at("playlistwidth"), "300");
  EXPECT_EQ(settings.at("playlistheight"), "400");
  // Hidden, it still carries out Next.
  ASSERT_TRUE(Step("b"));
  EXPECT_TRUE(WaitForCaption(b)) << "the hidden playlist did not step: " << Caption();

  // The program ends cleanly with the playlist alive, which keeps its selection.
  ASSERT_TRUE(session_.Key(player_, "Escape"));
  EXPECT_EQ(session_.WaitForExit(pid_), 0) << session_.PlayerOutput(0);
  EXPECT_EQ(ReadProfileKeys(session_.Profile())["playlistselection"], "1");
}

TEST_F(PlaylistWindow, DroppedAndTypedFoldersAreListedAndTheWindowIsPlacedSnapsResizesAndMoves) {
  SORVEL_REQUIRE_SESSION(session_);
  const fs::path folder = session_.Root() / "dropped";
  WriteBytes(folder / "a.spc", ToneSong("A", "60"));
  WriteBytes(folder / "b.zst", ZstImageBuilder().Bytes());  // playable, but not "*.sp*"
  WriteBytes(folder / "c.sp1", ToneSong("C", "60"));
  std::ofstream(folder / "d.txt") << "text";
  SeedProfile(session_, "PlayListVert=120\nPlayListHorz=40\nPlayListWidth=320\nPlayListHeight=260\n");
  ASSERT_TRUE(StartPlayer({{"SORVEL_AUDIO", "null"}, {"SORVEL_TEST_PLAYLIST_DROP_FILES", folder.string()}}))
      << session_.PlayerOutput(0);
  ASSERT_TRUE(OpenPlaylist()) << session_.PlayerOutput(0);
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const auto g = session_.Geometry(playlist_);
        return g && g->x == 40 && g->y == 120 && g->width == 320 && g->height == 260;
      },
      10s))
      << "the playlist is not at its stored place and size";
  ASSERT_TRUE(GuiSession::WaitUntil([&] {
    return ReadProfileKeys(session_.Profile())["directory"] == folder.string();
  })) << "the drop did not make the folder the playlist's";
  Screenshot("dropped-folder");

  // The rows are a.spc and c.sp1: Next goes a, c, and round to a.
  for (const fs::path& plays : {folder / "a.spc", folder / "c.sp1", folder / "a.spc"}) {
    ASSERT_TRUE(Step("b"));
    EXPECT_TRUE(WaitForCaption(plays)) << "Next should play " << plays << ", plays " << Caption();
  }

  // A folder typed into the path field and Enter lists it; Enter on the folder shown plays the
  // selected row.
  const fs::path typed = session_.Root() / "typed";
  WriteBytes(typed / "t.spc", ToneSong("Typed", "60"));
  ASSERT_TRUE(session_.ClickIn(playlist_, 40, 22));
  ASSERT_TRUE(session_.Key(playlist_, "ctrl+a"));
  ASSERT_TRUE(session_.Capture({"xdotool", "type", "--delay", "20", typed.string()}));
  ASSERT_TRUE(session_.Key(playlist_, "Return"));
  ASSERT_TRUE(GuiSession::WaitUntil([&] {
    return ReadProfileKeys(session_.Profile())["directory"] == typed.string() + "/";
  })) << "Enter did not list the typed folder";
  ASSERT_TRUE(session_.ClickIn(playlist_, 40, 36));
  ASSERT_TRUE(session_.ClickIn(playlist_, 40, 22));
  ASSERT_TRUE(session_.Key(playlist_, "Return"));
  EXPECT_TRUE(WaitForCaption(typed / "t.spc")) << "Enter on the folder shown did not play the row: " << Caption();

  // Made 100 pixels wide, the window snaps to 350 x 100.
  ASSERT_TRUE(session_.Capture({"xdotool", "windowsize", playlist_, "100", "300"}));
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const auto g = session_.Geometry(playlist_);
        return g && g->width == 350 && g->height == 100;
      },
      10s))
      << "the narrow window did not snap";
  Screenshot("snapped");

  // The logo is the grip that resizes the window; the strip beside the title moves it. The
  // player is held still while the button goes down and the pointer travels, as a busy
  // machine may hold it: the drag must still follow the pointer from where it was pressed.
  auto drag = [&](int fromX, int fromY, int dx, int dy) {
    if (!session_.MoveMouse(fromX, fromY)) return false;
    ::kill(pid_, SIGSTOP);
    const bool dragged = session_.Capture({"xdotool", "mousedown", "1"}) &&
                         session_.MoveMouse(fromX + dx / 2, fromY + dy / 2) &&
                         session_.MoveMouse(fromX + dx, fromY + dy) && session_.Capture({"xdotool", "mouseup", "1"});
    ::kill(pid_, SIGCONT);
    return dragged;
  };
  auto at = [&](int x, int y, int width, int height) {
    std::optional<WindowGeometry> g;
    const bool ok = GuiSession::WaitUntil(
        [&] {
          g = session_.Geometry(playlist_);
          return g && g->x == x && g->y == y && g->width == width && g->height == height;
        },
        10s);
    if (ok) return ::testing::AssertionSuccess();
    if (!g) return ::testing::AssertionFailure() << "no geometry";
    return ::testing::AssertionFailure() << "the window is " << g->width << "x" << g->height << " at " << g->x << ","
                                         << g->y;
  };
  ASSERT_TRUE(drag(40 + 350 - 20, 120 + 100 - 10, 50, 80));
  EXPECT_TRUE(at(40, 120, 400, 180)) << "dragging the logo did not resize the window";
  ASSERT_TRUE(drag(40 + 60, 120 + 12, 100, 200));
  EXPECT_TRUE(at(140, 320, 400, 180)) << "dragging the window by its strip did not move it";
}

TEST_F(PlaylistWindow, ARarDroppedOnThePlayerOpensThePlaylistOnIt) {
  SORVEL_REQUIRE_SESSION(session_);
  const fs::path archive = session_.Root() / "set.rar";
  const std::string song = AsText(ToneSong("In the set", "60"));
  const std::string rar = BuildStoredRar4({
      {.name = "b.txt", .data = "text"},
      {.name = "a.spc", .data = song},
      {.name = "sub/c.spc", .data = AsText(ToneSong("Deeper", "60", 0x14))},
      {.name = "../evil.spc", .data = song},
  });
  std::ofstream(archive, std::ios::binary) << rar;
  ASSERT_TRUE(StartPlayer({{"SORVEL_TEST_DROP_FILES", archive.string()}})) << session_.PlayerOutput(0);
  ASSERT_TRUE(WaitForPlaylist()) << "the dropped archive did not open the playlist\n" << session_.PlayerOutput(0);
  EXPECT_EQ(ReadProfileKeys(session_.Profile())["archive"], archive.string());
  Screenshot("archive-listed");

  const fs::path extracted = session_.Root() / "cache" / "sorvel" / "RAR contents";
  ASSERT_TRUE(DoubleClickFirstRow());
  EXPECT_TRUE(WaitForCaption(extracted / "a.spc")) << Caption();
  EXPECT_TRUE(Sounds()) << "the archive's song is not heard";
  // The entry in a sub-folder comes out below the same sub-folder; the one that climbs out of
  // the folder is not listed, so Next goes round to the first row.
  ASSERT_TRUE(Step("b"));
  EXPECT_TRUE(WaitForCaption(extracted / "sub" / "c.spc")) << Caption();
  ASSERT_TRUE(Step("b"));
  EXPECT_TRUE(WaitForCaption(extracted / "a.spc")) << Caption();
  EXPECT_FALSE(fs::exists(extracted.parent_path() / "evil.spc"));
}

TEST_F(PlaylistWindow, OpenRarListsTheChosenArchiveAndDeleteTempSendsTheFolderToTheTrash) {
  SORVEL_REQUIRE_SESSION(session_);
  const fs::path archive = session_.Root() / "chosen.rar";
  std::ofstream(archive, std::ios::binary)
      << BuildStoredRar4({{.name = "only.spc", .data = AsText(ToneSong("Only", "60"))}});
  ASSERT_TRUE(StartPlayer({{"SORVEL_AUDIO", "null"}})) << session_.PlayerOutput(0);
  ASSERT_TRUE(OpenPlaylist()) << session_.PlayerOutput(0);
  const auto g = session_.Geometry(playlist_);
  ASSERT_TRUE(g);

  // "Open RAR", the archive's path typed into the file dialog.
  ASSERT_TRUE(session_.ClickIn(playlist_, 90 + 40, g->height - 11));
  WindowQuery chooser;
  chooser.pid = pid_;
  chooser.name = "^Please select a RAR file\\.$";
  const auto dialog = session_.WaitForWindow(chooser);
  ASSERT_TRUE(dialog) << "Open RAR did not show its dialog";
  ASSERT_TRUE(session_.Key(*dialog, "ctrl+l"));
  ASSERT_TRUE(session_.Capture({"xdotool", "type", "--delay", "20", archive.string()}));
  ASSERT_TRUE(session_.Capture({"xdotool", "key", "Return"}));
  ASSERT_TRUE(session_.WaitForNoWindow(chooser));
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return ReadProfileKeys(session_.Profile())["archive"] == archive.string(); }))
      << "the chosen archive is not the playlist's";
  EXPECT_EQ(ReadProfileKeys(session_.Profile())["path"], session_.Root().string() + "/");
  ASSERT_TRUE(DoubleClickFirstRow());
  const fs::path extracted = session_.Root() / "cache" / "sorvel" / "RAR contents";
  ASSERT_TRUE(WaitForCaption(extracted / "only.spc")) << Caption();
  Screenshot("opened-archive");

  // "Delete Temp": No (the default) keeps the folder, Yes moves it to the Trash.
  auto question = [&]() -> std::optional<std::string> {
    if (!session_.ClickIn(playlist_, 178 + 40, g->height - 11)) return std::nullopt;
    WindowQuery box;
    box.pid = pid_;
    box.name = "^Sorvel$";
    std::optional<std::string> found;
    GuiSession::WaitUntil([&] {
      for (const std::string& w : session_.FindWindows(box)) {
        if (w != player_) found = w;
      }
      return found.has_value();
    });
    return found;
  };
  auto box = question();
  ASSERT_TRUE(box) << "Delete Temp asked nothing";
  ASSERT_TRUE(session_.Key(*box, "Return"));
  WindowQuery boxGone = WindowQuery::Named("^Sorvel$");
  boxGone.pid = pid_;
  ASSERT_TRUE(session_.WaitForNoWindow(boxGone)) << "Return did not answer the question";
  EXPECT_TRUE(fs::exists(extracted / "only.spc")) << "No deleted the folder";
  box = question();
  ASSERT_TRUE(box);
  ASSERT_TRUE(session_.Key(*box, "alt+y"));
  WindowQuery done;
  done.pid = pid_;
  done.name = "^Complete\\.$";
  const auto doneBox = session_.WaitForWindow(done);
  ASSERT_TRUE(doneBox) << "no completion message";
  ASSERT_TRUE(session_.Key(*doneBox, "Return"));
  EXPECT_FALSE(fs::exists(extracted)) << "Yes left the folder in place";
  EXPECT_TRUE(fs::exists(session_.Root() / "data" / "Trash" / "files" / "RAR contents" / "only.spc"))
      << "the folder is not in the Trash";
}

TEST_F(PlaylistWindow, ASongThatEndsByItsLengthStartsTheNextRow) {
  SORVEL_REQUIRE_SESSION(session_);
  const fs::path folder = session_.Root() / "short";
  const fs::path a = folder / "1.spc", b = folder / "2.spc";
  WriteBytes(a, ToneSong("One second", "1"));
  WriteBytes(b, ToneSong("Two seconds", "2", 0x14));
  SeedProfile(session_, "Directory=" + folder.string() + "/\n");
  ASSERT_TRUE(StartPlayer()) << session_.PlayerOutput(0);
  ASSERT_TRUE(OpenPlaylist()) << session_.PlayerOutput(0);
  ASSERT_TRUE(DoubleClickFirstRow());
  ASSERT_TRUE(WaitForCaption(a)) << Caption();
  EXPECT_TRUE(Sounds());
  // No key pressed: the end of the first song asks the playlist for the next row.
  EXPECT_TRUE(WaitForCaption(b, 8s)) << "the end of 1.spc did not start 2.spc: " << Caption();
  EXPECT_TRUE(Sounds()) << "the next row is not heard";
  // And the end of the last row goes round to the first.
  EXPECT_TRUE(WaitForCaption(a, 8s)) << "the end of 2.spc did not start 1.spc again: " << Caption();
}

}  // namespace
}  // namespace sorvel::test
