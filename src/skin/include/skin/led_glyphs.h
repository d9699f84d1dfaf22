// The LED time display's glyphs: which character shows which 14-segment cell, which segments each
// cell lights, where each segment sits in the template bitmaps, and how a text's cells are laid
// out over a control.
//
// Glyphs 0 to 39 are drawn from the 45 x 87 segment template (bitmap 257): a cell on black with
// each segment painted in its own key colour. Glyph 40 (".") and 41 (":") come from the 15 x 87
// dot and colon templates (bitmaps 255 and 256): red squares on black. A glyph image is the
// template with each key colour replaced by the lit or the unlit colour (BuildGlyphImage).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skin/led_colors.h"
#include "skin/rgb_image.h"

namespace sorvel {

inline constexpr int kGlyphCount = 42;
inline constexpr int kSegmentGlyphCount = 40;  // glyphs drawn from the segment template
inline constexpr int kDotGlyph = 40;
inline constexpr int kColonGlyph = 41;
inline constexpr int kSegmentCount = 14;
// One character per glyph, in the order the display measures them at construction.
inline constexpr std::string_view kGlyphOrder = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*+-:.";

inline constexpr int kSegmentCellWidth = 45;
inline constexpr int kNarrowCellWidth = 15;
inline constexpr int kCellHeight = 87;
inline constexpr uint32_t kTemplateRed = 0xFF0000;  // the squares of the dot and colon templates

// Bitmap numbers of the three templates.
inline constexpr int kSegmentTemplateBitmap = 257;
inline constexpr int kDotTemplateBitmap = 255;
inline constexpr int kColonTemplateBitmap = 256;

// One segment of the 45 x 87 template: its key colour and bounding box (inclusive, y from the top).
struct LedSegment {
  const char* name;
  uint32_t keyColor;  // 0x00RRGGBB
  int left, right, top, bottom;
};
// Indexed by the segment's bit number in a glyph mask.
extern const std::array<LedSegment, kSegmentCount> kLedSegments;

// The squares of the dot and colon templates (inclusive, y from the top).
struct LedSquare {
  int left, right, top, bottom;
};
inline constexpr LedSquare kDotSquare{3, 11, 71, 79};
inline constexpr LedSquare kColonSquares[2] = {{3, 11, 22, 30}, {3, 11, 56, 64}};

// The glyph index of a character: digits 1-10, capitals 11-36, "*" 37, "+" 38, "-" 39, "." 40,
// ":" 41, everything else (lower case included) 0, the blank cell.
int GlyphIndexOf(char c);
// Which segments glyph 0 to 39 lights: bit k lights segment k. 0 for other indices.
uint16_t SegmentMask(int glyph);
// The width and height of a glyph's bitmap (the template's size).
int GlyphWidth(int glyph);
inline int GlyphHeight(int) { return kCellHeight; }

// Where one character's cell goes in a control W x H: left edge, width, the full height.
struct LedCell {
  int glyph;
  int left;
  int width;
  int height;
};
// The cells of `text` stretched over a control of `width` x `height`: each cell's share of the
// width is its glyph's width over the sum of all glyph widths; edges are rounded so the cells
// cover the width exactly, each reaching up to one pixel into the next (which overdraws it).
// Empty for an empty text.
std::vector<LedCell> LayOutLedCells(std::string_view text, int width, int height);

// What the time display shows and in which colours; each setter says whether the control must
// repaint. Starts with "EMPTY" in the red scheme on black.
class LedDisplayModel {
 public:
  const std::string& Text() const { return text_; }
  const LedColors& Colors() const { return colors_; }
  // Stores a different text (compared exactly) and asks for a repaint; the same text changes nothing.
  bool SetText(std::string_view text);
  // Stores the two segment colours; never asks for a repaint (the caller redraws the control).
  void SetSegmentColors(RgbColor unlit, RgbColor lit);
  // Stores a different background colour and asks for a repaint.
  bool SetBackgroundColor(RgbColor background);

 private:
  std::string text_ = "EMPTY";
  LedColors colors_;
};

// The three template pictures, as read from bitmaps 257, 255 and 256.
struct LedTemplates {
  RgbImage segments;
  RgbImage dot;
  RgbImage colon;
};
// The glyph's image at template size: segment key colours become the lit colour where the mask
// sets them and the unlit colour elsewhere, the template red of the dot and colon becomes the lit
// colour, black becomes the background. Other template colours stay as they are.
RgbImage BuildGlyphImage(const LedTemplates& templates, int glyph, const LedColors& colors);

// The templates drawn from the tables above (what bitmaps 257, 255 and 256 hold).
RgbImage DrawSegmentTemplate();
RgbImage DrawDotTemplate();
RgbImage DrawColonTemplate();

}  // namespace sorvel
