/*
 * Works out which parts of a window are kept by overlaying a template on its picture and cutting
 * away the white pixels. ComputeWindowOutline draws and then scans; the scan returns rectangles
 * from top to bottom, which RegionContains can test points against.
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
      // A pixel outside the image counts as not white, so it stays part of the window.
      if (window.Contains(x, y) && window.At(x, y) == kOutlineCutColor) {
        anyWhite = true;
        if (x > start) spans.push_back({start, y, x, y + 1});
        // White at x 0 and 5 gives the spans [1, 5) and [6, kOutlineExtent): the check above drops
        // the empty span before a leading white pixel.
        start = x + 1;
      }
    }
    // This closing span is added to each row, so a band is never empty once a row has been
    // scanned.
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
  // Drawing on a copy keeps the caller's picture unchanged. Black template pixels let the window
  // show through, so its own white pixels are cut too.
  RgbImage drawn = window;
  DrawTransparentImage(drawn, 0, 0, 299, 300, outlineTemplate, 0, 0, 0x000000);
  return ScanWindowOutline(drawn);
}

bool RegionContains(const std::vector<RegionRect>& rects, int x, int y) {
  return std::any_of(rects.begin(), rects.end(),
                     [&](const RegionRect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
}

}  // namespace sorvel
