/*
 * Checks the arithmetic behind the sliders and the level meter without building a StreamMixer. One
 * test maps slider positions to stream volumes and balances and back; the other fills a bounded
 * queue of peaks and drains it.
 */
#include <gtest/gtest.h>
#include <pulse/volume.h>

#include <optional>
#include <vector>

#include "extras/stream_mixer.h"

namespace sorvel {
namespace {

TEST(StreamMixer, SliderPositionsAndStreamVolumesMapBothWays) {
  struct Case {
    int position;
    uint32_t volume;
  };
  // Positions outside 0 to 100 are clamped: -5 gives silence and 250 the full volume.
  const Case cases[] = {
      {0, PA_VOLUME_MUTED}, {100, PA_VOLUME_NORM}, {50, PA_VOLUME_NORM / 2}, {-5, 0}, {250, PA_VOLUME_NORM}};
  for (const Case& c : cases) {
    EXPECT_NEAR(StreamVolumeOfSlider(c.position), c.volume, 1) << "position " << c.position;
  }
  // Every position must survive the round trip, or a slider would jump after being set.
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

TEST(PeakQueue, HandsOutValuesOldestFirstAndFoldsWhatAReaderLeftBehind) {
  struct Case {
    const char* what;
    size_t kept;
    std::vector<float> kept_values;
    std::vector<float> taken;
  };
  // In the third case, with two places, 0.2 arrives and folds 0.1 and 1.0 into 1.0; then 0.3 folds
  // 0.2 into that 1.0, and 0.4 folds 0.3, leaving 1.0 and 0.4.
  const Case cases[] = {
      {"a fragment's two values, one per reading", 4, {0.25f, 0.5f}, {0.25f, 0.5f}},
      {"past the limit the oldest two become their maximum",
       4,
       {0.9f, 0.1f, 0.2f, 0.3f, 0.4f},
       {0.9f, 0.2f, 0.3f, 0.4f}},
      {"a loud moment survives a long pause of the reader", 2, {0.1f, 1.0f, 0.2f, 0.3f, 0.4f}, {1.0f, 0.4f}},
      {"a queue of one keeps the highest", 1, {0.3f, 0.8f, 0.5f}, {0.8f}},
  };
  for (const Case& c : cases) {
    PeakQueue queue(c.kept);
    for (float value : c.kept_values) queue.Keep(value);
    std::vector<float> taken;
    while (const std::optional<float> value = queue.Take()) taken.push_back(*value);
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_FALSE(queue.Take().has_value()) << c.what << ": nothing is left to take";
  }
}

}  // namespace
}  // namespace sorvel
