// Plain colours and pictures shared by the skin models and the code that draws them.
//
// An `RgbImage` is what every picture of a skin becomes once read: width, height and rows of
// 32-bit pixels 0x00RRGGBB, the top row first, `width` pixels per row with no padding. A wx front
// end turns it into a wxImage with RgbBytes() (three bytes per pixel, the layout wxImage takes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorvel {

struct RgbColor {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  constexpr uint32_t Pixel() const { return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b; }
  static constexpr RgbColor FromPixel(uint32_t pixel) {
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel)};
  }
  friend constexpr bool operator==(const RgbColor&, const RgbColor&) = default;
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // height rows of width pixels, top row first

  RgbImage() = default;
  RgbImage(int w, int h, uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}

  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The pixels as R, G, B bytes, top row first (the layout of wxImage's data).
std::vector<uint8_t> RgbBytes(const RgbImage& image);

}  // namespace sorvel
