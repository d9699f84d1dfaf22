/*
 * Pins the steps by which a level up to 32767 becomes lit bars, keyboard lights, colours and a
 * picture, with some readings picked on both sides of a step.
 */
#include <gtest/gtest.h>

#include "extras/level_bars.h"

namespace sorvel {
namespace {

TEST(LevelBars, LitBarsAndLights) {
  struct Case {
    int32_t level;
    int32_t lit;
    KeyboardLights lights;
  };
  // The rows fit level * 20 / 32768 cut to a whole number: 1638 gives 32760 / 32768, so 0, and
  // 1639 gives 32780 / 32768, so 1.
  const Case cases[] = {
      {32767, 19, {true, true, true}},  {1600, 0, {false, false, false}}, {1638, 0, {false, false, false}},
      {1639, 1, {false, false, false}}, {3277, 2, {true, false, false}},  {11469, 7, {true, true, false}},
      {21299, 12, {true, true, false}}, {21300, 13, {true, true, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LitBars(c.level), c.lit) << "level " << c.level;
    EXPECT_EQ(LightsOfLitBars(LitBars(c.level)), c.lights) << "level " << c.level;
  }
}

TEST(LevelBars, ColoursRunFromRedThroughYellowBack) {
  EXPECT_EQ(BarColour(0), (PaletteEntry{255, 0, 0}));
  EXPECT_EQ(BarColour(1), (PaletteEntry{255, 244, 0}));
  EXPECT_EQ(BarColour(10), (PaletteEntry{255, 129, 0}));
  EXPECT_EQ(BarColour(19), (PaletteEntry{255, 14, 0}));
}

TEST(LevelBars, PictureOfAReading) {
  EXPECT_FALSE(PlanLevelPicture(0, 45)) << "a zero reading leaves the display as it is";
  EXPECT_FALSE(PlanLevelPicture(-5, 45));
  // Too quiet for a bar, yet still a picture: an empty one.
  const auto quiet = PlanLevelPicture(1600, 45);
  ASSERT_TRUE(quiet);
  EXPECT_TRUE(quiet->bars.empty());

  const auto loud = PlanLevelPicture(32767, 45);  // slots of 2 pixels, 5 rows left below them
  ASSERT_TRUE(loud);
  ASSERT_EQ(loud->bars.size(), 19u);
  // Bars climb from the bottom two rows at a time: bar 18 has its top at 40 - 18 * 2 = 4.
  EXPECT_EQ(loud->bars[0].top, 40);
  EXPECT_EQ(loud->bars[0].height, 1);
  EXPECT_EQ(loud->bars[18].top, 4);
  EXPECT_EQ(loud->bars[18].colour, BarColour(18));
}

TEST(LevelBars, FloatingPeaks) {
  EXPECT_EQ(LevelOfPeak(0.0), 0);
  EXPECT_EQ(LevelOfPeak(1.0), 32767);
  EXPECT_EQ(LevelOfPeak(3.0), 32767);
  EXPECT_EQ(LevelOfPeak(0.5), 16384);
  EXPECT_EQ(LevelOfPeak(-1.0), 0);
}

}  // namespace
}  // namespace sorvel
