// The player window's skins on a desktop of its own: the default outline, the built-in skins
// from the menu and after a restart, an INI skin and bad BMP files dropped on the window, and
// the LED time display in its two schemes.
//
// Screenshots are compared with the artwork the build copied beside the binary: a part of the
// window where no control lies must show the skin's background exactly, tiled from the window's
// corner. With SORVEL_TEST_SHOTS set, every screenshot is also kept in that folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gui_session.h"
#include "player_test_support.h"
#include "support/scratch_home.h"

SORVEL_USE_SCRATCH_HOME();

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A band of the window below every control: only the background shows there.
constexpr int kBandX = 20, kBandY = 120, kBandWidth = 260, kBandHeight = 12;
// The time display (control 1063) and the play button (1013), in window pixels.
constexpr int kLedX = 225, kLedY = 39, kLedWidth = 64, kLedHeight = 22;
constexpr int kPlayX = 55, kPlayY = 99, kPlayWidth = 21, kPlayHeight = 18;

fs::path ArtBitmap(const std::string& name) {
  return GuiSession::PlayerBinary().parent_path() / "art" / "bitmaps" / (name + ".bmp");
}
// The example skins of the source tree this test was built from (tests/e2e/gui/ is three down).
fs::path SkinsFolder() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "resources" / "skins";
}

// How many pixels of the band (x, y, w, h of the window at `origin` in the screenshot) differ
// from `background` tiled from the window's corner.
int TileMismatches(const Picture& shot, const WindowGeometry& origin, const Picture& background, int x, int y, int w,
                   int h) {
  int wrong = 0;
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) {
      if (!(shot.At(origin.x + col, origin.y + row) ==
            background.At(col % background.width, row % background.height))) {
        ++wrong;
      }
    }
  }
  return wrong;
}

