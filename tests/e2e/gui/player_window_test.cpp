// The player window on a desktop of its own: where it appears, its shape, the
// keys that drive playback, Escape and the profile it leaves, dropped files
// and the caption.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui_session.h"
#include "player_test_support.h"
#include "support/scratch_home.h"
#include "tools/spc_image_builder.h"

SORVEL_USE_SCRATCH_HOME();

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Waits until a pop-up menu of the program is shown (or gone) at screen point
// (x, y): the program's window, other than the player, whose corner is there.
bool WaitForMenuAt(const GuiSession& session, const std::string& player, int x, int y, bool shown) {
  auto menuThere = [&] {
    WindowQuery ours;
    ours.windowClass = "^sorvel$";
    for (const std::string& w : session.FindWindows(ours)) {
      const auto m = session.Geometry(w);
      if (w != player && m && std::abs(m->x - x) <= 3 && std::abs(m->y - y) <= 3) return true;
    }
    return false;
  };
  return GuiSession::WaitUntil([&] { return menuThere() == shown; }, 3s);
}

// Starts the player on the demo song and waits for its window and its sound;
// nullopt when either does not come.
std::optional<std::string> StartPlayingTheDemo(GuiSession& session, pid_t& pid) {
  pid = session.StartPlayer({GuiSession::DemoSong().string()});
  const auto window = WaitForPlayerWindow(session, pid);
  if (!window) return window;
  if (!WaitForSound(session)) {
    ADD_FAILURE() << "the song on the command line does not play";
    return std::nullopt;
  }
  return window;
}

bool QuitWithEscape(GuiSession& session, const std::string& window, pid_t pid) {
  if (!session.Key(window, "Escape")) return false;
  return session.WaitForExit(pid) == 0;
}

TEST(PlayerWindow, FirstStartIsCentredAndShapedAndTheNextComesBackWhereItWas) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);

  const pid_t first = session.StartPlayer({});
  const auto window = WaitForPlayerWindow(session, first);
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  const auto g = session.Geometry(*window);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, kPlayerWidth);
  EXPECT_EQ(g->height, kPlayerHeight);
  EXPECT_NEAR(g->x, (1024 - kPlayerWidth) / 2, 1);
  EXPECT_NEAR(g->y, (768 - kPlayerHeight) / 2, 1);
  EXPECT_EQ(session.WindowName(*window), "Sorvel");

  // The shape: at each corner the desktop shows through, while a little way
  // inside the window is drawn.
  session.MoveMouse(0, 0);
  const std::filesystem::path shot = session.Root() / "first-start.png";
  ASSERT_TRUE(session.ScreenshotRoot(shot));
  KeepShot(shot);
  const auto desktop = GuiSession::Pixel(shot, g->x - 5, g->y - 5);
  ASSERT_TRUE(desktop);
  const int right = g->x + g->width - 1, bottom = g->y + g->height - 1;
  for (const auto& [x, y] : {std::pair{g->x, g->y}, {right, g->y}, {g->x, bottom}, {right, bottom}}) {
    EXPECT_EQ(GuiSession::Pixel(shot, x, y), desktop) << "corner " << x << "," << y << " is not cut away";
  }
  const auto inside = GuiSession::Pixel(shot, g->x + 150, g->y + 1);
  ASSERT_TRUE(inside);
  EXPECT_NE(*inside, *desktop) << "the top edge of the window is not drawn";
  EXPECT_NE(GuiSession::Pixel(shot, g->x + 3, g->y + 60), desktop) << "the left edge is cut away";

  // Play with no song loaded asks for one; Cancel does nothing.
  ASSERT_TRUE(session.Key(*window, "x"));
  WindowQuery dialog;
  dialog.pid = first;
  dialog.name = "^Please select an SPC file\\.$";
  const auto chooser = session.WaitForWindow(dialog);
  ASSERT_TRUE(chooser) << "X with no song does not open the file dialog";
  ASSERT_TRUE(session.Key(*chooser, "Escape"));
  ASSERT_TRUE(session.WaitForNoWindow(dialog));
  EXPECT_TRUE(session.IsRunning(first));

  ASSERT_TRUE(QuitWithEscape(session, *window, first)) << session.PlayerOutput(0);
  auto profile = ReadProfileKeys(session.Profile());
  EXPECT_EQ(profile["horizpos"], std::to_string(g->x));
  EXPECT_EQ(profile["vertpos"], std::to_string(g->y));

  // Only both values below 5 centre the window: top 3 is kept.
  std::ostringstream text;
  for (const auto& [key, value] : profile) {
    if (key != "vertpos" && key != "horizpos") text << key << "=" << value << "\n";
  }
  SeedProfile(session, text.str() + "VertPos=3\nHorizPos=400\n");
  const pid_t second = session.StartPlayer({});
  const auto again = WaitForPlayerWindow(session, second);
  ASSERT_TRUE(again) << session.PlayerOutput(1);
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const auto h = session.Geometry(*again);
        return h && h->x == 400 && h->y == 3;
      },
      5s))
      << "the window is not at 400,3";

  // The whole window is a handle; dragged past the left and top edges it stops at 0, 0.
  ASSERT_TRUE(session.MoveMouse(400 + 250, 3 + 112));
  ASSERT_TRUE(session.Capture({"xdotool", "mousedown", "1"}));
  for (const auto& [x, y] : {std::pair{500, 60}, {200, 40}, {20, 2}}) ASSERT_TRUE(session.MoveMouse(x, y));
  ASSERT_TRUE(session.Capture({"xdotool", "mouseup", "1"}));
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const auto h = session.Geometry(*again);
        return h && h->x == 0 && h->y == 0 && h->width == kPlayerWidth && h->height == kPlayerHeight;
      },
      3s))
      << "dragged past the edges, the window is not at 0,0 at its size";
  ASSERT_TRUE(QuitWithEscape(session, *again, second));
}

