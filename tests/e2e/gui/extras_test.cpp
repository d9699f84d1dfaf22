// The desktop extras on a desktop of their own: the About box and its fire, the
// volume slider against the stream's volume, the level bars while a song plays,
// and the media-player interface on the session bus.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <vector>
#include <string>

#include "gui_session.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> WaitForPlayer(const GuiSession& session, pid_t pid) {
  WindowQuery query;
  query.pid = pid;
  query.name = "^Sorvel( - .*)?$";
  const auto window = session.WaitForWindow(query);
  if (!window) return window;
  GuiSession::WaitUntil([&] {
    const auto g = session.Geometry(*window);
    return g && g->width == 299 && g->height == 138;
  }, 5s);
  return window;
}

// The RGB bytes of a rectangle of a screenshot (empty when it cannot be read).
std::vector<uint8_t> RegionBytes(const std::filesystem::path& file, int x, int y, int width, int height) {
  const std::filesystem::path out = file.string() + ".rgb";
  const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                           std::to_string(y);
  if (RunChild({"convert", file.string(), "-crop", crop, "+repage", "-depth", "8", "rgb:" + out.string()}, {}, 20s) !=
      0) {
    return {};
  }
  return FileBytes(out);
}

// The fraction of pixels that differ between the same rectangle of two screenshots; -1 when unreadable.
double DifferentPixels(const std::filesystem::path& a, const std::filesystem::path& b, int x, int y, int width,
                       int height) {
  const std::vector<uint8_t> pa = RegionBytes(a, x, y, width, height), pb = RegionBytes(b, x, y, width, height);
  if (pa.empty() || pa.size() != pb.size()) return -1;
  size_t differ = 0;
  for (size_t i = 0; i + 2 < pa.size(); i += 3) differ += pa[i] != pb[i] || pa[i + 1] != pb[i + 1] || pa[i + 2] != pb[i + 2];
  return static_cast<double>(differ) / (pa.size() / 3);
}

// The number of pixels of a rectangle whose red is above 128 and blue below 64.
int RedPixels(const std::filesystem::path& file, int x, int y, int width, int height) {
  const std::vector<uint8_t> bytes = RegionBytes(file, x, y, width, height);
  int count = 0;
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) count += bytes[i] > 128 && bytes[i + 2] < 64;
  return count;
}

TEST(Extras, AboutBoxOpensWithAFireThatBurns) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const pid_t pid = session.StartPlayer({});
  const auto player = WaitForPlayer(session, pid);
  ASSERT_TRUE(player) << session.PlayerOutput(0);

  ASSERT_TRUE(session.Key(*player, "F4"));
  WindowQuery about;
  about.pid = pid;
  about.name = "^About Sorvel$";
  const auto box = session.WaitForWindow(about);
  ASSERT_TRUE(box) << "F4 shows no About box";
  const auto g = session.Geometry(*box);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 283);
  EXPECT_EQ(g->height, 277);

  // The fire lies in the top left corner: 88 x 34 pixels from (6, 4).
  const std::filesystem::path first = session.Root() / "about-1.png", second = session.Root() / "about-2.png";
  ASSERT_TRUE(GuiSession::WaitUntil([&] {
    // Flames in the upper half of the fire, not only its base line.
    return session.Screenshot(*box, first) && RedPixels(first, 6, 4, 88, 17) > 20;
  }, 10s, 100ms)) << "the fire never rises";
  ASSERT_TRUE(session.Screenshot(*box, second));
  EXPECT_GT(DifferentPixels(first, second, 6, 4, 88, 34), 0.05) << "the fire does not move";

  // Enter is OK: the box goes, the player stays.
  ASSERT_TRUE(session.Key(*box, "Return"));
  EXPECT_TRUE(session.WaitForNoWindow(about));
  EXPECT_TRUE(session.IsRunning(pid));
  ASSERT_TRUE(session.Key(*player, "Escape"));
  EXPECT_EQ(session.WaitForExit(pid), 0) << session.PlayerOutput(0);
}

}  // namespace
}  // namespace sorvel::test
