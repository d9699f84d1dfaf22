/*
 * Draws LED characters in two stages: templates hold each segment in a key colour of its own, and
 * BuildGlyphImage replaces those colours with the lit, unlit and background colours for one glyph.
 * GlyphIndexOf turns a character into a glyph number, which gives LayOutLedCells the cell's width
 * and BuildGlyphImage the mask of lit segments. The dot and colon have templates of their own and
 * no mask.
 */
#include "skin/led_glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sorvel {

// An entry's index is its bit in the segment masks: "1" is 0x1800, bits 11 and 12, the two right
// verticals. Entries 1 to 4 must stay the diagonals, since the drawing code picks them by index.
// Key colours must differ from one another and from 0, which marks background. Box edges are
// inclusive.
const std::array<LedSegment, kSegmentCount> kLedSegments{{
    {"upper centre vertical", 0x808080, 19, 25, 8, 42},
    {"upper-left diagonal", 0x800080, 9, 20, 9, 41},
    {"upper-right diagonal", 0x00FFFF, 24, 35, 9, 41},
    {"lower-left diagonal", 0x000080, 9, 20, 45, 77},
    {"lower-right diagonal", 0x0000FF, 24, 35, 45, 77},
    {"lower centre vertical", 0xC0C0C0, 19, 25, 44, 78},
    {"middle, left half", 0xFF0000, 6, 21, 40, 46},
    {"middle, right half", 0xFFFF00, 23, 38, 40, 46},
    {"upper-left vertical", 0x800000, 3, 9, 5, 42},
    {"lower-left vertical", 0x008000, 3, 9, 44, 81},
    {"bottom", 0xFF00FF, 6, 38, 77, 83},
    {"lower-right vertical", 0x008080, 35, 41, 44, 81},
    {"upper-right vertical", 0xFFFFFF, 35, 41, 5, 42},
    {"top", 0x808000, 6, 38, 3, 9},
}};

namespace {

// Segment masks of glyphs 0 to 39: blank, "0"-"9", "A"-"Z", "*", "+", "-".
constexpr uint16_t kSegmentMasks[kSegmentGlyphCount] = {
    0x0000,                                                                          // blank
    0x3F00, 0x1800, 0x36C0, 0x3CC0, 0x19C0, 0x2DC0, 0x2FC0, 0x3800, 0x3FC0, 0x3DC0,  // 0-9
    0x3BC0, 0x3CA1, 0x2700, 0x3C21, 0x27C0, 0x23C0, 0x2F80, 0x1BC0, 0x2421, 0x1E00,  // A-J
    0x0354, 0x0700, 0x1B06, 0x1B12, 0x3F00, 0x33C0, 0x3F10, 0x33D0, 0x2DC0, 0x2021,  // K-T
    0x1F00, 0x030C, 0x1B18, 0x001E, 0x11E0, 0x240C,                                  // U-Z
    0x00FF, 0x00E1, 0x00C0,                                                          // * + -
};

// Draws a segment inside its box: a bar with bevelled ends for the straight segments, a band
// along the box's diagonal for the slanted ones.
void DrawSegment(RgbImage& image, const LedSegment& s, int bit) {
  const bool diagonal = bit >= 1 && bit <= 4;
  const int w = s.right - s.left + 1, h = s.bottom - s.top + 1;
  for (int y = s.top; y <= s.bottom; ++y) {
    for (int x = s.left; x <= s.right; ++x) {
      bool on;
      if (diagonal) {
        // The band runs from the corner nearest the cell's centre column to the outer corner.
        const bool falling = bit == 1 || bit == 4;  // top-left to bottom-right
        // Pixel centres as fractions of the box, so the band meets the corners whatever the box's
        // proportions.
        const double u = (x - s.left + 0.5) / w;
        const double v = (y - s.top + 0.5) / h;
        const double along = falling ? u - v : u - (1.0 - v);
        // Multiplying by the width turns the offset into pixels along the row, so the band reaches
        // 2.6 pixels to either side of the diagonal.
        on = std::fabs(along) * w <= 2.6;
      } else if (w > h) {  // horizontal bar: ends cut to points
        const int fromEnd = std::min(x - s.left, s.right - x);
        // Distances from the middle are doubled to stay whole numbers when the middle falls
        // between two rows. For the top bar (rows 3 to 9) the columns from the end inwards are 1,
        // 3, 5 and then the full 7 pixels high.
        const int fromMid = std::abs(2 * y - (s.top + s.bottom));
        on = fromMid <= 2 * fromEnd + 1;
      } else {  // vertical bar
        const int fromEnd = std::min(y - s.top, s.bottom - y);
        const int fromMid = std::abs(2 * x - (s.left + s.right));
        on = fromMid <= 2 * fromEnd + 1;
      }
      if (on) image.At(x, y) = s.keyColor;
    }
  }
}

void DrawSquare(RgbImage& image, const LedSquare& square) {
  for (int y = square.top; y <= square.bottom; ++y) {
    for (int x = square.left; x <= square.right; ++x) image.At(x, y) = kTemplateRed;
  }
}

}  // namespace

