// What sorvel --render makes of real songs: sound all the way through, no long
// silences, the right first note, and the demo song's tag length with its fade.
#include <string>
#include <vector>

#include "render_test_support.h"

namespace {

using namespace render_test;

class RenderSoundTest : public SorvelRunTest {
 protected:
  // A rendered file, checked to be 32 kHz 16-bit stereo of the given length.
  Pcm16 Render(const fs::path& song, std::vector<std::string> options, double seconds) {
    const fs::path wav = out_ / (song.stem().string() + ".wav");
    std::vector<std::string> args = {"--render", song.string(), "-o", wav.string()};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    const auto pcm = ReadPcm16(wav);
    if (!pcm) {
      ADD_FAILURE() << "no 16-bit WAV at " << wav;
      return {};
    }
    EXPECT_EQ(pcm->rate, 32000u);
    EXPECT_EQ(pcm->channels, 2);
    EXPECT_EQ(pcm->Frames(), static_cast<size_t>(seconds * 32000));
    return *pcm;
  }
};

fs::path Fixture(const char* name) {
  const char* dir = std::getenv("SORVEL_FIXTURES_DIR");
  return dir ? fs::path(dir) / "spc" / name : fs::path();
}

TEST_F(RenderSoundTest, RealSongsSoundThroughout) {
  struct Case {
    const char* file;
    double firstNoteLowHz, firstNoteHighHz;  // 0: not checked
  };
  // Twinkle opens on C5 (523 Hz); a semitone either way still passes.
  const std::vector<Case> cases = {{"Twinkle.spc", 494, 554}, {"ItaloTest.spc", 0, 0}};
  int rendered = 0;
  for (const Case& c : cases) {
    const fs::path song = Fixture(c.file);
    if (song.empty() || !fs::exists(song)) continue;
    SCOPED_TRACE(c.file);
    ++rendered;
    const Pcm16 pcm = Render(song, {"--seconds", "30"}, 30);
    if (pcm.samples.empty()) continue;
    const auto rms = RmsPerSecond(pcm);
    ASSERT_EQ(rms.size(), 30u);
    for (size_t s = 0; s < rms.size(); ++s) EXPECT_GT(rms[s], 1000) << "second " << s << " is nearly silent";
    EXPECT_LT(LongestQuiet(pcm, 64), 0.5) << "a long silence";
    if (c.firstNoteLowHz > 0) {
      const size_t onset = Onset(pcm, 500);
      ASSERT_LT(onset, size_t{pcm.rate}) << "the first note starts within a second";
      const double hz = PitchAt(pcm, onset + pcm.rate / 40, 4000, 200, 2000);
      EXPECT_GT(hz, c.firstNoteLowHz);
      EXPECT_LT(hz, c.firstNoteHighHz);
    }
  }
  if (rendered == 0) GTEST_SKIP() << "no SPC fixtures";
}

// The demo song's tag says 42 s and a 5 s fade: 47 s of sound, full until 42 s,
// then stepping down to silence.
TEST_F(RenderSoundTest, DemoSongPlaysItsTagLengthAndFades) {
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  const fs::path demo = build ? fs::path(build) / "resources" / "demo" / "sorvel-demo.spc" : fs::path();
  if (demo.empty() || !fs::exists(demo)) GTEST_SKIP() << "the demo song is not built";
  const Pcm16 pcm = Render(demo, {}, 47);
  if (pcm.samples.empty()) return;
  const auto rms = RmsPerSecond(pcm);
  ASSERT_EQ(rms.size(), 47u);
  for (size_t s = 0; s < 42; ++s) EXPECT_GT(rms[s], 1500) << "second " << s;
  EXPECT_LT(LongestQuiet(pcm, 64), 0.25) << "a gap in the music";
  // Main volume 300 before the fade, 50 in its last fifth.
  EXPECT_LT(rms[46], rms[41] * 0.3) << "the fade";
  EXPECT_LT(rms[44], rms[41]) << "the fade";
  int peak = 0;
  for (int16_t x : pcm.samples) peak = std::max(peak, std::abs(int{x}));
  EXPECT_LT(peak, 32767) << "the demo's levels leave headroom: no clipping";
}

}  // namespace