TEST(PlayerWindow, EscapeEndsTheProgramAndTheProfileHoldsTheNormalExitKeys) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  pid_t pid = -1;
  const auto window = StartPlayingTheDemo(session, pid);
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  // Enter does nothing.
  ASSERT_TRUE(session.Key(*window, "Return"));
  EXPECT_FALSE(session.WaitForExit(pid, 1s).has_value()) << "Enter ended the program";

  // Options > Contents from the right-click menu opens the help book; it goes
  // when the player goes.
  const auto g = session.Geometry(*window);
  ASSERT_TRUE(g);
  ASSERT_TRUE(session.ClickAt(g->x + 250, g->y + 112, 3));
  WindowQuery help;
  help.pid = pid;
  help.name = "^Help: Sorvel$";
  ASSERT_TRUE(WaitForMenuAt(session, *window, g->x + 250, g->y + 112, true)) << "no menu on a right click";
  // Item 7 is Options (after Play File, File Info, Play List, Library, Alter SPC core and Web
  // Browser), the last item of Options is Contents.
  ASSERT_TRUE(session.Capture({"xdotool", "key", "--delay", "80", "Down", "Down", "Down", "Down", "Down", "Down",
                               "Down", "Right", "Up", "Return"}));
  const auto helpWindow = session.WaitForWindow(help);
  EXPECT_TRUE(helpWindow) << "Contents did not open the help book";
  // Escape in the help viewer is the viewer's: the player and its song go on.
  if (helpWindow) {
    ASSERT_TRUE(session.Key(*helpWindow, "Escape"));
    EXPECT_FALSE(session.WaitForExit(pid, 1500ms).has_value()) << "Escape in the help viewer ended the program";
  }
  ASSERT_TRUE(QuitWithEscape(session, *window, pid)) << session.PlayerOutput(0);

  auto profile = ReadProfileKeys(session.Profile());
  for (const char* key : {"ShowCur",     "TimeBMP",   "DisTime",     "VolDis",       "OnTop",         "ShowTools",
                          "DisName",     "ViewStyle", "FadeSPC",     "PlayListSkip", "InternalTimer", "LedVis",
                          "ScrollTitle", "AutoStop",  "TimerFormat", "NewSB",        "IntroPlay",     "VertPos",
                          "HorizPos",    "Frequency", "BitDepth",    "Channels"}) {
    EXPECT_TRUE(profile.count(LowerCase(key))) << key << " is missing after a normal exit";
  }
  EXPECT_EQ(profile["frequency"], "32000");
  EXPECT_EQ(profile["bitdepth"], "16");
  EXPECT_EQ(profile["channels"], "2");
  EXPECT_FALSE(profile.count("label")) << "Label is left behind";
  EXPECT_FALSE(profile.count("spclength")) << "spclength is left behind";
}

