// The player window's outline, computed from pixels.
//
// The outline step draws the Default skin's background (bitmap 148) over the window with black as
// its transparent colour, then cuts every pixel that reads exactly white in columns 0 to 299 and
// rows 0 to 138 out of the square (0, 0)-(1200, 1200). The template's only white pixels are its
// four rounded corners, so the result is the window with its corners cut off.
//
// These functions do that on an RgbImage that stands for the window's pixels, so the outline is
// the same whatever draws it. The result is a list of rectangles (right and bottom exclusive) in
// bands from top to bottom, ready for a region file or a wxRegion.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "skin/region_file.h"
#include "skin/rgb_image.h"

namespace sorvel {

inline constexpr int kOutlineScanLastX = 299;
inline constexpr int kOutlineScanLastY = 138;
inline constexpr int kOutlineExtent = 1200;
inline constexpr uint32_t kOutlineCutColor = 0xFFFFFF;

// Copies the w x h part of `source` at (sx, sy) to (x, y) of `target`, leaving the target as it
// was where the source pixel is `key` or lies outside the source (and wherever the destination
// lies outside the target).
void DrawTransparentImage(RgbImage& target, int x, int y, int w, int h, const RgbImage& source, int sx, int sy,
                          uint32_t key);

// The outline of a window whose pixels are `window`: everything of (0, 0)-(1200, 1200) except
// the white pixels within the scanned columns and rows. nullopt when no pixel there is white (the
// window then keeps no outline).
std::optional<std::vector<RegionRect>> ScanWindowOutline(const RgbImage& window);

// The whole outline step on pixels: `window` with the template drawn over it (at (0, 0), a
// destination of 299 x 300, black transparent), then scanned.
std::optional<std::vector<RegionRect>> ComputeWindowOutline(const RgbImage& window, const RgbImage& outlineTemplate);

// The shape a window of width x height takes from `outline`: the part of the outline within the
// window, as the runs of each row merged into bands from top to bottom. However many rectangles
// the outline holds, overlapping or not, the shape has at most one rectangle per run of a row
// (height x (width / 2 + 1)), and it is computed in one pass over the rectangles and one over the
// window's pixels. nullopt when the shape leaves less than half of the window's area: an
// outline that shrinks the window to a sliver is no usable window, and the caller uses the
// default outline instead.
std::optional<std::vector<RegionRect>> WindowShapeOf(std::span<const RegionRect> outline, int width, int height);

// Whether (x, y) lies in one of `rects`.
bool RegionContains(const std::vector<RegionRect>& rects, int x, int y);

}  // namespace sorvel
