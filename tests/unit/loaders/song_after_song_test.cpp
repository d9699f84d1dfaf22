// A song sounds the same whatever played before it in the same unit: nothing
// of the previous song's echo reaches the next.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver_song.h"
#include "loader_test_support.h"
#include "songfiles/spc_loader.h"

namespace sorvel::test {
namespace {

// Voice 0 keyed on by the image, held at full height, fed into an echo with
// the given delay, feedback and filter taps (FIR0..FIR7).
std::vector<uint8_t> EchoSong(uint8_t volume, uint8_t delay, uint8_t feedback, const uint8_t (&taps)[8]) {
  SpcImageBuilder image = DriverSongImage("idle: BRA idle");
  image.Dsp(0x00, volume).Dsp(0x01, volume).Dsp(0x03, 0x10).Dsp(0x05, 0x8F).Dsp(0x06, 0xE0);
  image.Dsp(0x4C, 0x01).Dsp(0x6C, 0x00).Dsp(0x4D, 0x01).Dsp(0x7D, delay).Dsp(0x0D, feedback);
  image.Dsp(0x2C, 0x7F).Dsp(0x3C, 0x7F);
  for (int k = 0; k < 8; ++k) image.Dsp(static_cast<uint8_t>(k * 16 + 0x0F), taps[k]);
  return image.Bytes();
}

using SongAfterSongTest = LoaderTest;

TEST_F(SongAfterSongTest, ASongAfterAnEchoingSongSoundsAsFromAFreshUnit) {
  // The first song leaves a loud, circulating echo; the second filters its
  // echo over all eight taps, so any history left behind would be heard.
  const uint8_t loudTaps[8] = {0x7F, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t spreadTaps[8] = {0x40, 0x30, 0x20, 0x10, 0xF0, 0xE0, 0x10, 0x08};
  const std::string first = Write("first.spc", EchoSong(0x7F, 0x01, 0x70, loudTaps));
  const std::string second = Write("second.spc", EchoSong(0x10, 0x03, 0x20, spreadTaps));
  constexpr int kChunks = 100;

  auto fresh = std::make_unique<SoundUnit>();
  ASSERT_TRUE(LoadSpcFile(*fresh, second));
  const std::vector<int16_t> expected = RenderChunks(*fresh, kChunks);

  for (const bool stereo : {true, false}) {
    auto unit = std::make_unique<SoundUnit>();
    SetDspOutputFormat(*unit, 32000, stereo, true);
    ASSERT_TRUE(LoadSpcFile(*unit, first));
    ASSERT_GT(Peak(RenderChunks(*unit, 150)), 10000) << "the first song echoes loudly";
    SetDspOutputFormat(*unit, 32000, true, true);
    ASSERT_TRUE(LoadSpcFile(*unit, second));
    const std::vector<int16_t> got = RenderChunks(*unit, kChunks);
    ASSERT_EQ(got.size(), expected.size());
    const size_t first = FirstDifference(got, expected);
    EXPECT_EQ(first, got.size()) << "after a " << (stereo ? "stereo" : "mono") << " song: first difference at sample "
                                 << first;
  }
}

}  // namespace
}  // namespace sorvel::test