// The rectangles of a region file ("rgn", a zero byte, the length, a 32-byte header whose third
// word counts the rectangles, then left, top, right, bottom of each).
struct Rect {
  int32_t left, top, right, bottom;
};
std::vector<Rect> ReadRegionRects(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto word = [&](size_t at) {
    int32_t value = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
    return value;
  };
  std::vector<Rect> rects;
  if (bytes.size() < 40 || std::memcmp(bytes.data(), "rgn", 4) != 0) return rects;
  const int32_t count = word(16);
  for (int32_t i = 0; i < count && 40 + 16 * static_cast<size_t>(i + 1) <= bytes.size(); ++i) {
    const size_t at = 40 + 16 * static_cast<size_t>(i);
    rects.push_back({word(at), word(at + 4), word(at + 8), word(at + 12)});
  }
  return rects;
}
bool InRegion(const std::vector<Rect>& rects, int x, int y) {
  for (const Rect& r : rects) {
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

// Whether the window's four corner pixels show the desktop (taken beside the window).
bool CornersCut(const Picture& shot, const WindowGeometry& g) {
  const Rgb desktop = shot.At(g.x - 5, g.y - 5);
  const int right = g.x + g.width - 1, bottom = g.y + g.height - 1;
  return shot.At(g.x, g.y) == desktop && shot.At(right, g.y) == desktop && shot.At(g.x, bottom) == desktop &&
         shot.At(right, bottom) == desktop;
}

struct Player {
  pid_t pid = 0;
  std::string window;
  WindowGeometry geometry;
};

std::optional<Player> StartPlayer(GuiSession& session, const std::vector<std::string>& args = {},
                                  const std::map<std::string, std::string>& env = {}) {
  Player player;
  player.pid = session.StartPlayer(args, env);
  const auto window = WaitForPlayerWindow(session, player.pid);
  if (!window) return std::nullopt;
  player.window = *window;
  const std::optional<WindowGeometry> g = session.Geometry(*window);
  if (!g) return std::nullopt;
  player.geometry = *g;
  session.MoveMouse(0, 0);
  return player;
}

// A screenshot of the desktop around the player, kept in SORVEL_TEST_SHOTS when that is set.
Picture Shot(const GuiSession& session, const Player& player, const std::string& name) {
  const fs::path file = session.Root() / (name + ".png");
  if (!session.ScreenshotRoot(file)) return Picture();
  KeepShot(file);
  const WindowGeometry& g = player.geometry;
  return ReadPicture(file, g.x - 10, g.y - 10, g.width + 20, g.height + 20);
}

// Waits until the band of the window shows `background` tiled; the last screenshot in `shot`.
bool WaitForBackground(const GuiSession& session, const Player& player, const Picture& background,
                       const std::string& name, Picture& shot) {
  return GuiSession::WaitUntil(
      [&] {
        shot = Shot(session, player, name);
        return !shot.Empty() &&
               TileMismatches(shot, player.geometry, background, kBandX, kBandY, kBandWidth, kBandHeight) == 0;
      },
      5s, 200ms);
}

::testing::AssertionResult Quit(GuiSession& session, const Player& player) {
  session.Activate(player.window);
  if (!session.Key(player.window, "Escape")) return ::testing::AssertionFailure() << "Escape was not typed";
  const std::optional<int> status = session.WaitForExit(player.pid);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the player ended with " << (status ? std::to_string(*status) : "no exit")
                                       << ": " << session.PlayerOutput(0);
}

// Opens the window's menu with a right click and picks an item of "Skin Memory" by its mnemonic.
bool PickSkinFromTheMenu(GuiSession& session, const Player& player, const std::string& mnemonic) {
  if (!session.ClickIn(player.window, 150, 125, 3)) return false;
  // The menu is the program's other window; its keys go to it once it is mapped.
  std::optional<std::string> menu;
  GuiSession::WaitUntil(
      [&] {
        WindowQuery ours;
        ours.windowClass = "^sorvel$";
        for (const std::string& w : session.FindWindows(ours)) {
          if (w != player.window) menu = w;
        }
        return menu.has_value();
      },
      3s);
  if (!menu) return false;
  // A pop-up menu holds the keyboard while it is open: the keys go to it without activating it.
  if (!session.Capture({"xdotool", "key", "--delay", "60", "m", mnemonic})) return false;
  // The menu closes once the item runs.
  return GuiSession::WaitUntil(
      [&] {
        WindowQuery ours;
        ours.windowClass = "^sorvel$";
        for (const std::string& w : session.FindWindows(ours)) {
          if (w != player.window) return false;
        }
        return true;
      },
      3s);
}

// The top row's pictures of built-in skin `digit`: "TitleBar" for the Default, "TitleBar-3" for Geared.
std::string TopRowName(const std::string& name, const std::string& digit) {
  return digit == "1" ? name : name + "-" + digit;
}

// How many pixels of the w x h picture `art` drawn at (x, y) of the window show it exactly.
int Matches(const Picture& shot, const WindowGeometry& g, const Picture& art, int x, int y) {
  int same = 0;
  for (int row = 0; row < art.height; ++row) {
    for (int col = 0; col < art.width; ++col) same += shot.At(g.x + x + col, g.y + y + row) == art.At(col, row);
  }
  return same;
}

// Whether the title strip (active or not, at 19, 4) and the close button (at 285, 4) show the
// pictures of built-in skin `digit`, and, for the other skins, not the Default's.
::testing::AssertionResult ShowsTopRowOf(const Picture& shot, const WindowGeometry& g, const std::string& digit) {
  const Picture active = ReadPicture(ArtBitmap(TopRowName("TitleBar", digit)));
  const Picture inactive = ReadPicture(ArtBitmap(TopRowName("TitleBar1", digit)));
  const Picture close = ReadPicture(ArtBitmap(TopRowName("B", digit)));
  if (active.Empty() || inactive.Empty() || close.Empty()) return ::testing::AssertionFailure() << "no pictures";
  const int strip = std::max(Matches(shot, g, active, 19, 4), Matches(shot, g, inactive, 19, 4));
  const int closeSame = Matches(shot, g, close, 285, 4);
  if (strip < active.width * active.height * 95 / 100 || closeSame < close.width * close.height * 95 / 100) {
    return ::testing::AssertionFailure() << "the title strip shows " << strip << " of " << active.width * active.height
                                         << " pixels and the close button " << closeSame << " of "
                                         << close.width * close.height << " of skin " << digit << "'s pictures";
  }
  if (digit != "1") {
    const Picture defaultClose = ReadPicture(ArtBitmap("B"));
    if (Matches(shot, g, defaultClose, 285, 4) > defaultClose.width * defaultClose.height / 2) {
      return ::testing::AssertionFailure() << "the close button is the Default skin's";
    }
  }
  return ::testing::AssertionSuccess();
}

bool NoOtherWindow(const GuiSession& session, const Player& player) {
  for (const std::string& w : session.FindWindows(WindowQuery::OfPid(player.pid))) {
    if (w != player.window) return false;
  }
  return true;
}

TEST(Skins, TheDefaultOutlineCutsTheWhiteCornersOfItsPicture) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const Picture art = ReadPicture(ArtBitmap("148"));
  ASSERT_EQ(art.width, 300);
  auto player = StartPlayer(session);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  Picture shot;
  ASSERT_TRUE(WaitForBackground(session, *player, art, "default", shot));
  const WindowGeometry& g = player->geometry;
  const Rgb desktop = shot.At(g.x - 5, g.y - 5);
  // In the corner squares the desktop shows exactly where the picture is white, the picture
  // everywhere else.
  int cut = 0;
  for (int y : {0, 1, 2, 3, 4, 5, 132, 133, 134, 135, 136, 137}) {
    for (int x = 0; x < kPlayerWidth; ++x) {
      const Rgb wanted = art.At(x, y);
      const bool white = wanted == Rgb{255, 255, 255};
      cut += white;
      const Rgb seen = shot.At(g.x + x, g.y + y);
      if (white) {
        EXPECT_EQ(seen, desktop) << "pixel " << x << "," << y << " should be cut away";
      } else if (!(y >= 4 && y < 17 && x >= 19 && x < 273)) {  // the title strip covers the top
        EXPECT_NE(seen, desktop) << "pixel " << x << "," << y << " is cut away";
      }
    }
  }
  EXPECT_GT(cut, 8) << "the picture has no white corners";
  EXPECT_TRUE(fs::exists(session.ConfigHome() / "sorvel" / "sorvel16.rgn")) << "the outline is not cached";
  ASSERT_TRUE(Quit(session, *player));
}

TEST(Skins, EachBuiltInSkinAppliesFromTheMenuAndComesBackAfterARestart) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  struct Case {
    const char* mnemonic;
    const char* digit;
    const char* background;
    const char* playButton;  // picture of the Play button
  };
  // Each skin's own Play button and top row.
  const Case cases[] = {
      {"s", "2", "161", "361"}, {"g", "3", "260", "371"}, {"a", "4", "156", "381"},
      {"f", "5", "329", "334"}, {"d", "1", "148", "135"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background);
    const Picture background = ReadPicture(ArtBitmap(c.background));
    ASSERT_FALSE(background.Empty());
    auto player = StartPlayer(session);
    ASSERT_TRUE(player) << session.PlayerOutput(0);
    ASSERT_TRUE(PickSkinFromTheMenu(session, *player, c.mnemonic));
    session.MoveMouse(0, 0);
    Picture shot;
    EXPECT_TRUE(WaitForBackground(session, *player, background, std::string("menu-") + c.background, shot))
        << "the window does not show background " << c.background;
    EXPECT_TRUE(CornersCut(shot, player->geometry)) << "the outline is lost";
    // The Play button shows the normal row of its set, from its second column on.
    const Picture button = ReadPicture(ArtBitmap(c.playButton));
    ASSERT_FALSE(button.Empty());
    int wrong = 0;
    for (int y = 0; y < 18; ++y) {
      for (int x = 0; x < 21; ++x) {
        wrong += !(shot.At(player->geometry.x + kPlayX + x, player->geometry.y + kPlayY + y) == button.At(x + 1, y));
      }
    }
    EXPECT_EQ(wrong, 0) << "the Play button does not show picture " << c.playButton;
    EXPECT_TRUE(GuiSession::WaitUntil(
        [&] {
          shot = Shot(session, *player, std::string("menu-top-") + c.background);
          return ShowsTopRowOf(shot, player->geometry, c.digit);
        },
        3s, 200ms))
        << ShowsTopRowOf(shot, player->geometry, c.digit);
    auto profile = ReadProfileKeys(session.Profile());
    EXPECT_EQ(profile["bmpfile"], c.digit);
    EXPECT_EQ(profile["iniskin"], "");
    ASSERT_TRUE(Quit(session, *player));

    // The next start shows the same skin.
    auto again = StartPlayer(session);
    ASSERT_TRUE(again) << session.PlayerOutput(1);
    EXPECT_TRUE(WaitForBackground(session, *again, background, std::string("restart-") + c.background, shot))
        << "background " << c.background << " is not restored";
    EXPECT_TRUE(CornersCut(shot, again->geometry)) << "the outline is not restored";
    EXPECT_TRUE(GuiSession::WaitUntil(
        [&] {
          shot = Shot(session, *again, std::string("restart-top-") + c.background);
          return ShowsTopRowOf(shot, again->geometry, c.digit);
        },
        3s, 200ms))
        << "after a restart: " << ShowsTopRowOf(shot, again->geometry, c.digit);
    ASSERT_TRUE(Quit(session, *again));
  }
}

