/*
 * Checks how long a song is rendered, when it fades and how its bytes reach the caller. A small
 * SPC image is written to a scratch folder, and then either its tag is read into a length and fade
 * or it is loaded into a sound unit. PlanRender turns the format, any given seconds and the tag's
 * timing into a number of chunks and a fade start, and RenderSong carries that plan out. It hands
 * bytes to a sink and shows the unit to a progress callback; false from either one ends the
 * render. With the default format a chunk is 10 ms, so 100 chunks make a second.
 */
#include "cli/renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "songfiles/song_file.h"
#include "songfiles/spc_loader.h"
#include "tools/spc_image_builder.h"
#include "support/scratch_folder_test.h"

namespace sorvel::cli {
namespace {

namespace fs = std::filesystem;
using test::SpcImageBuilder;

// The timing of the file at path, read as the command line reads it (a file that cannot be read
// has no tag).
SongTiming TimingOfFile(SettingsStore& user, const std::string& path) {
  const SongFileRead read = ReadSongFile(path);
  return ReadSongTiming(user, read.song ? *read.song : SongFileFromBytes(path, {}));
}

class RendererTest : public test::ScratchFolderTest {
 protected:
  // Calls that keep the default name share one path, so a later image takes the place of an
  // earlier one; read or load the file before writing the next. EXPECT_TRUE is used because the
  // ASSERT macros cannot return from a function that has a result.
  std::string Write(const SpcImageBuilder& image, const std::string& name = "song.spc") {
    const fs::path path = folder_ / name;
    EXPECT_TRUE(image.WriteTo(path));
    return path.string();
  }

