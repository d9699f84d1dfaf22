#include <gtest/gtest.h>
#include <pulse/volume.h>

#include "extras/stream_mixer.h"

namespace sorvel {
namespace {

TEST(StreamMixer, SliderPositionsAndStreamVolumesMapBothWays) {
  struct Case {
    int position;
    uint32_t volume;
  };
  const Case cases[] = {
      {0, PA_VOLUME_MUTED}, {100, PA_VOLUME_NORM}, {50, PA_VOLUME_NORM / 2}, {-5, 0}, {250, PA_VOLUME_NORM}};
  for (const Case& c : cases) {
    EXPECT_NEAR(StreamVolumeOfSlider(c.position), c.volume, 1) << "position " << c.position;
  }
  for (int position = 0; position <= 100; ++position) {
    EXPECT_EQ(SliderPositionsOf(StreamVolumeOfSlider(position), 0).volume, position);
    EXPECT_EQ(SliderPositionsOf(PA_VOLUME_NORM, StreamBalanceOfSlider(position)).balance, position);
  }
  // A stream boosted above 100 % shows as a full slider.
  EXPECT_EQ(SliderPositionsOf(PA_VOLUME_NORM * 3 / 2, 0).volume, 100);
  EXPECT_FLOAT_EQ(StreamBalanceOfSlider(0), -1.0f);
  EXPECT_FLOAT_EQ(StreamBalanceOfSlider(50), 0.0f);
  EXPECT_FLOAT_EQ(StreamBalanceOfSlider(100), 1.0f);
}

}  // namespace
}  // namespace sorvel