TEST(Skins, AnIniSkinDroppedOnTheWindowAppliesAtOnce) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  // A copy, so the skin's own folder holds what the profile will name.
  const fs::path aurora = session.Root() / "aurora";
  fs::copy(SkinsFolder() / "aurora", aurora);
  const Picture background = ReadPicture(aurora / "aurora.bmp");
  ASSERT_FALSE(background.Empty());
  auto player = StartPlayer(session, {}, {{"SORVEL_TEST_DROP_FILES", (aurora / "aurora.ini").string()}});
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  Picture shot;
  ASSERT_TRUE(WaitForBackground(session, *player, background, "aurora", shot)) << "the skin's background is not shown";
  auto profile = ReadProfileKeys(session.Profile());
  EXPECT_EQ(profile["iniskin"], (aurora / "aurora.ini").string());
  EXPECT_EQ(profile["bmpfile"], (aurora / "aurora.bmp").string());
  EXPECT_EQ(profile["region"], (aurora / "aurora.rgn").string());
  EXPECT_EQ(profile["mousecursor"], (aurora / "aurora.cur").string());
  // The window's outline is the skin's region: in the four corner squares the desktop shows
  // exactly outside it. Its corners are rounder than the default's.
  const WindowGeometry& g = player->geometry;
  const Rgb desktop = shot.At(g.x - 5, g.y - 5);
  const std::vector<Rect> region = ReadRegionRects(aurora / "aurora.rgn");
  ASSERT_FALSE(region.empty());
  int cut = 0;
  for (int y = 0; y < kPlayerHeight; ++y) {
    for (int x = 0; x < kPlayerWidth; ++x) {
      if ((y >= 12 && y < kPlayerHeight - 12) || (x >= 12 && x < kPlayerWidth - 12)) continue;
      const bool inside = InRegion(region, x, y);
      cut += !inside;
      if (inside) {
        EXPECT_NE(shot.At(g.x + x, g.y + y), desktop) << "pixel " << x << "," << y << " is cut away";
      } else {
        EXPECT_EQ(shot.At(g.x + x, g.y + y), desktop) << "pixel " << x << "," << y << " is not cut away";
      }
    }
  }
  EXPECT_TRUE(!InRegion(region, 2, 2) && cut > 4 * 20) << "the skin's region has no round corners";
  // The Play button shows the skin's picture.
  const Picture play = ReadPicture(aurora / "play.bmp");
  ASSERT_FALSE(play.Empty());
  EXPECT_EQ(shot.At(g.x + kPlayX + 5, g.y + kPlayY + 9), play.At(6, 9));
  // An INI skin has no top-row pictures of its own: the close button is the Default skin's.
  const Picture close = ReadPicture(ArtBitmap("B"));
  EXPECT_GE(Matches(shot, g, close, 285, 4), close.width * close.height * 95 / 100);
  ASSERT_TRUE(Quit(session, *player));

  // The minimal skin: only its background and the white time display.
  const fs::path graphite = session.Root() / "graphite";
  fs::copy(SkinsFolder() / "graphite", graphite);
  const Picture carbon = ReadPicture(graphite / "carbon.bmp");
  auto second = StartPlayer(session, {}, {{"SORVEL_TEST_DROP_FILES", (graphite / "graphite.ini").string()}});
  ASSERT_TRUE(second) << session.PlayerOutput(1);
  EXPECT_TRUE(WaitForBackground(session, *second, carbon, "graphite", shot));
  ASSERT_TRUE(Quit(session, *second));
}

