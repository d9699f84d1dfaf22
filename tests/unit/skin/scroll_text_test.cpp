/*
 * Checks the scrolling title text: where each tick starts, when the start wraps to zero, and how
 * the string is built from title, label and length. The first tests drive a bare ticker, whose
 * position survives a change of text while it is still in range. The last two go through the title
 * holder, which rebuilds the text for a new title and is ticked from a second thread.
 */
#include "skin/scroll_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvel {
namespace {

const std::u32string kSeparator = U"\u00A0 \u00A0 \u00A0 \u00A0 \u00A0             ";
const std::u32string kTrailer = U"\u00A0      \u00A0 \u00A0 \u00A0 \u00A0 ";

// Each x is one byte, so 200 minus the output size is the start position. The limit is half the
// length less one: 200 / 2 - 1 = 99, so tick 99 is back at 0 and tick 249 starts at 51.
TEST(ScrollText, TwoHundredCharactersCycleThroughNinetyNinePositions) {
  ScrollTicker ticker;
  ticker.SetText(std::u32string(200, U'x'));
  std::vector<uint32_t> shownFrom;
  for (int tick = 0; tick < 250; ++tick) {
    const size_t shown = ticker.Tick().size();
    shownFrom.push_back(static_cast<uint32_t>(200 - shown));
  }
  for (int tick = 0; tick < 250; ++tick)
    EXPECT_EQ(shownFrom[static_cast<size_t>(tick)], static_cast<uint32_t>(tick % 99)) << tick;
}

TEST(ScrollText, StartsWithNoFileLoaded) {
  ScrollTicker ticker;
  EXPECT_EQ(ticker.Tick(), "No File Loaded");
  EXPECT_EQ(ticker.Tick(), "o File Loaded");
  for (int i = 0; i < 4; ++i) ticker.Tick();
  EXPECT_EQ(ticker.Tick(), "No File Loaded") << "14 characters: limit 6, back to the start";
}

TEST(ScrollText, ReplacedTextKeepsThePositionUntilItIsOutOfRange) {
  ScrollTicker ticker;
  ticker.SetText(std::u32string(200, U'x'));
  for (int i = 0; i < 50; ++i) ticker.Tick();
  ticker.SetText(U"abcdefghij");  // limit 4
  EXPECT_EQ(ticker.Tick(), "abcdefghij");
  ticker.SetText(U"");
  EXPECT_EQ(ticker.Tick(), "");
  ticker.SetText(U"a");
  EXPECT_EQ(ticker.Tick(), "a");
  EXPECT_EQ(ticker.Tick(), "a");
}

// The third character from the end of the label decides: z or Z, as in .zst and .ZMV, drops the
// length. An empty label or length drops it too.
TEST(ScrollText, SongLengthFollowsTheTitleExceptForSaveStates) {
  struct Case {
    const char* label;
    const char* length;
    bool withLength;
  };
  // clang-format off
  const Case cases[] = {
      {"/music/song.spc", "120", true}, {"/music/SONG.SP1", "120", true}, {"/music/game.zst", "120", false},
      {"/music/game.ZMV", "120", false}, {"/music/song.spc", "", false},  {"", "120", false},
      {"ab", "5", true},  // shorter than three characters: its first character is the marker
      {"zz", "5", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::u32string text = BuildScrollText("Title", c.label, c.length);
    std::u32string once(U"Title");
    once.append(kSeparator);
    if (c.withLength) once.append(U"(").append(Utf8ToCodePoints(c.length)).append(U") secs").append(kTrailer);
    std::u32string expected;
    for (int i = 0; i < 8; ++i) expected += once;
    EXPECT_EQ(text, expected) << c.label << " / " << c.length;
  }
  EXPECT_EQ(kSeparator.size(), 22u);
  EXPECT_EQ(kTrailer.size(), 15u);
}

TEST(ScrollText, PositionsCountCharactersNotBytes) {
  ScrollTicker ticker;
  ticker.SetText(BuildScrollText("Café ☕", "", ""));
  EXPECT_EQ(ticker.Text().size(), 8u * (6 + 22));
  ticker.Tick();
  ticker.Tick();
  ticker.Tick();
  // The fourth tick starts at character 3, the é: two bytes, a space and the three bytes of ☕ make
  // six.
  const std::string shown = ticker.Tick();
  EXPECT_EQ(shown.substr(0, 6), "\xC3\xA9 \xE2\x98\x95");
  // The literal is split because the hex escape would otherwise swallow the b as another digit.
  EXPECT_EQ(Utf8ToCodePoints("a\xFF"
                             "b"),
            U"a\uFFFDb")
      << "a broken byte shows as one replacement character";
  EXPECT_EQ(Utf8ToCodePoints("\xE2\x98"), U"\uFFFD\uFFFD");
}

}  // namespace
}  // namespace sorvel

#include <thread>

namespace sorvel {
namespace {

TEST(ScrollingTitleText, RebuildsOnlyForANewTitle) {
  ScrollingTitleText title;
  EXPECT_EQ(title.Tick(), "No File Loaded");
  EXPECT_TRUE(title.OfferTitle("Song", "/a/song.spc", "90"));
  EXPECT_FALSE(title.OfferTitle("SONG", "/a/song.spc", "120")) << "a title that differs only in case is the same";
  EXPECT_TRUE(title.OfferTitle("Other", "/a/song.spc", "90"));
  EXPECT_EQ(title.Tick().substr(0, 6), "ther\xC2\xA0") << "the position runs on across a rebuild";
}

TEST(ScrollingTitleText, BothThreadsAtOnce) {
  ScrollingTitleText title;
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) title.Tick();
  });
  // Alternating titles make each offer a new one, so rebuilds and ticks overlap.
  for (int i = 0; i < 2000; ++i) title.OfferTitle(i % 2 ? "Alpha" : "Beta", "/s.spc", "60");
  worker.join();
  // Read only after the join. A position that advanced on each tick and never wrapped would stand
  // at 2000.
  EXPECT_LT(title.Position(), 2000u);
}

}  // namespace
}  // namespace sorvel
