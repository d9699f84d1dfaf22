#include <gtest/gtest.h>

#include <random>

#include "extras/fire_model.h"

namespace sorvel {
namespace {

TEST(FirePalette, GradientAndFixedEntries) {
  const auto palette = FirePalette();
  struct Case {
    int index;
    PaletteEntry colour;
  };
  // clang-format off
  const Case cases[] = {
      {239, {255, 255, 255}}, {175, {255, 255, 0}}, {111, {255, 0, 0}},  {47, {0, 0, 0}},   {16, {0, 0, 0}},
      {112, {255, 3, 0}},     {176, {255, 255, 3}}, {0, {0, 0, 0}},      {255, {255, 255, 255}},
      {10, {238, 238, 238}},  {15, {153, 153, 153}}, {240, {0, 0, 119}}, {245, {0, 0, 34}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(palette[c.index], c.colour) << "entry " << c.index;
}

TEST(FireRandom, LinearCongruentialFromItsSeed) {
  FireRandom random;
  EXPECT_EQ(random.Next(), 27621821u);
  EXPECT_EQ(random.State(), 0x34af37bcu);
  EXPECT_EQ(random.Next(), 22490495u);
  EXPECT_EQ(random.Next(), 14752802u);
}

TEST(FireModel, SetUpIsBlackWithDerivedSizes) {
  CFireModel fire([] { return 0; });
  fire.SetUp(87, 41);
  EXPECT_EQ(fire.Stride(), 88);
  EXPECT_EQ(fire.fireHeight, 30);  // 41 * 0.75, truncated
  EXPECT_EQ(fire.baseWidth, 77);
  for (uint8_t pixel : fire.Pixels()) ASSERT_EQ(pixel, 16);
  for (uint8_t cell : fire.BaseLine()) ASSERT_EQ(cell, 16);
  // The new base line shows only on the next step, so the first frame is still black.
  fire.Step();
  for (uint8_t pixel : fire.Pixels()) ASSERT_EQ(pixel, 16);
}

// With the shared generator always 0, every step starts a hot spot at p = left = 5;
// the base line then shows the spark, the smoothing that works in place to its
// right, and the margin that cools column 5 once the line reaches row 0.
TEST(FireModel, FirstSparkAndInPlaceSmoothing) {
  CFireModel fire([] { return 0; });
  fire.SetUp(40, 24);
  fire.Step();
  const auto& base = fire.BaseLine();
  const int expected[] = {239, 239, 239, 239, 164, 65, 32, 21, 17, 16};  // columns 5..14
  for (int i = 0; i < 10; ++i) EXPECT_EQ(base[5 + i], expected[i]) << "base cell " << 5 + i;
  fire.Step();
  EXPECT_EQ(fire.Pixel(5, 0), 16) << "column 5 lies in the cold margin";
  for (int x = 6; x <= 8; ++x) EXPECT_EQ(fire.Pixel(x, 0), 239) << "column " << x;
  EXPECT_EQ(fire.Pixel(9, 0), 164);
}

TEST(FireModel, MarginsStayColdAndPixelsStayInTheGradient) {
  std::mt19937 engine(1234);
  CFireModel fire([&] { return static_cast<int>(engine() % 32768); });
  fire.decay = 15;
  const int w = 59, h = 21;
  fire.SetUp(w, h);
  bool burned = false;
  for (int step = 0; step < 300; ++step) {
    fire.Step();
    for (int x : {0, 1, 2, 3, 4, 5, w - 5, w - 4, w - 3, w - 2, w - 1}) {
      ASSERT_EQ(fire.Pixel(x, 0), 16) << "margin column " << x << " at step " << step;
    }
    for (uint8_t pixel : fire.Pixels()) {
      ASSERT_GE(pixel, 16);
      ASSERT_LE(pixel, 239);
    }
    // Heat climbs no higher than the fire height: the rows above stay black.
    for (int row = fire.fireHeight + 1; row < h; ++row) {
      for (int x = 0; x < w; ++x) ASSERT_EQ(fire.Pixel(x, row), 16) << "row " << row;
    }
    for (int x = 6; x < w - 5; ++x) burned |= fire.Pixel(x, 1) > 16;
  }
  EXPECT_TRUE(burned) << "no heat ever rose above the base line";
}

TEST(FireModel, TinyPicturesStayInsideTheirPixels) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {3, 2}, {11, 2}, {16, 3}}) {
    CFireModel fire;
    fire.SetUp(w, h);
    for (int step = 0; step < 50; ++step) fire.Step();
    for (uint8_t pixel : fire.Pixels()) ASSERT_GE(pixel, 16) << w << "x" << h;
  }
}

}  // namespace
}  // namespace sorvel