TEST(Skins, ABadBmpDroppedShowsNoMessageAndKeepsOrEmptiesTheBackground) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const Picture slime = ReadPicture(ArtBitmap("161"));
  ASSERT_FALSE(slime.Empty());
  const fs::path missing = session.Root() / "missing.bmp";
  const fs::path damaged = session.Root() / "damaged.bmp";
  {
    // A file header, then an info header whose width is far beyond the file.
    std::ofstream out(damaged, std::ios::binary);
    const unsigned char bytes[] = {'B',  'M',  70, 0, 0,  0, 0, 0, 0, 0,  54, 0,  0,  0,  40, 0, 0, 0,
                                   0xff, 0xff, 0,  0, 16, 0, 0, 0, 1, 0,  24, 0,  0,  0,  0,  0, 0, 0,
                                   0,    0,    0,  0, 0,  0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0, 0, 0,
                                   1,    2,    3,  4, 5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }

  // A file that cannot be opened leaves the Slime background.
  SeedProfile(session, "BMPFile=2\n");
  auto player = StartPlayer(session, {}, {{"SORVEL_TEST_DROP_FILES", missing.string()}});
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ReadProfileKeys(session.Profile())["bmpfile"] == missing.string(); }));
  Picture shot;
  EXPECT_TRUE(WaitForBackground(session, *player, slime, "missing-bmp", shot)) << "the background changed";
  EXPECT_TRUE(NoOtherWindow(session, *player)) << "a message was shown";
  ASSERT_TRUE(Quit(session, *player));

  // One that opens but is not a valid picture leaves the plain black background.
  SeedProfile(session, "BMPFile=2\n");
  auto second = StartPlayer(session, {}, {{"SORVEL_TEST_DROP_FILES", damaged.string()}});
  ASSERT_TRUE(second) << session.PlayerOutput(1);
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ReadProfileKeys(session.Profile())["bmpfile"] == damaged.string(); }));
  Picture black;
  black.width = black.height = 1;
  black.pixels = {{0, 0, 0}};
  EXPECT_TRUE(WaitForBackground(session, *second, black, "damaged-bmp", shot)) << "the damaged picture was drawn";
  EXPECT_TRUE(NoOtherWindow(session, *second)) << "a message was shown";
  ASSERT_TRUE(Quit(session, *second));

  // An INI skin naming FIFOs for its pictures, cursor and region: nothing blocks on them, the
  // background stays and the window still answers.
  const fs::path folder = session.Root() / "fifos";
  fs::create_directories(folder);
  for (const char* name : {"back.bmp", "play.bmp", "arrow.cur", "shape.rgn"}) {
    ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0) << name;
  }
  std::ofstream(folder / "fifos.ini") << "[Bitmaps]\nBackBMP=back.bmp\nPlay=play.bmp\nMouseCursor=arrow.cur\n"
                                         "Region=shape.rgn\n";
  SeedProfile(session, "BMPFile=2\nShowCur=1\n");
  auto third = StartPlayer(session, {}, {{"SORVEL_TEST_DROP_FILES", (folder / "fifos.ini").string()}});
  ASSERT_TRUE(third) << session.PlayerOutput(2);
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] { return ReadProfileKeys(session.Profile())["iniskin"] == (folder / "fifos.ini").string(); }));
  EXPECT_TRUE(WaitForBackground(session, *third, slime, "fifo-skin", shot)) << "the background changed";
  ASSERT_TRUE(Quit(session, *third));
}

