/*
 * Follows a character on its way to the LED display: GlyphIndexOf gives its glyph number,
 * SegmentMask the segments to light, LayOutLedCells its place, and BuildGlyphImage recolours a
 * template into the picture. The templates mark each segment with a key colour, and the bit order
 * of the masks has to match the order of kLedSegments. The remaining cases cover the colour
 * schemes with their TimeBMP setting, the elapsed time text, and the model that reports whether a
 * change needs a repaint.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "skin/dib_image.h"
#include "skin/led_colors.h"
#include "skin/led_glyphs.h"

namespace sorvel {
namespace {

TEST(LedGlyphs, EveryCharacterHasItsGlyph) {
  for (int code = 0; code < 256; ++code) {
    // From 128 up the char is negative on platforms where char is signed, so GlyphIndexOf must not
    // use it directly as a table index; those codes expect glyph 0.
    const char c = static_cast<char>(code);
    int expected = 0;
    // Digits take glyphs 1 to 10 ('0' is 48, 48 - 47 = 1) and letters follow with 11 to 36 ('A' is
    // 65, 65 - 54 = 11). Glyph 0 is left for the blank.
    if (c >= '0' && c <= '9') expected = code - 47;
    if (c >= 'A' && c <= 'Z') expected = code - 54;
    const std::map<char, int> symbols = {{'*', 37}, {'+', 38}, {'-', 39}, {'.', 40}, {':', 41}};
    if (symbols.count(c)) expected = symbols.at(c);
    EXPECT_EQ(GlyphIndexOf(c), expected) << "character " << code;
  }
  // The measuring order lists every glyph once.
  std::set<int> seen;
  for (char c : kGlyphOrder) seen.insert(GlyphIndexOf(c));
  // Both 42s are needed: the set shows that 42 different glyphs occur, and the length shows that
  // none of them is repeated.
  EXPECT_EQ(seen.size(), 42u);
  EXPECT_EQ(kGlyphOrder.size(), 42u);
}

// The lit segments of every glyph, in words, as a reader of the display would describe them.
TEST(LedGlyphs, MasksLightTheSegmentsEachCharacterNeeds) {
  // clang-format off
  enum : uint16_t {
    // Each bit number is the position of that segment in kLedSegments, as the glyph image test
    // below shifts the mask by that position. Reordering the table would change what these names
    // light.
    C = 1 << 0 | 1 << 5,    // upper and lower centre
    UD = 1 << 1, URD = 1 << 2, LLD = 1 << 3, LRD = 1 << 4,
    ML = 1 << 6, MR = 1 << 7, M = ML | MR,
    UL = 1 << 8, LL = 1 << 9, BOT = 1 << 10, LR = 1 << 11, UR = 1 << 12, TOP = 1 << 13,
    // The outer ring without the middle bars, so '0' and 'O' look the same; 8 adds M to it.
    O = TOP | UR | LR | BOT | LL | UL,
  };
  const std::map<char, uint16_t> lit = {
      {' ', 0},
      {'0', O}, {'1', UR | LR}, {'2', TOP | UR | M | LL | BOT}, {'3', TOP | UR | M | LR | BOT},
      {'4', UL | UR | M | LR}, {'5', TOP | UL | M | LR | BOT}, {'6', TOP | UL | M | LL | LR | BOT},
      {'7', TOP | UR | LR}, {'8', O | M}, {'9', TOP | UL | UR | M | LR | BOT},
      {'A', TOP | UL | UR | M | LL | LR}, {'B', TOP | UR | LR | BOT | MR | C}, {'C', TOP | UL | LL | BOT},
      {'D', TOP | UR | LR | BOT | C}, {'E', TOP | UL | LL | BOT | M}, {'F', TOP | UL | LL | M},
      {'G', TOP | UL | LL | BOT | LR | MR}, {'H', UL | LL | UR | LR | M}, {'I', TOP | BOT | C},
      {'J', UR | LR | BOT | LL}, {'K', UL | LL | ML | URD | LRD}, {'L', UL | LL | BOT},
      {'M', UL | LL | UR | LR | UD | URD}, {'N', UL | LL | UR | LR | UD | LRD}, {'O', O},
      {'P', TOP | UL | LL | UR | M}, {'Q', O | LRD}, {'R', TOP | UL | LL | UR | M | LRD},
      {'S', TOP | UL | M | LR | BOT}, {'T', TOP | C}, {'U', UL | LL | BOT | LR | UR},
      {'V', UL | LL | URD | LLD}, {'W', UL | LL | UR | LR | LLD | LRD}, {'X', UD | URD | LLD | LRD},
      {'Y', UL | UR | M | (1 << 5)}, {'Z', TOP | BOT | URD | LLD}, {'*', UD | URD | LLD | LRD | C | M},
      {'+', C | M}, {'-', M},
  };
  // clang-format on
  for (char c : kGlyphOrder) {
    const int glyph = GlyphIndexOf(c);
    // The dot and the colon have templates of their own and no segment mask, so the table has no
    // entry for them.
    if (glyph >= kSegmentGlyphCount) continue;
    ASSERT_TRUE(lit.count(c)) << c;
    EXPECT_EQ(SegmentMask(glyph), lit.at(c)) << "glyph '" << c << "'";
  }
  EXPECT_EQ(SegmentMask(GlyphIndexOf('a')), 0) << "lower case shows a blank cell";
  // Blank is also the answer for numbers that have no mask: glyph 40, the dot, and -1 both give 0
  // instead of reading outside a table.
  EXPECT_EQ(SegmentMask(40), 0);
  EXPECT_EQ(SegmentMask(-1), 0);
}

TEST(LedGlyphs, CellsOfZeroTimeIn65Pixels) {
  const std::vector<LedCell> cells = LayOutLedCells("00:00", 65, 20);
  ASSERT_EQ(cells.size(), 5u);
  // total 4 x 45 + 15 = 195; every cell is scaled by 65/195, so a digit takes 15 pixels, the colon 5.
  const int lefts[] = {0, 15, 30, 35, 50};
  // The colon, for example, starts at 30 and is 6 wide, so it ends at 36 while the next digit
  // starts at 35. The overlap keeps rounding from opening gaps.
  const int widths[] = {16, 16, 6, 16, 16};  // each reaches one pixel into the next
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].left, lefts[i]) << i;
    EXPECT_EQ(cells[i].width, widths[i]) << i;
    EXPECT_EQ(cells[i].height, 20);
  }
  EXPECT_EQ(cells[2].glyph, kColonGlyph);
  // Empty text has a total width of zero, which leaves nothing to scale by; the layout returns no
  // cells.
  EXPECT_TRUE(LayOutLedCells("", 65, 20).empty());
}

TEST(LedGlyphs, CellsCoverAnyWidthInProportion) {
  // Width 1 is narrower than the number of characters, so several cells share the same pixel, and
  // the rules below must hold even then.
  for (int width : {1, 37, 64, 100, 999}) {
    for (std::string text : {"12:34", "a/%", "-1.5", "EMPTY"}) {
      const std::vector<LedCell> cells = LayOutLedCells(text, width, 9);
      ASSERT_EQ(cells.size(), text.size());
      EXPECT_EQ(cells.front().left, 0);
      const LedCell& last = cells.back();
      // The last cell has to reach the right edge, or a strip of the display would stay unpainted.
      EXPECT_GE(last.left + last.width, width) << text << " in " << width;
      // Rounding both the left edge and the width lets a cell reach up to two pixels on.
      EXPECT_LE(last.left + last.width, width + 2) << text << " in " << width;
      for (size_t i = 1; i < cells.size(); ++i) {
        EXPECT_LE(cells[i].left, cells[i - 1].left + cells[i - 1].width) << "no gap before cell " << i;
      }
    }
  }
  // Characters outside the glyph set still take a full segment cell.
  const std::vector<LedCell> blank = LayOutLedCells("a:", 60, 9);
  EXPECT_EQ(blank[0].glyph, 0);
  // The blank cell takes 45 and the colon 15, together exactly the 60 pixels asked for, so nothing
  // is scaled and the colon starts at 45.
  EXPECT_EQ(blank[1].left, 45);
}

TEST(LedGlyphs, TemplatesHoldEachSegmentInItsBox) {
  const RgbImage segments = DrawSegmentTemplate();
  ASSERT_EQ(segments.width, 45);
  ASSERT_EQ(segments.height, 87);
  std::map<uint32_t, std::array<int, 4>> boxes;  // key colour -> left, right, top, bottom seen
  std::set<uint32_t> colors;
  for (int y = 0; y < segments.height; ++y) {
    for (int x = 0; x < segments.width; ++x) {
      const uint32_t p = segments.At(x, y);
      colors.insert(p);
      if (p == 0) continue;
      // The first pixel of a colour opens a box of one point; each later pixel of that colour
      // widens it, so at the end it holds the extremes seen.
      auto [it, fresh] = boxes.try_emplace(p, std::array<int, 4>{x, x, y, y});
      auto& b = it->second;
      b = {std::min(b[0], x), std::max(b[1], x), std::min(b[2], y), std::max(b[3], y)};
    }
  }
  // An exact count also rules out blended edge shades, which would match no key colour when a
  // glyph is coloured.
  EXPECT_EQ(colors.size(), 15u) << "fourteen key colours and black";
  for (const LedSegment& s : kLedSegments) {
    ASSERT_TRUE(boxes.count(s.keyColor)) << s.name;
    const auto& b = boxes.at(s.keyColor);
    EXPECT_GE(b[0], s.left) << s.name;
    EXPECT_LE(b[1], s.right) << s.name;
    EXPECT_GE(b[2], s.top) << s.name;
    EXPECT_LE(b[3], s.bottom) << s.name;
    // The segment fills most of its box's long side.
    const int longSide = std::max(s.right - s.left, s.bottom - s.top);
    // The checks above would accept a single pixel inside the box; this one demands that the
    // segment spans its long side to within two pixels.
    EXPECT_GE(std::max(b[1] - b[0], b[3] - b[2]), longSide - 2) << s.name;
  }
  const RgbImage colon = DrawColonTemplate();
  EXPECT_EQ(colon.At(3, 22), kTemplateRed);
  EXPECT_EQ(colon.At(11, 64), kTemplateRed);
  // Black between the two points shows that they are separate; the dot template below has one low
  // point and nothing higher up.
  EXPECT_EQ(colon.At(7, 40), 0u);
  EXPECT_EQ(DrawDotTemplate().At(7, 75), kTemplateRed);
  EXPECT_EQ(DrawDotTemplate().At(7, 30), 0u);
}

TEST(LedGlyphs, CommittedTemplatesAreTheDrawnOnes) {
  struct Case {
    int bitmap;
    RgbImage drawn;
  };
  const Case cases[] = {{257, DrawSegmentTemplate()}, {255, DrawDotTemplate()}, {256, DrawColonTemplate()}};
  for (const Case& c : cases) {
    CDibImage dib;
    // The checks that follow need a loaded image, so a failure here ends the test.
    ASSERT_TRUE(dib.LoadFromFile(std::string(SORVEL_ART_DIR) + "/bitmaps/" + std::to_string(c.bitmap) + ".bmp"))
        << c.bitmap;
    // Sixteen palette entries are enough, because the segment template uses fifteen colours
    // including black.
    EXPECT_EQ(dib.BitsPerPixel(), 4) << c.bitmap << " is a 16-colour template";
    // The stored bitmaps must equal the drawn templates pixel for pixel, so a change to a Draw
    // function also needs new bitmap files.
    EXPECT_EQ(dib.ToRgb().pixels, c.drawn.pixels) << c.bitmap;
  }
}

TEST(LedGlyphs, GlyphImagesLightTheMaskedSegments) {
  const LedTemplates templates{DrawSegmentTemplate(), DrawDotTemplate(), DrawColonTemplate()};
  // The background is deliberately not black: black is what the templates use for "no segment",
  // and a pixel left uncoloured would otherwise pass unnoticed.
  const LedColors colors{{0, 52, 0}, {0, 255, 0}, {0, 0, 9}};
  for (char c : kGlyphOrder) {
    const int glyph = GlyphIndexOf(c);
    const RgbImage image = BuildGlyphImage(templates, glyph, colors);
    EXPECT_EQ(image.width, GlyphWidth(glyph)) << c;
    EXPECT_EQ(image.height, GlyphHeight(glyph)) << c;
    const RgbImage& source = glyph == kDotGlyph     ? templates.dot
                             : glyph == kColonGlyph ? templates.colon
                                                    : templates.segments;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint32_t key = source.At(x, y);
        uint32_t expected = colors.background.Pixel();
        // For the dot and colon a pixel is either red, and lit, or background; they have no unlit
        // parts.
        if (glyph >= kSegmentGlyphCount) {
          if (key == kTemplateRed) expected = colors.lit.Pixel();
        } else if (key != 0) {
          for (int k = 0; k < kSegmentCount; ++k) {
            if (kLedSegments[k].keyColor == key) {
              // The shift binds before the "&". For '1' the mask is bits 11 and 12, or 6144: at k
              // = 12 the result is 1 and the segment is lit, at k = 13 it is 0 and the segment
              // stays unlit.
              expected = (SegmentMask(glyph) >> k & 1) ? colors.lit.Pixel() : colors.unlit.Pixel();
            }
          }
        }
        ASSERT_EQ(image.At(x, y), expected) << "glyph '" << c << "' at " << x << ", " << y;
      }
    }
  }
}

TEST(LedColors, SchemesByNameAndByTimeBmp) {
  // clang-format off
  const struct {
    const char* name;
    RgbColor unlit, lit;
  } schemes[] = {{"white", {0, 0, 0}, {255, 255, 255}}, {"RED", {52, 0, 0}, {255, 0, 0}},
                 {"Blue", {0, 0, 64}, {0, 0, 255}},   {"yellow", {0, 0, 0}, {255, 255, 0}},
                 {"green", {0, 52, 0}, {0, 255, 0}},   {"purple", {0, 0, 0}, {255, 0, 255}}};
  // clang-format on
  for (const auto& s : schemes) {
    const auto scheme = LedSchemeByName(s.name);
    ASSERT_TRUE(scheme.has_value()) << s.name;
    EXPECT_EQ(scheme->unlit, s.unlit) << s.name;
    EXPECT_EQ(scheme->lit, s.lit) << s.name;
    // Lit and unlit segments must be told apart at a glance: the unlit ones carry at most a
    // third of the lit ones' light.
    auto light = [](RgbColor c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
    // Blue comes closest to the limit: three times 0.0722 x 64 is about 13.9, against 0.0722 x
    // 255, about 18.4. A brighter unlit blue soon fails here.
    EXPECT_LE(3 * light(scheme->unlit), light(scheme->lit)) << s.name;
  }
  EXPECT_EQ(LedSchemeByName("orange"), std::nullopt);
  EXPECT_EQ(LedSchemeByName(""), std::nullopt);
  for (auto [timeBmp, name] : std::vector<std::pair<const char*, const char*>>{
           {"1", "green"}, {"0", "white"}, {"", "white"}, {"01", "green"}, {"x", "green"}, {"-1", "white"}}) {
    // TimeBMP does not act as a plain number: "x" gives green just as "1" does, while "-1" and
    // empty text give white like "0".
    EXPECT_EQ(LedSchemeForTimeBmp(timeBmp).name, name) << "TimeBMP \"" << timeBmp << "\"";
  }
  const LedColorScheme green = *LedSchemeByName("green");
  EXPECT_EQ(ToggledLedScheme(green).name, "white");
  EXPECT_EQ(ToggledLedScheme(ToggledLedScheme(green)).name, "green");
  // Toggling is not a strict swap of two colours: red, which is neither green nor white, goes to
  // green.
  EXPECT_EQ(ToggledLedScheme(*LedSchemeByName("red")).name, "green");
  EXPECT_EQ(TimeBmpForScheme(green), "1");
  EXPECT_EQ(TimeBmpForScheme(ToggledLedScheme(green)), "0");
  EXPECT_EQ(LedColorsOf(green), (LedColors{{0, 52, 0}, {0, 255, 0}, {0, 0, 0}}));
  EXPECT_EQ(LedColors{}, LedColorsOf(*LedSchemeByName("red"))) << "the display starts red";
}

TEST(LedColors, ElapsedTimeText) {
  const struct {
    // Minutes are padded to at least two digits but neither cut nor carried into hours, so 123
    // minutes stay "123:07".
    unsigned minutes, seconds;
    const char* text;
  } cases[] = {{0, 0, "00:00"}, {9, 59, "09:59"}, {10, 0, "10:00"}, {10, 5, "10:05"}, {123, 7, "123:07"}};
  for (const auto& c : cases) EXPECT_EQ(ElapsedTimeText(c.minutes, c.seconds), c.text);
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

TEST(LedDisplayModel, RepaintsOnlyForChanges) {
  LedDisplayModel led;
  EXPECT_EQ(led.Text(), "EMPTY");
  EXPECT_EQ(led.Colors(), LedColors{});
  // The setters return whether the shown state changed, which tells the caller if a repaint is
  // due.
  EXPECT_TRUE(led.SetText("00:00"));
  EXPECT_FALSE(led.SetText("00:00")) << "the text already shown does not repaint";
  EXPECT_TRUE(led.SetText("00:01"));
  led.SetSegmentColors({0, 52, 0}, {0, 255, 0});
  EXPECT_EQ(led.Colors().lit, (RgbColor{0, 255, 0}));
  // Black is already the default background, so setting it reports no change.
  EXPECT_FALSE(led.SetBackgroundColor({0, 0, 0}));
  EXPECT_TRUE(led.SetBackgroundColor({1, 0, 0}));
}

}  // namespace
}  // namespace sorvel
