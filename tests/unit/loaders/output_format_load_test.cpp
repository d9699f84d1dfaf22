// A song loaded before the output format is set (the player and the renderer
// load first and open the output after) sounds exactly as one loaded in that
// format: envelope rates, the mono rule on voice and echo volumes, the echo line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver_song.h"
#include "loader_test_support.h"
#include "songfiles/spc_loader.h"

namespace sorvel::test {
namespace {

// Three voices keyed on by the image itself, so the load starts them: a slow
// ADSR attack panned hard left, a GAIN increase panned right, a held voice
// in the middle; all three feed an echo with uneven volumes.
std::vector<uint8_t> KeyedAtLoadSong() {
  SpcImageBuilder image = DriverSongImage("idle: BRA idle");
  const struct {
    uint8_t left, right, pitchHigh, adsr1, adsr2, gain;
  } voices[] = {
      {0x7F, 0x00, 0x10, 0x84, 0xE0, 0x00},  // attack 640 ms
      {0x00, 0x9C, 0x0C, 0x00, 0x00, 0xC6},  // increase over 1300 ms, right side at -100
      {0x50, 0x30, 0x08, 0x8F, 0x7A, 0x00},  // no attack, sustain level 3, sustain 4700 ms
  };
  for (int v = 0; v < 3; ++v) {
    const uint8_t base = static_cast<uint8_t>(v * 16);
    image.Dsp(base + 0x0, voices[v].left).Dsp(base + 0x1, voices[v].right).Dsp(base + 0x3, voices[v].pitchHigh);
    image.Dsp(base + 0x5, voices[v].adsr1).Dsp(base + 0x6, voices[v].adsr2).Dsp(base + 0x7, voices[v].gain);
  }
  image.Dsp(0x4C, 0x07);                                  // KON
  image.Dsp(0x6C, 0x00);                                  // FLG: echo writes on
  image.Dsp(0x4D, 0x07).Dsp(0x7D, 0x02);                  // EON, EDL 2
  image.Dsp(0x2C, 0x64).Dsp(0x3C, 0x14);                  // EVOL 100 / 20
  image.Dsp(0x0D, 0x40).Dsp(0x0F, 0x60).Dsp(0x1F, 0x20);  // EFB, FIR0, FIR1
  return image.Bytes();
}

struct Format {
  int rate;
  bool stereo;
};

std::string Name(const Format& f) { return std::to_string(f.rate) + (f.stereo ? " Hz stereo" : " Hz mono"); }

using OutputFormatLoadTest = LoaderTest;

TEST_F(OutputFormatLoadTest, SettingTheFormatAfterTheLoadEqualsAFreshLoadInThatFormat) {
  const std::string song = Write("keyed.spc", KeyedAtLoadSong());
  constexpr int kChunks = 80;  // 0.8 s: the attacks are still climbing
  // The default format, and a previous output of the other kind.
  const Format previous[] = {{32000, true}, {8000, false}};
  const int rates[] = {8000, 16000, 23900, 32000, 44100, 48000};
  for (const Format& before : previous) {
    for (const int rate : rates) {
      for (const bool stereo : {true, false}) {
        const Format target{rate, stereo};
        auto fresh = std::make_unique<SoundUnit>();
        SetDspOutputFormat(*fresh, target.rate, target.stereo, true);
        ASSERT_TRUE(LoadSpcFile(*fresh, song));
        const std::vector<int16_t> expected = RenderChunks(*fresh, kChunks);

        auto late = std::make_unique<SoundUnit>();
        SetDspOutputFormat(*late, before.rate, before.stereo, true);
        ASSERT_TRUE(LoadSpcFile(*late, song));
        SetDspOutputFormat(*late, target.rate, target.stereo, true);
        const std::vector<int16_t> got = RenderChunks(*late, kChunks);

        ASSERT_EQ(got.size(), expected.size());
        const size_t first = FirstDifference(got, expected);
        EXPECT_EQ(first, got.size()) << Name(target) << " set after a load in " << Name(before)
                                     << ": first difference at sample " << first;
      }
    }
  }
}

}  // namespace
}  // namespace sorvel::test