// Counts the LED's pixels by colour: lit, unlit and background of a scheme.
struct LedCount {
  int lit = 0, unlit = 0, black = 0, other = 0;
};
LedCount CountLed(const Picture& shot, const WindowGeometry& g, Rgb lit, Rgb unlit) {
  LedCount count;
  for (int y = 0; y < kLedHeight; ++y) {
    for (int x = 0; x < kLedWidth; ++x) {
      const Rgb p = shot.At(g.x + kLedX + x, g.y + kLedY + y);
      if (p == lit)
        ++count.lit;
      else if (p == unlit && !(unlit == Rgb{0, 0, 0}))
        ++count.unlit;
      else if (p == Rgb{0, 0, 0})
        ++count.black;
      else
        ++count.other;
    }
  }
  return count;
}

std::vector<Rgb> LedPixels(const Picture& shot, const WindowGeometry& g) {
  std::vector<Rgb> pixels;
  for (int y = 0; y < kLedHeight; ++y) {
    for (int x = 0; x < kLedWidth; ++x) pixels.push_back(shot.At(g.x + kLedX + x, g.y + kLedY + y));
  }
  return pixels;
}

TEST(Skins, TheLedShowsTheElapsedTimeInGreenAndInWhiteAfterAClick) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  auto player = StartPlayer(session, {GuiSession::DemoSong().string()});
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  const WindowGeometry& g = player->geometry;
  const Rgb green{0, 255, 0}, darkGreen{0, 52, 0}, white{255, 255, 255};

  // Green: lit segments bright, unlit ones dark green, nothing white.
  Picture first;
  ASSERT_TRUE(GuiSession::WaitUntil(
      [&] {
        first = Shot(session, *player, "led-green");
        const LedCount c = CountLed(first, g, green, darkGreen);
        return c.lit > 20 && c.unlit > 20;
      },
      5s, 200ms))
      << "the LED does not show green segments";
  EXPECT_EQ(CountLed(first, g, white, Rgb{0, 0, 0}).lit, 0);
  // The time runs: the cells change within a few seconds.
  Picture later;
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        later = Shot(session, *player, "led-green-later");
        return LedPixels(later, g) != LedPixels(first, g);
      },
      5s, 300ms))
      << "the elapsed time does not advance";

  // A click on the display: white segments on black, and the choice is saved.
  ASSERT_TRUE(session.ClickIn(player->window, kLedX + 20, kLedY + 10));
  session.MoveMouse(0, 0);
  Picture whiteShot;
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        whiteShot = Shot(session, *player, "led-white");
        const LedCount c = CountLed(whiteShot, g, white, Rgb{0, 0, 0});
        return c.lit > 20 && CountLed(whiteShot, g, green, darkGreen).lit == 0;
      },
      5s, 200ms))
      << "the click does not turn the LED white";
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return ReadProfileKeys(session.Profile())["timebmp"] == "0"; }));
  // And back to green (a click a little way off, which is not taken for a double click).
  ASSERT_TRUE(session.ClickIn(player->window, kLedX + 50, kLedY + 12));
  session.MoveMouse(0, 0);
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const Picture again = Shot(session, *player, "led-green-again");
        return CountLed(again, g, green, darkGreen).lit > 20;
      },
      5s, 200ms));
  ASSERT_TRUE(Quit(session, *player));
}

}  // namespace
}  // namespace sorvel::test

