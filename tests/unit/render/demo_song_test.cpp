// The generated demo song, run in the built-in core: it must keep every voice
// busy, use the DSP's envelope modes, noise, pitch modulation and echo, keep
// its tempo and loop seamlessly, and carry its tag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "emulation/dsp.h"
#include "emulation/sound_unit.h"
#include "songfiles/id666_tag.h"
#include "songfiles/spc_loader.h"

namespace sorvel {
namespace {

namespace fs = std::filesystem;

constexpr int kChunkFrames = 320;  // 1/100 s at 32 kHz
constexpr int kLoopChunks = 4200;  // 42 s
constexpr int kBarChunks = 150;    // 1.5 s: a bar of 3/4 at 120 crotchets a minute
constexpr int kKickVoice = 7;
constexpr int kPadVoice = 3;

fs::path DemoSong() {
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  return build ? fs::path(build) / "resources" / "demo" / "sorvel-demo.spc" : fs::path();
}

struct Observed {
  uint8_t voicesSounding = 0;
  std::set<int32_t> modes;
  bool noiseSounding = false;
  bool modulatedSounding = false;
  bool echoOn = false;
  bool padStopped = false;  // the pad never fades by itself: only a key-off ends it
  std::vector<int> kickOnsets;
};

Observed Watch(SoundUnit& unit, int chunks) {
  Observed seen;
  std::vector<int16_t> buffer(2 * kChunkFrames);
  bool kickWas = false;
  bool padStarted = false;
  for (int chunk = 0; chunk < chunks; ++chunk) {
    RunChunk(unit, buffer.data(), 2 * kChunkFrames, 640);
    const DspState& dsp = unit.dsp;
    for (int v = 0; v < 8; ++v) {
      const VoiceState& voice = dsp.voices[v];
      if (voice.phase == kPhaseSilent) continue;
      seen.voicesSounding |= static_cast<uint8_t>(1 << v);
      seen.modes.insert(voice.envelope_mode);
      seen.noiseSounding = seen.noiseSounding || voice.kind == kKindNoise;
      seen.modulatedSounding = seen.modulatedSounding || (v > 0 && ((dsp.pitch_mod_mask >> v) & 1));
    }
    seen.echoOn = seen.echoOn || dsp.echo_active_mask != 0;
    const bool pad = dsp.voices[kPadVoice].phase != kPhaseSilent;
    padStarted = padStarted || pad;
    seen.padStopped = seen.padStopped || (padStarted && !pad);
    const bool kick = dsp.voices[kKickVoice].phase != kPhaseSilent;
    if (kick && !kickWas) seen.kickOnsets.push_back(chunk);
    kickWas = kick;
  }
  return seen;
}

class DemoSongTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = DemoSong();
    if (path_.empty() || !fs::exists(path_)) GTEST_SKIP() << "the demo song is not built";
    unit_ = std::make_unique<SoundUnit>();
    ASSERT_TRUE(LoadSpcFile(*unit_, path_.string()));
    SetDspOutputFormat(*unit_, 32000, true, true);
  }
  fs::path path_;
  std::unique_ptr<SoundUnit> unit_;
};

TEST_F(DemoSongTest, UsesEveryVoiceAndTheDspFeatures) {
  const Observed seen = Watch(*unit_, kLoopChunks);
  EXPECT_EQ(seen.voicesSounding, 0xFF) << "voices that sounded: " << int{seen.voicesSounding};
  EXPECT_TRUE(seen.modes.count(kEnvelopeAdsr)) << "ADSR";
  EXPECT_TRUE(seen.modes.count(kEnvelopeDirectGain)) << "GAIN direct";
  EXPECT_TRUE(seen.modes.count(kEnvelopeDecrease)) << "GAIN decrease";
  EXPECT_TRUE(seen.noiseSounding) << "noise";
  EXPECT_TRUE(seen.modulatedSounding) << "pitch modulation";
  EXPECT_TRUE(seen.echoOn) << "echo";
  EXPECT_TRUE(seen.padStopped) << "key-off";
  int taps = 0;
  for (int32_t tap : unit_->dsp.fir_taps) taps += tap != 0;
  EXPECT_GE(taps, 3) << "the echo filter is more than a single tap";
}

// The kick falls on every bar's first beat, 1.5 s apart, through the loop
// point and into the second time round.
TEST_F(DemoSongTest, KeepsItsTempoAcrossTheLoop) {
  const Observed seen = Watch(*unit_, kLoopChunks + 4 * kBarChunks);
  ASSERT_GE(seen.kickOnsets.size(), 2u);
  EXPECT_LE(seen.kickOnsets.front(), 3) << "the song starts at once";
  for (size_t i = 1; i < seen.kickOnsets.size(); ++i) {
    const int gap = seen.kickOnsets[i] - seen.kickOnsets[i - 1];
    EXPECT_NEAR(gap, kBarChunks, 1) << "between bars " << i - 1 << " and " << i;
  }
  EXPECT_EQ(seen.kickOnsets.size(), static_cast<size_t>(kLoopChunks / kBarChunks + 4));
}

TEST_F(DemoSongTest, CarriesItsTag) {
  const SongTag tag = ReadSongTag(path_.string());
  EXPECT_EQ(tag.songTitle, "Lantern Waltz");
  EXPECT_EQ(tag.gameTitle, "Sorvel");
  EXPECT_EQ(tag.artist, "Sorvel developers");
  EXPECT_EQ(tag.lengthText, "42");
  EXPECT_EQ(tag.fadeText, "5000");
}

}  // namespace
}  // namespace sorvel