TEST(PlayerWindow, TheTransportKeysDrivePlayback) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  pid_t pid = -1;
  const auto window = StartPlayingTheDemo(session, pid);
  ASSERT_TRUE(window) << session.PlayerOutput(0);

  ASSERT_TRUE(session.Key(*window, "v"));
  EXPECT_TRUE(WaitForSilence(session)) << "V (stop) left the sound on";
  ASSERT_TRUE(session.Key(*window, "x"));
  EXPECT_TRUE(WaitForSound(session)) << "X (play) did not start the song again";
  ASSERT_TRUE(session.Key(*window, "c"));
  EXPECT_TRUE(WaitForSilence(session)) << "C (pause) left the sound on";
  ASSERT_TRUE(session.Key(*window, "c"));
  EXPECT_TRUE(WaitForSound(session)) << "C again did not resume";

  // Previous and next are requests to the playlist.
  ASSERT_TRUE(session.Key(*window, "z"));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ReadProfileKeys(session.Profile())["next"] == "2"; }, 3s))
      << "Z did not ask for the previous song";
  ASSERT_TRUE(session.Key(*window, "b"));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ReadProfileKeys(session.Profile())["next"] == "1"; }, 3s))
      << "B did not ask for the next song";

  // A right click opens the menu; Escape while it is open is the menu's and
  // does not end the program; a click beside the menu closes it.
  const auto g = session.Geometry(*window);
  ASSERT_TRUE(g);
  const int clickX = g->x + 250, clickY = g->y + 112;  // background, no control there
  ASSERT_TRUE(session.ClickAt(clickX, clickY, 3));
  ASSERT_TRUE(WaitForMenuAt(session, *window, clickX, clickY, true)) << "no menu on a right click";
  ASSERT_TRUE(session.Capture({"xdotool", "key", "Escape"}));
  EXPECT_FALSE(session.WaitForExit(pid, 1s).has_value()) << "Escape in the menu ended the program";
  EXPECT_TRUE(WaitForMenuAt(session, *window, clickX, clickY, false)) << "Escape did not close the menu";
  ASSERT_TRUE(QuitWithEscape(session, *window, pid));
  EXPECT_EQ(session.PlayerOutput(0).find("wx check failed"), std::string::npos) << session.PlayerOutput(0);
}