namespace sorvel::test {
namespace {

// Types `path` into the open-file dialog's location field and accepts it.
bool ChooseInDialog(GuiSession& session, const std::string& dialog, const std::string& path) {
  if (!session.Key(dialog, "ctrl+l")) return false;
  if (!session.Capture({"xdotool", "type", "--delay", "20", path})) return false;
  return session.Key(dialog, "Return");
}

TEST(Skins, TheSkinSelectorAppliesTheChosenBmpAndRefusesOtherKinds) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const fs::path graphite = session.Root() / "graphite";
  fs::copy(SkinsFolder() / "graphite", graphite);
  const fs::path carbon = graphite / "carbon.bmp";
  const fs::path dib = graphite / "carbon.dib";
  fs::copy_file(carbon, dib);
  const Picture carbonPicture = ReadPicture(carbon);
  ASSERT_FALSE(carbonPicture.Empty());
  auto player = StartPlayer(session);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  WindowQuery chooser;
  chooser.pid = player->pid;
  chooser.name = "^Please select a BMP, or INI file\\.$";

  // F5, a BMP: applied as the background, and the folder kept for the next time.
  ASSERT_TRUE(session.Key(player->window, "F5"));
  auto dialog = session.WaitForWindow(chooser);
  ASSERT_TRUE(dialog) << "F5 does not open the skin selector";
  ASSERT_TRUE(ChooseInDialog(session, *dialog, carbon.string()));
  ASSERT_TRUE(session.WaitForNoWindow(chooser));
  session.MoveMouse(0, 0);
  Picture shot;
  EXPECT_TRUE(WaitForBackground(session, *player, carbonPicture, "selector-bmp", shot));
  auto profile = ReadProfileKeys(session.Profile());
  EXPECT_EQ(profile["bmpfile"], carbon.string());
  EXPECT_EQ(profile["iniskin"], "");
  EXPECT_EQ(profile["path"], graphite.string());

  // A ".dib" is not a skin the selector knows: its box, and the background stays.
  ASSERT_TRUE(session.Key(player->window, "F5"));
  dialog = session.WaitForWindow(chooser);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(ChooseInDialog(session, *dialog, dib.string()));
  WindowQuery box;
  box.pid = player->pid;
  box.name = "^Wtf\\?$";
  const auto boxWindow = session.WaitForWindow(box);
  ASSERT_TRUE(boxWindow) << "no \"Wtf?\" box for a .dib file";
  ASSERT_TRUE(session.Key(*boxWindow, "Return"));
  ASSERT_TRUE(session.WaitForNoWindow(box));
  EXPECT_TRUE(WaitForBackground(session, *player, carbonPicture, "selector-dib", shot));
  EXPECT_EQ(ReadProfileKeys(session.Profile())["bmpfile"], carbon.string());
  ASSERT_TRUE(Quit(session, *player));
}

}  // namespace
}  // namespace sorvel::test

