// The Library window on a desktop of its own: Ctrl+L opens it, a folder of sets is added with
// Add Folder... and scanned in the background, three typed letters of a game's name leave that game's songs in
// soundtrack order, Enter plays the first of them to the sink, and the player's Next goes on to
// the next result. The player's caption (its path) tells which song plays; the null sink tells
// that it sounds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "gui_session.h"
#include "library/library_store.h"
#include "player_test_support.h"
#include "profile_text.h"
#include "songfiles/song_file.h"
#include "support/rar_writer.h"
#include "tools/brr_encoder.h"
#include "tools/spc_image_builder.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A song of one steady square tone on voice 0, with its game and, in the extended tag, its track
// on the game's soundtrack.
std::string TrackSong(const std::string& title, const std::string& game, int ostTrack, uint8_t pitchHigh) {
  SpcImageBuilder song = ToneSongImage(title, "60", pitchHigh);
  song.GameTitle(game);
  std::vector<uint8_t> bytes = song.Bytes();
  Xid6Tag xid6;
  xid6.ostTrack = static_cast<uint16_t>(ostTrack << 8);
  const std::vector<uint8_t> chunk = Xid6ChunkBytes(xid6);
  bytes.resize(kXid6Offset);
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  return std::string(bytes.begin(), bytes.end());
}

class LibraryWindow : public ::testing::Test {
 protected:
  std::string Caption() const { return session_.WindowName(player_); }
  bool WaitForCaptionEnding(const std::string& end) const {
    return GuiSession::WaitUntil(
        [&] {
          const std::string caption = Caption();
          return caption.size() >= end.size() && caption.compare(caption.size() - end.size(), end.size(), end) == 0;
        },
        8s);
  }
  int64_t SongsInLibrary() const {
    auto outcome = library::LibraryStore::Open(session_.Root() / "data" / "sorvel" / "library.db");
    return outcome.store ? outcome.store->SongCount() : -1;
  }
  void Screenshot(const std::string& name) const {
    session_.MoveMouse(1000, 740);
    Shot(session_, library_, name);
  }

  GuiSession session_;
  pid_t pid_ = -1;
  std::string player_;
  std::string library_;
};

TEST_F(LibraryWindow, AFolderOfSetsIsScannedSearchedAndPlayedInSoundtrackOrder) {
  SORVEL_REQUIRE_SESSION(session_);
  const fs::path music = session_.Root() / "music";
  fs::create_directories(music / "snes" / "rpg");
  // The set stores its songs out of soundtrack order.
  ASSERT_TRUE(WriteText(music / "snes" / "rpg" / "chrono.rsn",
                        BuildStoredRar4({{"frog.spc", TrackSong("Frog's Theme", "Chrono Trigger", 12, 0x14)},
                                         {"wind.spc", TrackSong("Wind Scene", "Chrono Trigger", 3, 0x10)}})));
  ASSERT_TRUE(WriteText(music / "snes" / "megaman.spc", TrackSong("Storm Eagle", "Mega Man X", 7, 0x12)));
  SeedProfile(session_, "PlayListSkip=1\n");

  pid_ = session_.StartPlayer({});
  const auto player = WaitForPlayerWindow(session_, pid_);
  ASSERT_TRUE(player) << session_.PlayerOutput(0);
  player_ = *player;
  ASSERT_TRUE(session_.Key(player_, "ctrl+l"));
  WindowQuery query;
  query.pid = pid_;
  query.name = "^Library$";
  const auto window = session_.WaitForWindow(query);
  ASSERT_TRUE(window) << "Ctrl+L did not open the Library window\n" << session_.PlayerOutput(0);
  library_ = *window;
  Screenshot("library-empty");

  // Add Folder...: the folder is typed into the folder chooser; the scan runs in the background.
  ASSERT_TRUE(session_.Key(library_, "alt+a"));
  WindowQuery chooser;
  chooser.pid = pid_;
  chooser.name = "^Add a folder to the library$";
  const auto dialog = session_.WaitForWindow(chooser);
  ASSERT_TRUE(dialog) << "Add Folder... showed no folder chooser";
  ASSERT_TRUE(session_.Key(*dialog, "ctrl+l"));
  ASSERT_TRUE(session_.Capture({"xdotool", "type", "--delay", "20", music.string()}));
  // The chooser completes the typed name with a '/' (which would open the folder instead of
  // choosing it); Delete takes the completion away, as a person would.
  ASSERT_TRUE(session_.Key(*dialog, "Delete"));
  Shot(session_, *dialog, "library-add-folder");
  ASSERT_TRUE(session_.Key(*dialog, "Return"));
  // A completion that came after the Delete makes Return open the folder; Open then chooses it.
  if (!session_.WaitForNoWindow(chooser, 1500ms)) {
    ASSERT_TRUE(session_.Key(*dialog, "alt+o"));
  }
  ASSERT_TRUE(session_.WaitForNoWindow(chooser)) << "the folder chooser did not close";
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return SongsInLibrary() == 3; }, 10s)) << SongsInLibrary() << " songs";

  // Three letters of the game's name, typed into the search box.
  ASSERT_TRUE(session_.Key(library_, "ctrl+f"));
  ASSERT_TRUE(session_.Capture({"xdotool", "type", "--delay", "50", "chr"}));
  std::this_thread::sleep_for(300ms);  // one repaint for the picture; the checks below poll
  Screenshot("library-searched");

  ASSERT_TRUE(session_.Key(library_, "Return"));
  EXPECT_TRUE(WaitForCaptionEnding("/wind.spc")) << "Enter should play the soundtrack's first track: " << Caption();
  EXPECT_TRUE(WaitForSound(session_)) << "the song found is not heard";
  Screenshot("library-playing");

  // Next follows the results: the soundtrack's next track, then round to the first.
  ASSERT_TRUE(session_.Key(player_, "b"));
  EXPECT_TRUE(WaitForCaptionEnding("/frog.spc")) << "Next should play track 12: " << Caption();
  ASSERT_TRUE(session_.Key(player_, "b"));
  EXPECT_TRUE(WaitForCaptionEnding("/wind.spc")) << "Next after the last result wraps: " << Caption();
  EXPECT_TRUE(WaitForSound(session_));

  // Escape closes the window and keeps its place; the player plays on.
  ASSERT_TRUE(session_.Key(library_, "Escape"));
  EXPECT_TRUE(session_.WaitForNoWindow(query));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ReadProfileKeys(session_.Profile()).count("librarywidth") == 1; }));
  EXPECT_TRUE(session_.IsRunning(pid_));
}

}  // namespace
}  // namespace sorvel::test