TEST(PlayerWindow, TheMenuKeyAlwaysOnTopAndAdvancedAudioSettingsAnswer) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const pid_t pid = session.StartPlayer({});
  const auto window = WaitForPlayerWindow(session, pid);
  ASSERT_TRUE(window) << session.PlayerOutput(0);

  // The Menu key opens the short menu at the screen's corner.
  ASSERT_TRUE(session.Key(*window, "Menu"));
  EXPECT_TRUE(WaitForMenuAt(session, *window, 0, 0, true)) << "the Menu key opened no menu";
  ASSERT_TRUE(session.Capture({"xdotool", "key", "Escape"}));
  EXPECT_TRUE(WaitForMenuAt(session, *window, 0, 0, false));

  // Always On Top is a check item: its row is drawn differently once it is on, and the
  // window manager keeps the window above.
  const auto g = session.Geometry(*window);
  ASSERT_TRUE(g);
  auto shootAlwaysOnTop = [&](const std::filesystem::path& shot) {
    if (!session.ClickAt(g->x + 250, g->y + 112, 3) || !WaitForMenuAt(session, *window, g->x + 250, g->y + 112, true))
      return false;
    // Item 7 is Options; from its first item, Up twice is Always On Top.
    if (!session.Capture({"xdotool", "key", "--delay", "80", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                          "Right", "Up", "Up"}))
      return false;
    // The submenu opens to the right of the menu, beside the player window; the screen
    // there shows nothing else that changes.
    std::this_thread::sleep_for(500ms);
    return session.ScreenshotRoot(shot);
  };
  const std::filesystem::path off = session.Root() / "ontop-off.png", on = session.Root() / "ontop-on.png";
  ASSERT_TRUE(shootAlwaysOnTop(off));
  ASSERT_TRUE(session.Capture({"xdotool", "key", "Return"}));
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const auto state = session.Capture({"xprop", "-id", *window, "_NET_WM_STATE"});
        return state && state->find("_NET_WM_STATE_ABOVE") != std::string::npos;
      },
      3s))
      << "Always On Top did not put the window above";
  ASSERT_TRUE(shootAlwaysOnTop(on));
  // Escape closes the menus (one at a time or all at once), never the player.
  ASSERT_TRUE(GuiSession::WaitUntil(
      [&] {
        session.Capture({"xdotool", "key", "Escape"});
        return WaitForMenuAt(session, *window, g->x + 250, g->y + 112, false);
      },
      10s));
  ASSERT_TRUE(session.IsRunning(pid));
  // Below the player window (whose title may scroll), where the menus are.
  const int below = g->y + g->height + 2;
  const Picture before = ReadPicture(off, 0, below, 2000, 2000), after = ReadPicture(on, 0, below, 2000, 2000);
  EXPECT_FALSE(before.Empty());
  EXPECT_FALSE(before.pixels == after.pixels) << "the menu shows no state for Always On Top";

  // F2 with an output library that has no settings window says so.
  ASSERT_TRUE(session.Key(*window, "F2"));
  WindowQuery box;
  box.pid = pid;
  box.name = "^Sorvel$";
  std::string message;
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        for (const std::string& w : session.FindWindows(box)) {
          if (w != *window) message = w;
        }
        return !message.empty();
      },
      5s))
      << "F2 showed nothing (see " << session.Root() << "/after-f2.png)";
  if (message.empty()) session.ScreenshotRoot(session.Root() / "after-f2.png");
  if (!message.empty()) {
    ASSERT_TRUE(session.Screenshot(message, session.Root() / "advanced-audio.png"));
    ASSERT_TRUE(session.Key(message, "Return"));
    EXPECT_TRUE(GuiSession::WaitUntil([&] { return session.FindWindows(box).size() == 1; }, 5s));
  }
  ASSERT_TRUE(QuitWithEscape(session, *window, pid)) << session.PlayerOutput(0);
}

TEST(PlayerWindow, ADroppedSongPlaysAndABoxedFileEndsTheDrop) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  const std::string song = GuiSession::DemoSong().string();

  // A song in capitals plays; the caption follows it.
  const std::filesystem::path upper = session.Root() / "DEMO.SPC";
  std::filesystem::copy_file(song, upper);
  const pid_t first = session.StartPlayer({}, {{"SORVEL_TEST_DROP_FILES", upper.string()}});
  const auto window = WaitForPlayerWindow(session, first);
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  EXPECT_TRUE(WaitForSound(session)) << "the dropped song does not play";
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return session.WindowName(*window) == "Sorvel - " + upper.string(); }))
      << session.WindowName(*window);
  ASSERT_TRUE(QuitWithEscape(session, *window, first));
  ASSERT_TRUE(WaitForSilence(session));

  // A ".doc" first: its box, and the songs after it are not played.
  const std::filesystem::path doc = session.Root() / "letter.doc";
  std::ofstream(doc) << "text";
  const pid_t second =
      session.StartPlayer({}, {{"SORVEL_TEST_DROP_FILES", doc.string() + "\n" + song + "\n" + upper.string()}});
  ASSERT_TRUE(WaitForPlayerWindow(session, second)) << session.PlayerOutput(1);
  WindowQuery box;
  box.pid = second;
  box.name = "^Cool\\.\\.\\.$";
  const auto boxWindow = session.WaitForWindow(box);
  ASSERT_TRUE(boxWindow) << "no \"Cool...\" box for the .doc file";
  EXPECT_LT(session.RecordPeak(1500ms).value_or(kSoundPeak), kSilencePeak) << "a song after the .doc played";
  ASSERT_TRUE(session.Key(*boxWindow, "Return"));
  ASSERT_TRUE(session.WaitForNoWindow(box));
  EXPECT_LT(session.RecordPeak(1500ms).value_or(kSoundPeak), kSilencePeak) << "a song after the .doc played";
}