namespace sorvel::test {
namespace {

TEST(Skins, ADoubleClickOnASkinButtonIsTwoPresses) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  auto player = StartPlayer(session, {GuiSession::DemoSong().string()});
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  auto sound = [&] { return session.RecordPeak(300ms).value_or(0) > 1000; };
  ASSERT_TRUE(GuiSession::WaitUntil(sound, 8s, 10ms)) << "the song does not play";
  auto streams = [&] { return session.Capture({"pactl", "list", "short", "sink-inputs"}).value_or(""); };
  const std::string before = streams();
  ASSERT_FALSE(before.empty());
  // Pause (1014) twice: the stream is closed and opened anew, and the song plays on.
  ASSERT_TRUE(session.ClickIn(player->window, 86, 108, 1, 2));
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const std::string now = streams();
        return !now.empty() && now != before;
      },
      8s, 100ms))
      << "the double click did not pause and resume";
  EXPECT_TRUE(GuiSession::WaitUntil(sound, 8s, 10ms)) << "the song does not play on";
  // One click pauses.
  session.MoveMouse(0, 0);
  ASSERT_TRUE(session.ClickIn(player->window, 86, 108));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return session.RecordPeak(300ms).value_or(1000) < 50; }, 8s, 10ms));
  ASSERT_TRUE(Quit(session, *player));
}

}  // namespace
}  // namespace sorvel::test

namespace sorvel::test {
namespace {

// A region file of `rects` as the program writes one.
void WriteRegionFile(const fs::path& file, const std::vector<Rect>& rects) {
  std::vector<int32_t> words = {
      32, 1, static_cast<int32_t>(rects.size()), static_cast<int32_t>(16 * rects.size()), 0, 0, 1200, 1200};
  for (const Rect& r : rects) words.insert(words.end(), {r.left, r.top, r.right, r.bottom});
  words.insert(words.end(), 9, 0);
  std::ofstream out(file, std::ios::binary);
  const uint32_t n = static_cast<uint32_t>(words.size() * 4);
  out.write("rgn", 4);
  out.write(reinterpret_cast<const char*>(&n), 4);
  out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(n));
}

TEST(Skins, ARegionFileThatLeavesNoUsableWindowGivesTheDefaultOutline) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const Picture art = ReadPicture(ArtBitmap("148"));
  ASSERT_FALSE(art.Empty());
  std::vector<Rect> many;  // 160,000 single pixels: minutes of work when united one by one
  for (int i = 0; i < 160000; ++i) many.push_back({i % 400, i / 400, i % 400 + 1, i / 400 + 1});
  const struct {
    const char* name;
    std::vector<Rect> rects;
  } cases[] = {{"dot", {{0, 0, 3, 3}}}, {"many", many}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = session.Root() / (std::string(c.name) + ".rgn");
    WriteRegionFile(file, c.rects);
    SeedProfile(session, "Region=" + file.string() + "\n");
    auto player = StartPlayer(session);
    ASSERT_TRUE(player) << session.PlayerOutput(0);
    Picture shot;
    ASSERT_TRUE(WaitForBackground(session, *player, art, std::string("region-") + c.name, shot));
    const WindowGeometry& g = player->geometry;
    const Rgb desktop = shot.At(g.x - 5, g.y - 5);
    EXPECT_TRUE(CornersCut(shot, g)) << "the default outline cuts the corners";
    for (auto [x, y] : {std::pair{150, 70}, {290, 130}, {8, 8}, {150, 136}}) {
      EXPECT_NE(shot.At(g.x + x, g.y + y), desktop) << "pixel " << x << "," << y << " is cut away";
    }
    ASSERT_TRUE(Quit(session, *player));
  }
}

