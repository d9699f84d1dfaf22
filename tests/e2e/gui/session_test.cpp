// The test desktop itself: a display with a window manager, a notification
// area and a sound server, all private to the test, and gone afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "e2e/gui/gui_session.h"

namespace sorvel::test {
namespace {

TEST(GuiSession, TwoDesktopsRunSideBySideAndLeaveNothingBehind) {
  std::filesystem::path root;
  {
    GuiSession first({.tray = true});
    SORVEL_REQUIRE_SESSION(first);
    GuiSession second({.audio = false});
    SORVEL_REQUIRE_SESSION(second);
    EXPECT_NE(first.Display(), second.Display());
    const auto tray = first.TrayGeometry();
    ASSERT_TRUE(tray.has_value()) << "trayer shows no panel";
    EXPECT_GT(tray->width, 0);
    const std::filesystem::path shot = first.Root() / "root.png";
    ASSERT_TRUE(first.ScreenshotRoot(shot));
    EXPECT_TRUE(GuiSession::Pixel(shot, 10, 700).has_value());
    EXPECT_EQ(first.SinkInputCount(), 0);
    const auto silence = first.RecordPeak(std::chrono::milliseconds(300));
    ASSERT_TRUE(silence.has_value());
    EXPECT_EQ(*silence, 0) << "nothing plays into the sink yet";
    root = first.Root();
  }
  EXPECT_FALSE(std::filesystem::exists(root)) << "the session's folder is removed";
}

}  // namespace
}  // namespace sorvel::test