// Whether a lit bar shows in the level meter of a shot of the player window: its bars run from
// red to yellow, unlit ones at a fifth of that.
bool MeterLit(const fs::path& shot) {
  const Picture meter = ReadPicture(shot, 8, 30, 20, 60);
  return std::any_of(meter.pixels.begin(), meter.pixels.end(),
                     [](const Rgb& p) { return p.r > 180 && p.g > 40 && p.b < 80; });
}

// The sound server restarts under the playing window (killed, a new one a moment later): the
// song plays on into the new server and the caption says for a few seconds that it came back.
TEST(PlayerWindow, ASoundServerThatRestartsIsReconnectedAndTheCaptionSaysSo) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  pid_t pid = -1;
  const auto window = StartPlayingTheDemo(session, pid);
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  // While the song plays the title well scrolls and the level meter lights.
  const fs::path before = Shot(session, *window, "playing");
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] { return TitleWell(Shot(session, *window, "playing-later")) != TitleWell(before); }, 3s))
      << "the title well stands still while the song plays";
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return MeterLit(Shot(session, *window, "playing-meter")); }, 3s))
      << "the level meter stays dark while the song plays";

  const std::string caption = session.WindowName(*window);
  ASSERT_TRUE(session.RestartAudio(300ms)) << "the second sound server did not start";
  const std::string notice = caption + " - reconnected to the sound server";
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return session.WindowName(*window) == notice; }, 8s))
      << "caption \"" << session.WindowName(*window) << "\", wanted \"" << notice << "\"\n"
      << session.PlayerOutput(0);
  Shot(session, *window, "reconnected");
  EXPECT_TRUE(WaitForSound(session)) << "the song did not play on into the new server";
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return MeterLit(Shot(session, *window, "reconnected-meter")); }, 5s))
      << "the level meter stayed dark after the server came back";
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return session.WindowName(*window) == caption; }, 8s))
      << "the notice stayed: \"" << session.WindowName(*window) << "\"";
  EXPECT_NE(session.PlayerOutput(0).find("reconnected to the sound server; playing on"), std::string::npos);
  ASSERT_TRUE(QuitWithEscape(session, *window, pid));
}

TEST(PlayerWindow, TheCaptionFollowsTheTitleRule) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const std::filesystem::path untagged = session.Root() / "untagged.spc";
  ASSERT_TRUE(SpcImageBuilder().WriteTo(untagged));
  const std::string demo = GuiSession::DemoSong().string();

  struct Case {
    std::string file;
    const char* disName;
    std::string caption;
  };
  const Case cases[] = {
      {demo, "1", "Sorvel - " + demo},  // the tag's title goes to the title line
      {untagged.string(), "1", "Sorvel - " + untagged.string() + "- No ID666 Tag"},
      {untagged.string(), "0", "Sorvel - " + untagged.string()},
  };
  size_t run = 0;
  for (const Case& c : cases) {
    SeedProfile(session, std::string("DisName=") + c.disName + "\n");
    const pid_t pid = session.StartPlayer({c.file}, {{"SORVEL_AUDIO", "null"}});
    const auto window = WaitForPlayerWindow(session, pid);
    ASSERT_TRUE(window) << session.PlayerOutput(run);
    EXPECT_TRUE(GuiSession::WaitUntil([&] { return session.WindowName(*window) == c.caption; }, 3s))
        << "caption \"" << session.WindowName(*window) << "\", wanted \"" << c.caption << "\"";
    ASSERT_TRUE(QuitWithEscape(session, *window, pid));
    ++run;
  }
}

}  // namespace
}  // namespace sorvel::test

namespace sorvel::test {
namespace {

TEST(PlayerWindow, WithoutADesktopItSaysSoInOneLineAndPointsToPlay) {
  const std::filesystem::path err =
      std::filesystem::temp_directory_path() / ("sorvel-nodesktop-" + std::to_string(::getpid()) + ".err");
  ChildOptions options;
  options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  options.stderr_file = err;
  EXPECT_EQ(RunChild({GuiSession::PlayerBinary().string(), GuiSession::DemoSong().string()}, options, 10s), 1);
  const std::string text = ReadWholeFile(err);
  std::filesystem::remove(err);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("desktop"), std::string::npos) << text;
  EXPECT_NE(text.find("--play"), std::string::npos) << text;
}

}  // namespace
}  // namespace sorvel::test
