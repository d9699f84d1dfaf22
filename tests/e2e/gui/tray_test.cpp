// The notification-area icon of view style 1, under trayer: the window has no
// taskbar button and the icon shows the program icon; a click on it brings back
// the window hidden with "`", a right click opens the player's menu, a double
// click opens the file dialog; a restarted panel gets the icon again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/gui/gui_session.h"
#include "e2e/gui/player_test_support.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

bool Inside(const WindowGeometry& inner, const WindowGeometry& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

struct TrayIconWindow {
  std::string window;
  WindowGeometry geometry;
};

// The player's window inside the trayer panel (its icon), other than `except`.
std::optional<TrayIconWindow> WaitForTrayIcon(const GuiSession& session, pid_t pid, const std::string& except = "") {
  std::optional<TrayIconWindow> icon;
  GuiSession::WaitUntil([&] {
    const auto panel = session.TrayGeometry();
    if (!panel) return false;
    for (const std::string& window : session.FindWindows(WindowQuery::OfPid(pid))) {
      const auto g = session.Geometry(window);
      if (window != except && g && g->width > 0 && Inside(*g, *panel)) icon = TrayIconWindow{window, *g};
    }
    return icon.has_value();
  });
  return icon;
}

// A window of `pid` taller than `minHeight` that is not the player window (a menu, a dialog).
std::optional<std::string> WaitForOtherWindow(const GuiSession& session, pid_t pid, const std::string& player,
                                              int minHeight) {
  std::optional<std::string> found;
  GuiSession::WaitUntil(
      [&] {
        for (const std::string& window : session.FindWindows(WindowQuery::OfPid(pid))) {
          const auto g = session.Geometry(window);
          if (window != player && g && g->height > minHeight) found = window;
        }
        return found.has_value();
      },
      5s, 100ms);
  return found;
}

// The icon's segment letter "S" is a bright green, RGB(92, 255, 92), across its middle row.
bool ShowsTheRing(const std::filesystem::path& shot, const WindowGeometry& icon) {
  for (int x = icon.x; x < icon.x + icon.width; ++x) {
    const auto pixel = GuiSession::Pixel(shot, x, icon.y + icon.height / 2);
    if (pixel && pixel->g > 180 && pixel->r < 140 && pixel->b < 130) return true;
  }
  return false;
}

TEST(TrayIcon, ViewStyleOneShowsTheIconAndItBringsBackTheWindowOpensTheMenuAndAFile) {
  GuiSession session({.tray = true, .audio = false});
  SORVEL_REQUIRE_SESSION(session);
  SeedProfile(session, "ViewStyle=1\n");

  const pid_t pid = session.StartPlayer({});
  const auto window = session.WaitForWindow(PlayerWindowQuery(pid));
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  session.MoveMouse(0, 0);
  const auto icon = WaitForTrayIcon(session, pid);
  ASSERT_TRUE(icon) << "no icon of the player in the notification area";
  const int iconX = icon->geometry.x + icon->geometry.width / 2;
  const int iconY = icon->geometry.y + icon->geometry.height / 2;

  EXPECT_NE(session.Capture({"xprop", "-id", *window, "_NET_WM_STATE"}).value_or("").find("SKIP_TASKBAR"),
            std::string::npos)
      << "with the tray icon the window has no taskbar button";
  const std::filesystem::path shot = session.Root() / "tray.png";
  ASSERT_TRUE(session.ScreenshotRoot(shot));
  KeepShot(shot);
  EXPECT_TRUE(ShowsTheRing(shot, icon->geometry)) << "the icon does not show the program icon";

  // Hidden with "`", back with a click on the icon.
  ASSERT_TRUE(session.Key(*window, "grave"));
  ASSERT_TRUE(session.WaitForNoWindow(PlayerWindowQuery(pid), 5s)) << "\"`\" does not hide the window";
  EXPECT_TRUE(WaitForTrayIcon(session, pid)) << "hiding the window took the icon away";
  ASSERT_TRUE(session.ClickAt(iconX, iconY));
  EXPECT_TRUE(session.WaitForWindow(PlayerWindowQuery(pid), 5s))
      << "a click on the icon does not bring the window back";

  // A right click: the player's menu (its first item in bold, see tray-menu.png).
  std::this_thread::sleep_for(600ms);  // not a double click with the click before
  ASSERT_TRUE(session.ClickAt(iconX, iconY, 3));
  const auto menu = WaitForOtherWindow(session, pid, *window, 150);
  EXPECT_TRUE(menu) << "a right click on the icon shows no menu";
  if (session.ScreenshotRoot(session.Root() / "tray-menu.png")) KeepShot(session.Root() / "tray-menu.png");
  session.Capture({"xdotool", "key", "Escape"});
  if (menu) {
    EXPECT_TRUE(GuiSession::WaitUntil(
        [&] {
          const auto open = session.FindWindows(WindowQuery::OfPid(pid));
          return std::find(open.begin(), open.end(), *menu) == open.end();
        },
        5s))
        << "Escape does not close the menu";
  }

  // A double click: the open-file dialog.
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(session.ClickAt(iconX, iconY, 1, 2));
  const auto dialog = session.WaitForWindow(WindowQuery::Named("^Please select an SPC file\\.$"), 5s);
  EXPECT_TRUE(dialog) << "a double click on the icon does not open the file dialog";
  if (dialog) {
    session.Key(*dialog, "Escape");
    EXPECT_TRUE(session.WaitForNoWindow(WindowQuery::Named("^Please select an SPC file\\.$"), 5s));
  }
  EXPECT_TRUE(session.IsRunning(pid));

  // The panel restarts: the icon comes back in the new one, as a new window embedded there.
  ASSERT_TRUE(session.RestartTray()) << session.Problem();
  EXPECT_TRUE(WaitForTrayIcon(session, pid, icon->window))
      << "the icon does not return to a restarted notification area";
}

TEST(TrayIcon, WithoutANotificationAreaTheWindowKeepsItsTaskbarButton) {
  // View style 1 asks for the tray alone; with no notification area the taskbar button is the
  // way back to a window put away, so it stays.
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  SeedProfile(session, "ViewStyle=1\n");
  const pid_t pid = session.StartPlayer({});
  const auto window = session.WaitForWindow(PlayerWindowQuery(pid));
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  std::this_thread::sleep_for(500ms);  // the view style is applied with the window
  EXPECT_EQ(session.Capture({"xprop", "-id", *window, "_NET_WM_STATE"}).value_or("").find("SKIP_TASKBAR"),
            std::string::npos)
      << "the window lost its taskbar button although there is no tray to come back through";
  ASSERT_TRUE(session.Key(*window, "Escape"));
  EXPECT_EQ(session.WaitForExit(pid), 0);
}

}  // namespace
}  // namespace sorvel::test
