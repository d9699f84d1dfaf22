// The skin chooser's preview rules and the scrolling title's worker, without a window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ui/bmp_dialog.h"
#include "ui/scrolling_title.h"

namespace sorvel::ui {
namespace {

TEST(SkinChooser, APictureIsFittedByItsOwnProportions) {
  struct Case {
    wxRect area;
    int w, h;
    wxRect fitted;
  };
  const Case cases[] = {
      // Wider than tall: the full width, centred vertically.
      {{0, 0, 268, 125}, 300, 140, {0, 0, 268, 125}},
      {{10, 20, 200, 100}, 400, 100, {10, 45, 200, 50}},
      // Taller than wide: the full height, centred horizontally.
      {{0, 0, 268, 125}, 100, 200, {103, 0, 62, 125}},
      // Square pictures are fitted by height.
      {{0, 0, 268, 125}, 48, 48, {71, 0, 125, 125}},
      // A picture less wide than the area's proportions comes out taller and is cut by the area.
      {{0, 0, 200, 100}, 150, 100, {0, -16, 200, 133}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPreview(c.area, c.w, c.h), c.fitted) << c.w << "x" << c.h;
  }
}

TEST(SkinChooser, TheInfoLinesNameSizeDepthAndKilobytes) {
  struct Case {
    int bits;
    uint64_t bytes;
    const char* colors;
    const char* size;
  };
  // clang-format off
  const Case cases[] = {
      {1, 1023, "Colors: 2 (monocromatic)", "Size: 0 Kb"}, {4, 1024, "Colors: 16", "Size: 1 Kb"},
      {8, 43062, "Colors: 256", "Size: 42 Kb"},            {16, 2047, "Colors: 65,536", "Size: 1 Kb"},
      {24, 126054, "Colors: 16 million", "Size: 123 Kb"},  {32, 168054, "", "Size: 164 Kb"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const PreviewLines lines = PreviewLinesOf(300, 140, c.bits, c.bytes);
    EXPECT_EQ(lines.width, "Width: 300 pixels");
    EXPECT_EQ(lines.height, "Height: 140 pixels");
    EXPECT_EQ(lines.colors, c.colors) << c.bits;
    EXPECT_EQ(lines.size, c.size) << c.bytes;
  }
}

TEST(SkinChooser, TheFileTypeListIsTheFourSkinEntries) {
  EXPECT_STREQ(kSkinChooserFilter,
               "BMP & INI skins (*.dib, *.bmp, *.ini)|*.dib;*.ini;*.bmp|BMP skins (*.bmp,*.dib)|*.bmp;*.dib|"
               "Sorvel INI's (*.ini)|*.ini|All Files (*.*)|*.*");
}

// Counts its ticks and lets the test wait for a number of them.
class CountingThread : public CIntervalThread {
 public:
  ~CountingThread() override { Stop(); }
  int Ticks() const { return ticks_; }
  bool WaitForTicks(int n) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return ticks_ >= n; });
  }

 protected:
  void OnTick() override {
    std::lock_guard<std::mutex> hold(lock_);
    ++ticks_;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::atomic<int> ticks_{0};
};

TEST(IntervalThread, TicksUntilStoppedAndStartsAgain) {
  CountingThread thread;
  EXPECT_FALSE(thread.Running());
  thread.SetInterval(1);
  thread.Start();
  thread.Start();  // a second start while running changes nothing
  EXPECT_TRUE(thread.Running());
  ASSERT_TRUE(thread.WaitForTicks(3));
  thread.Stop();
  const int stopped = thread.Ticks();
  EXPECT_FALSE(thread.Running());
  EXPECT_EQ(thread.Ticks(), stopped) << "a tick came after Stop returned";
  thread.Start();
  ASSERT_TRUE(thread.WaitForTicks(stopped + 2));
}

TEST(IntervalThread, StopWakesAWorkerInTheMiddleOfALongInterval) {
  CountingThread thread;
  // An hour: if Stop waited for the interval to end, this test would never finish.
  thread.SetInterval(3600 * 1000);
  thread.Start();
  thread.Stop();
  EXPECT_EQ(thread.Ticks(), 0);
}

}  // namespace
}  // namespace sorvel::ui
