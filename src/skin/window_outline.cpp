/*
 * Derives a window's shape from its picture, as lists of rectangles whose right and bottom edges
 * are exclusive. ComputeWindowOutline lays a template over a copy of the picture and
 * ScanWindowOutline cuts out the white pixels. WindowShapeOf then fits such a list to a real
 * window size, merging overlaps, and RegionContains tests a point against a list. Both scans work
 * from top to bottom and grow a band of rectangles while the rows stay alike.
 */
#include "skin/window_outline.h"

#include <algorithm>

namespace sorvel {

void DrawTransparentImage(RgbImage& target, int x, int y, int w, int h, const RgbImage& source, int sx, int sy,
                          uint32_t key) {
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const int fromX = sx + col, fromY = sy + row;
      const int toX = x + col, toY = y + row;
      // Clipping is done for each pixel, so the rectangle may reach outside either image, also at
      // negative coordinates.
      if (!source.Contains(fromX, fromY) || !target.Contains(toX, toY)) continue;
      const uint32_t pixel = source.At(fromX, fromY);
      if (pixel != key) target.At(toX, toY) = pixel;
    }
  }
}

std::optional<std::vector<RegionRect>> ScanWindowOutline(const RgbImage& window) {
  // Each scanned row becomes the spans between its white pixels; equal neighbouring rows share
  // one band, as the platform's own region code would store them.
  std::vector<RegionRect> rects;
  std::vector<RegionRect> band;  // the spans of the band being grown
  bool anyWhite = false;
  auto spansOfRow = [&](int y) {
    std::vector<RegionRect> spans;
    int start = 0;
    for (int x = 0; x <= kOutlineScanLastX; ++x) {
      // Pixels outside the picture count as not white and so belong to the window. With white at x
      // = 3 and 4, the row gives the spans 0 to 3 and 5 to kOutlineExtent; the empty span between
      // the two is dropped.
      if (window.Contains(x, y) && window.At(x, y) == kOutlineCutColor) {
        anyWhite = true;
        if (x > start) spans.push_back({start, y, x, y + 1});
        start = x + 1;
      }
    }
    spans.push_back({start, y, kOutlineExtent, y + 1});
    return spans;
  };
  auto sameSpans = [](const std::vector<RegionRect>& a, const std::vector<RegionRect>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const RegionRect& p, const RegionRect& q) { return p.left == q.left && p.right == q.right; });
  };
  for (int y = 0; y <= kOutlineScanLastY; ++y) {
    std::vector<RegionRect> spans = spansOfRow(y);
    if (!band.empty() && sameSpans(band, spans)) {
      for (RegionRect& r : band) r.bottom = y + 1;
    } else {
      rects.insert(rects.end(), band.begin(), band.end());
      band = std::move(spans);
    }
  }
  if (!anyWhite) return std::nullopt;
  // Below the scanned rows the whole width belongs to the window.
  if (band.size() == 1 && band.front().left == 0) {
    band.front().bottom = kOutlineExtent;
  } else {
    rects.insert(rects.end(), band.begin(), band.end());
    band = {{0, kOutlineScanLastY + 1, kOutlineExtent, kOutlineExtent}};
  }
  rects.insert(rects.end(), band.begin(), band.end());
  return rects;
}

std::optional<std::vector<RegionRect>> ComputeWindowOutline(const RgbImage& window, const RgbImage& outlineTemplate) {
  RgbImage drawn = window;
  // Black template pixels are transparent and leave the window's own pixels to be scanned. Drawing
  // on the copy keeps the caller's image unchanged.
  DrawTransparentImage(drawn, 0, 0, 299, 300, outlineTemplate, 0, 0, 0x000000);
  return ScanWindowOutline(drawn);
}

std::optional<std::vector<RegionRect>> WindowShapeOf(std::span<const RegionRect> outline, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // Each rectangle, cut to the window, adds one at its top-left and bottom-right corners and
  // takes one away at the other two; the sums over rows and columns then count, for every pixel,
  // the rectangles that hold it.
  const size_t stride = static_cast<size_t>(width) + 1;
  std::vector<int32_t> count(stride * (static_cast<size_t>(height) + 1), 0);
  for (const RegionRect& r : outline) {
    const int left = std::clamp(r.left, 0, width), right = std::clamp(r.right, 0, width);
    const int top = std::clamp(r.top, 0, height), bottom = std::clamp(r.bottom, 0, height);
    // Rectangles that are empty, reversed or wholly outside the window have no extent left after
    // the clamp.
    if (left >= right || top >= bottom) continue;
    count[top * stride + left] += 1;
    count[top * stride + right] -= 1;
    count[bottom * stride + left] -= 1;
    count[bottom * stride + right] += 1;
  }
  // The sums are built in place, so rows and columns must run upwards: the neighbours left and
  // above are already totals. The diagonal one is in both and is taken off once. For a rectangle
  // from x = 1 to 3 in row 0, marks 0, 1, 0, -1 become 0, 1, 1, 0.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int32_t& c = count[y * stride + x];
      if (x > 0) c += count[y * stride + x - 1];
      if (y > 0) c += count[(y - 1) * stride + x];
      if (x > 0 && y > 0) c -= count[(y - 1) * stride + x - 1];
    }
  }
  std::vector<RegionRect> shape;
  std::vector<RegionRect> band;
  int64_t area = 0;
  for (int y = 0; y < height; ++y) {
    std::vector<RegionRect> runs;
    for (int x = 0; x < width;) {
      if (count[y * stride + x] <= 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && count[y * stride + x] > 0) ++x;
      runs.push_back({start, y, x, y + 1});
      // Counted from the merged runs, so a pixel held by several rectangles adds one.
      area += x - start;
    }
    const bool sameRuns =
        std::equal(band.begin(), band.end(), runs.begin(), runs.end(),
                   [](const RegionRect& a, const RegionRect& b) { return a.left == b.left && a.right == b.right; });
    if (sameRuns && !band.empty()) {
      for (RegionRect& r : band) r.bottom = y + 1;
    } else {
      // A row without runs also ends the band, which leaves a gap in the shape.
      shape.insert(shape.end(), band.begin(), band.end());
      band = std::move(runs);
    }
  }
  shape.insert(shape.end(), band.begin(), band.end());
  // A shape under half the window is refused: in a 10 by 10 window, 49 pixels give no shape and 50
  // do. The 64-bit product avoids overflow for large sizes.
  if (area * 2 < int64_t{width} * height) return std::nullopt;
  return shape;
}

// The exclusive edges mean that rectangles side by side do not both claim a pixel; an empty list
// contains no point.
bool RegionContains(const std::vector<RegionRect>& rects, int x, int y) {
  return std::any_of(rects.begin(), rects.end(),
                     [&](const RegionRect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
}

}  // namespace sorvel