TEST(Skins, AnIniSkinWithoutBackBmpKeepsTheBackgroundAcrossARestart) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const Picture slime = ReadPicture(ArtBitmap("161"));
  ASSERT_FALSE(slime.Empty());
  const fs::path folder = session.Root() / "plain";
  fs::create_directories(folder);
  fs::copy_file(SkinsFolder() / "aurora" / "play.bmp", folder / "play.bmp");
  std::ofstream(folder / "plain.ini") << "[Bitmaps]\nPlay=play.bmp\nTimer=blue\n";
  const Picture play = ReadPicture(folder / "play.bmp");
  SeedProfile(session, "BMPFile=2\n");
  auto player = StartPlayer(session, {}, {{"SORVEL_TEST_DROP_FILES", (folder / "plain.ini").string()}});
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] { return ReadProfileKeys(session.Profile())["iniskin"] == (folder / "plain.ini").string(); }));
  Picture shot;
  EXPECT_TRUE(WaitForBackground(session, *player, slime, "ini-no-back", shot)) << "the background changed";
  ASSERT_TRUE(Quit(session, *player));

  // What the user saw comes back: the Slime background with the skin's Play button.
  auto again = StartPlayer(session);
  ASSERT_TRUE(again) << session.PlayerOutput(1);
  EXPECT_TRUE(WaitForBackground(session, *again, slime, "ini-no-back-restart", shot))
      << "the background is lost at the restart";
  EXPECT_EQ(shot.At(again->geometry.x + kPlayX + 5, again->geometry.y + kPlayY + 9), play.At(6, 9));
  EXPECT_EQ(ReadProfileKeys(session.Profile())["iniskin"], (folder / "plain.ini").string());
  ASSERT_TRUE(Quit(session, *again));
}

TEST(Skins, TheSkinChooserFitsAScreen800PixelsHigh) {
  GuiSession session({.audio = false, .width = 1280, .height = 800});
  SORVEL_REQUIRE_SESSION(session);
  auto player = StartPlayer(session);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  WindowQuery chooser;
  chooser.pid = player->pid;
  chooser.name = "^Please select a BMP, or INI file\\.$";
  ASSERT_TRUE(session.Key(player->window, "F5"));
  const auto dialog = session.WaitForWindow(chooser);
  ASSERT_TRUE(dialog) << "F5 does not open the skin selector";
  // The screen's last row shows the desktop below the chooser, not the chooser running on.
  // (The window manager's own geometry reports are not trusted here: xdotool counts the frame in
  // twice.)
  Picture screen;
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const fs::path file = session.Root() / "chooser-800.png";
        if (!session.ScreenshotRoot(file)) return false;
        KeepShot(file);
        screen = ReadPicture(file);
        const Rgb desktop = screen.At(2, 799);
        return !screen.Empty() && screen.At(640, 400) != desktop && screen.At(640, 799) == desktop &&
               screen.At(640, 796) == desktop;
      },
      5s, 200ms))
      << "the chooser runs off the bottom of the screen";
  ASSERT_TRUE(session.Key(*dialog, "Escape"));
  ASSERT_TRUE(session.WaitForNoWindow(chooser));
  ASSERT_TRUE(Quit(session, *player));
}

// The options tree's text reads on its background: the tree is dark, its lines green.
TEST(Skins, TheOptionsTreeShowsGreenTextOnADarkWell) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  auto player = StartPlayer(session);
  ASSERT_TRUE(player) << session.PlayerOutput(0);
  ASSERT_TRUE(session.Key(player->window, "F1"));
  const auto dialog = session.WaitForWindow(WindowQuery::Named("^Configure Sorvel$"));
  ASSERT_TRUE(dialog) << "F1 does not open the options";
  int green = 0, light = 0, total = 0;
  EXPECT_TRUE(GuiSession::WaitUntil(
      [&] {
        const Picture shot = ReadPicture(Shot(session, *dialog, "options-tree"));
        green = light = total = 0;
        // The tree fills the left of the dialog below its top edge.
        for (int y = 20; y < std::min(shot.height, 200); ++y) {
          for (int x = 20; x < std::min(shot.width / 2, 220); ++x) {
            const Rgb p = shot.At(x, y);
            ++total;
            green += p.g > 150 && p.g - p.r > 60 && p.b < 120;
            light += p.r + p.g + p.b > 600;
          }
        }
        return total > 0 && green > 40;
      },
      5s, 200ms));
  EXPECT_GT(green, 40) << "no green text in the tree";
  EXPECT_LT(light * 10, total) << "the tree's background is light: " << light << " of " << total << " pixels";
  ASSERT_TRUE(session.Key(*dialog, "Escape"));
  ASSERT_TRUE(Quit(session, *player));
}

}  // namespace
}  // namespace sorvel::test