// Digits take 1 to 10 ('0' is 48, less 47) and capitals 11 to 36, matching the order of
// kSegmentMasks. Other characters, lower-case letters among them, become the blank glyph but still
// take up a cell.
int GlyphIndexOf(char c) {
  if (c >= '0' && c <= '9') return c - 47;
  if (c >= 'A' && c <= 'Z') return c - 54;
  switch (c) {
    case '*': return 37;
    case '+': return 38;
    case '-': return 39;
    case '.': return kDotGlyph;
    case ':': return kColonGlyph;
    default: return 0;
  }
}

uint16_t SegmentMask(int glyph) { return glyph >= 0 && glyph < kSegmentGlyphCount ? kSegmentMasks[glyph] : 0; }

int GlyphWidth(int glyph) { return glyph == kDotGlyph || glyph == kColonGlyph ? kNarrowCellWidth : kSegmentCellWidth; }

// Stretches or shrinks the cells so that together they fill `width`, keeping the proportion
// between narrow and full cells.
std::vector<LedCell> LayOutLedCells(std::string_view text, int width, int height) {
  std::vector<LedCell> cells;
  double total = 0.0;
  for (char c : text) total += GlyphWidth(GlyphIndexOf(c));
  // Empty text ends here, before the division by the total.
  if (total <= 0.0) return cells;
  const double scale = width / total;
  double x = 0.0;
  for (char c : text) {
    const int glyph = GlyphIndexOf(c);
    const double w = GlyphWidth(glyph);
    const double whole = std::trunc(x);
    // The start is rounded while x keeps its fraction, so rounding errors do not add up. The width
    // is rounded generously so that neighbours may overlap but leave no gap: at x 10.25 with a
    // scaled width of 20.5, the cell starts at 10 and is 21 wide, and the next starts at 31.
    cells.push_back({glyph, static_cast<int>(std::trunc(x + 0.5)),
                     static_cast<int>(std::trunc((x - whole) + 0.5 + w * scale + 0.5)), height});
    x += w * scale;
  }
  return cells;
}

bool LedDisplayModel::SetText(std::string_view text) {
  if (text == text_) return false;
  text_ = std::string(text);
  return true;
}

void LedDisplayModel::SetSegmentColors(RgbColor unlit, RgbColor lit) {
  colors_.unlit = unlit;
  colors_.lit = lit;
}

bool LedDisplayModel::SetBackgroundColor(RgbColor background) {
  if (background == colors_.background) return false;
  colors_.background = background;
  return true;
}

RgbImage BuildGlyphImage(const LedTemplates& templates, int glyph, const LedColors& colors) {
  if (glyph == kDotGlyph || glyph == kColonGlyph) {
    RgbImage image = glyph == kDotGlyph ? templates.dot : templates.colon;
    for (uint32_t& pixel : image.pixels) {
      // Dot and colon pixels are either background or lit; the unlit colour is not used for them.
      if (pixel == 0)
        pixel = colors.background.Pixel();
      else if (pixel == kTemplateRed)
        pixel = colors.lit.Pixel();
    }
    return image;
  }
  const uint16_t mask = SegmentMask(glyph);
  RgbImage image = templates.segments;
  for (uint32_t& pixel : image.pixels) {
    if (pixel == 0) {
      pixel = colors.background.Pixel();
      continue;
    }
    for (int k = 0; k < kSegmentCount; ++k) {
      if (pixel == kLedSegments[k].keyColor) {
        pixel = ((mask >> k) & 1) ? colors.lit.Pixel() : colors.unlit.Pixel();
        // `pixel` now holds a display colour that may equal a later key, so the search must stop.
        // With white as the lit colour, the upper-left vertical of "L" would otherwise match the
        // key of the upper-right vertical and turn unlit.
        break;
      }
    }
  }
  return image;
}

RgbImage DrawSegmentTemplate() {
  RgbImage image(kSegmentCellWidth, kCellHeight, 0);
  // The diagonals first, so the straight segments they touch keep their clean ends.
  for (int bit : {1, 2, 3, 4}) DrawSegment(image, kLedSegments[bit], bit);
  for (int bit = 0; bit < kSegmentCount; ++bit) {
    if (bit < 1 || bit > 4) DrawSegment(image, kLedSegments[bit], bit);
  }
  return image;
}

RgbImage DrawDotTemplate() {
  RgbImage image(kNarrowCellWidth, kCellHeight, 0);
  DrawSquare(image, kDotSquare);
  return image;
}

RgbImage DrawColonTemplate() {
  RgbImage image(kNarrowCellWidth, kCellHeight, 0);
  for (const LedSquare& square : kColonSquares) DrawSquare(image, square);
  return image;
}

}  // namespace sorvel