  std::unique_ptr<SoundUnit> Loaded(const SpcImageBuilder& image) {
    auto unit = std::make_unique<SoundUnit>();
    EXPECT_TRUE(LoadSpcFile(*unit, Write(image)));
    return unit;
  }
};

// The render's length is the player's: the same tag gives --render, --play,
// --info and the player window the same seconds.
TEST_F(RendererTest, TagTimingIsThePlayersLengthAndTheTagsFade) {
  struct Case {
    const char* name;
    const char* timerFormat;      // the user's "TimerFormat"
    std::vector<uint8_t> length;  // bytes at $A9 (3)
    std::vector<uint8_t> fade;    // bytes at $AC (4)
    std::optional<TagTiming> expected;
  };
  // The bytes come without a closing zero, so "120" fills the three-byte length field completely
  // and the reader has to stop at the field's width.
  auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // The same bytes mean different things under the two formats: B4 00 is 180 seconds as a
  // low-byte-first number (0xB4 = 180), but as text it has no leading digit and gives 1 second. A
  // single "0" means no length, while "00" also gives 1 second.
  const std::vector<Case> cases = {
      {"plain", "0", text("120"), text("1500"), TagTiming{120, 1500}},
      {"short texts end at zero", "0", {'9', 0, '9'}, {'2', '5', 0, '7'}, TagTiming{9, 25}},
      {"full widths", "0", text("999"), text("9999"), TagTiming{999, 9999}},
      {"no fade", "0", text("30"), {}, TagTiming{30, 0}},
      {"digits then junk", "0", text("45s"), text("2x00"), TagTiming{45, 2}},
      {"zero means no length", "0", text("0"), text("1000"), std::nullopt},
      {"empty length", "0", {}, text("1000"), std::nullopt},
      {"zeros end after the first second", "0", text("00"), text("1000"), TagTiming{1, 1000}},
      {"garbage ends after the first second", "0", text("abc"), text("1000"), TagTiming{1, 1000}},
      {"binary form read as text is garbage", "0", {0xB4, 0x00}, {}, TagTiming{1, 0}},
      {"binary form chosen", "1", {0xB4, 0x00}, text("500"), TagTiming{180, 500}},
      {"binary zero means no length", "1", {0x00, 0x00}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsStore user;
    user.WriteProfileString(kSettingsSection, "TimerFormat", c.timerFormat);
    SpcImageBuilder image;
    image.TagBytes(0xA9, c.length).TagBytes(0xAC, c.fade);
    const auto timing = TagTimingOf(TimingOfFile(user, Write(image)));
    // Stops here unless both sides have a value or both lack one, so c.expected can be
    // dereferenced below once timing is known to be set.
    ASSERT_EQ(timing.has_value(), c.expected.has_value());
    if (timing) {
      EXPECT_EQ(timing->length_seconds, c.expected->length_seconds);
      EXPECT_EQ(timing->fade_ms, c.expected->fade_ms);
    }
    EXPECT_EQ(user.GetProfileString(kSettingsSection, "spclength", "(absent)"), "(absent)")
        << "the user's profile is only read";
  }
  SettingsStore user;
  EXPECT_FALSE(TagTimingOf(TimingOfFile(user, (folder_ / "missing.spc").string())).has_value());
  // 0xAC bytes cover offsets 0 to 0xAB. The length field at 0xA9 to 0xAB is therefore the last
  // thing in the file and reads "555", and the fade field would begin just past the end.
  ASSERT_TRUE(test::WriteFileBytes(folder_ / "short.spc", std::vector<uint8_t>(0xAC, '5')));
  const auto cut = TagTimingOf(TimingOfFile(user, (folder_ / "short.spc").string()));
  ASSERT_TRUE(cut.has_value()) << "the length field is whole";
  EXPECT_EQ(cut->length_seconds, 555u);
  EXPECT_EQ(cut->fade_ms, 0u) << "the file ends before the fade field";
}

TEST(PlanRender, LengthAndFadeByWhatIsGiven) {
  struct Case {
    const char* name;
    std::optional<uint32_t> seconds;
    std::optional<TagTiming> tag;
    uint64_t totalChunks;
    bool fade;
    uint64_t fadeStart;
    uint32_t fadeMs;
  };
  // Lengths count 100 chunks a second, and a fade is rounded up to whole chunks: 10 s with 1234 ms
  // is 1000 + 124 = 1124. The fade itself keeps its exact 1234 ms, since its steps are worked out
  // from the milliseconds.
  const std::vector<Case> cases = {
      {"nothing: three minutes", std::nullopt, std::nullopt, 18000, false, 0, 0},
      {"seconds win over the tag", 30, TagTiming{120, 1500}, 3000, false, 0, 0},
      {"tag length plus fade", std::nullopt, TagTiming{120, 1500}, 12150, true, 12000, 1500},
      {"fade not a whole chunk", std::nullopt, TagTiming{10, 1234}, 1124, true, 1000, 1234},
      {"tag without fade", std::nullopt, TagTiming{5, 0}, 500, true, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderPlan plan = PlanRender(SoundFormat{}, 640, c.seconds, c.tag);
    EXPECT_EQ(plan.total_chunks, c.totalChunks);
    EXPECT_EQ(plan.fade, c.fade);
    // Rows without a fade carry zeros only as fillers, so the start and the time are compared just
    // for plans that fade.
    if (c.fade) {
      EXPECT_EQ(plan.fade_start_chunk, c.fadeStart);
      EXPECT_EQ(plan.fade_ms, c.fadeMs);
    }
  }
}

TEST_F(RendererTest, WritesExactlyTheFormatsBytesInQuarterSeconds) {
  // One unit goes through every format without being loaded again, so each render has to set the
  // unit's rate, channels and sample width itself; settings left from the previous round would
  // fail the checks at the end of the loop.
  auto unit = Loaded(SpcImageBuilder());
  for (uint32_t rate : kOfferedSampleRates) {
    for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
      for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz " + std::to_string(bits) + " bit " + std::to_string(channels) + " ch");
        const SoundFormat format = MakeSoundFormat(rate, bits, channels);
        const RenderPlan plan = PlanRender(format, 64, 1, std::nullopt);
        std::vector<size_t> pieces;
        uint64_t total = 0;
        const auto result = RenderSong(*unit, plan, [&](std::span<const uint8_t> bytes) {
          pieces.push_back(bytes.size());
          total += bytes.size();
          return true;
        });
        EXPECT_EQ(result, RenderResult::kDone);
        EXPECT_EQ(total, format.bytes_per_second) << "one second of sound";
        EXPECT_EQ(pieces, std::vector<size_t>(4, format.bytes_per_second / 4));
        EXPECT_EQ(unit->dsp.output_rate, static_cast<int32_t>(rate));
        EXPECT_EQ(unit->dsp.stereo, channels == 2);
        EXPECT_EQ(unit->dsp.sixteen_bit, bits == 16);
      }
    }
  }
}

TEST_F(RendererTest, LastPieceHoldsTheRemainder) {
  auto unit = Loaded(SpcImageBuilder());
  // The 130 ms fade makes the uneven tail: 100 + 13 = 113 chunks, while a full piece holds 25.
  const RenderPlan plan = PlanRender(SoundFormat{}, 64, std::nullopt, TagTiming{1, 130});
  std::vector<size_t> pieces;
  RenderSong(*unit, plan, [&](std::span<const uint8_t> bytes) {
    pieces.push_back(bytes.size());
    return true;
  });
  // 1.13 s: four quarter seconds, then 13 chunks of 1280 bytes.
  EXPECT_EQ(pieces, (std::vector<size_t>{32000, 32000, 32000, 32000, 13 * 1280}));
}

// The player's fade, seen from the mixer: which main and echo volumes each
// chunk is mixed with.
TEST_F(RendererTest, FadeStepsTakeEffectAtTheirChunks) {
  struct Case {
    const char* name;
    uint32_t lengthSeconds;
    uint32_t fadeMs;
    // chunk index where each of 250, 200, 150, 100, 50, 0 begins
    std::vector<uint64_t> stepChunks;
  };
  // Steps lie a fifth of the fade apart, the first at the fade's start. For 1234 ms they fall at
  // 0, 246, 492, 738, 984 and 1230 ms, rounded up to chunks 0, 25, 50, 74, 99 and 123 after chunk
  // 100. In the other two rows the last step equals the total number of chunks (300 and 100), so
  // no chunk is mixed at volume 0.
  const std::vector<Case> cases = {
      {"1000 ms: a fifth is 20 chunks", 2, 1000, {200, 220, 240, 260, 280, 300}},
      {"1234 ms: fifths of 246 ms start at the next chunk", 1, 1234, {100, 125, 150, 174, 199, 223}},
      {"no fade time: silent at once", 1, 0, {100, 100, 100, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpcImageBuilder image;
    image.Dsp(0x2C, 0x40).Dsp(0x3C, 0x40);  // echo volume, to see it drop to 0
    auto unit = Loaded(image);
    // 64 is the 0x40 written to the image above; setting it in the unit as well makes sure both
    // echo volumes are non-zero when the render begins.
    unit->dsp.echo_volume_left = 64;
    unit->dsp.echo_volume_right = 64;
    const RenderPlan plan = PlanRender(SoundFormat{}, 8, std::nullopt, TagTiming{c.lengthSeconds, c.fadeMs});
    std::vector<int16_t> mainLeft, mainRight, echoLeft;
    RenderSong(
        *unit, plan, [](std::span<const uint8_t>) { return true; },
        [&](const SoundUnit& u, uint64_t) {
          mainLeft.push_back(u.dsp.main_volume_left);
          mainRight.push_back(u.dsp.main_volume_right);
          echoLeft.push_back(u.dsp.echo_volume_left);
          return true;
        });
    // One record for each chunk is what lets the vectors be indexed by chunk number below.
    ASSERT_EQ(mainLeft.size(), plan.total_chunks);
    // A song starts at main volume 300; the fade steps it down by 50.
    const int16_t fadeVolumes[] = {250, 200, 150, 100, 50, 0};
    std::vector<int16_t> expected(plan.total_chunks, 300);
    // Each step fills everything from its chunk to the end, and the next step overwrites the tail,
    // so the order of the steps matters. A step at or past the end fills nothing: with no fade
    // time all 100 chunks are expected at 300.
    for (size_t step = 0; step < c.stepChunks.size(); ++step)
      for (uint64_t chunk = c.stepChunks[step]; chunk < expected.size(); ++chunk) expected[chunk] = fadeVolumes[step];
    EXPECT_EQ(mainLeft, expected);
    EXPECT_EQ(mainRight, expected);
    const uint64_t fadeStart = c.stepChunks[0];
    for (uint64_t chunk = fadeStart; chunk < echoLeft.size(); ++chunk) {
      EXPECT_EQ(echoLeft[chunk], 0) << "chunk " << chunk;
    }
  }
}

TEST_F(RendererTest, GivenSecondsNeverFade) {
  auto unit = Loaded(SpcImageBuilder());
  // The tag's length of 1 s ends inside the 2 s asked for, so a fade taken from the tag by mistake
  // would show from chunk 100 on.
  const RenderPlan plan = PlanRender(SoundFormat{}, 8, 2, TagTiming{1, 500});
  bool allFull = true;
  RenderSong(
      *unit, plan, [](std::span<const uint8_t>) { return true; },
      [&](const SoundUnit& u, uint64_t) {
        // The flag can only go from true to false, so a single quieter chunk anywhere in the
        // render is remembered until the check.
        allFull = allFull && u.dsp.main_volume_left == 300;
        return true;
      });
  EXPECT_TRUE(allFull);
}

TEST_F(RendererTest, SinkFailureAndCancelStopTheRender) {
  auto unit = Loaded(SpcImageBuilder());
  const RenderPlan plan = PlanRender(SoundFormat{}, 8, 2, std::nullopt);
  int pieces = 0;
  // Two seconds would make eight quarter-second pieces, so a count of 1 shows that the refusal of
  // the first piece ended the render.
  EXPECT_EQ(RenderSong(*unit, plan,
                       [&](std::span<const uint8_t>) {
                         ++pieces;
                         return false;
                       }),
            RenderResult::kSinkFailed);
  EXPECT_EQ(pieces, 1) << "nothing is rendered after the sink refuses";

  uint64_t lastChunk = 0;
  EXPECT_EQ(RenderSong(
                *unit, plan, [](std::span<const uint8_t>) { return true; },
                [&](const SoundUnit&, uint64_t done) {
                  lastChunk = done;
                  // False is first returned when the count reaches 7. Another call after that
                  // would store a higher number in lastChunk, so finding 7 there proves that the
                  // render stopped at once.
                  return done < 7;
                }),
            RenderResult::kCancelled);
  EXPECT_EQ(lastChunk, 7u);
}

}  // namespace
}  // namespace sorvel::cli
