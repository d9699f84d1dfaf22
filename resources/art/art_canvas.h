// Drawing in code for the artwork generator: a floating-point RGBA canvas with anti-aliased
// shapes, then conversion to the files the program reads (indexed or 24-bit BMP, PNG, cursor).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "skin/dib_image.h"
#include "skin/rgb_image.h"

namespace sorvel::art {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};
Color Hex(uint32_t rgb, float alpha = 1.0f);
Color Mix(const Color& a, const Color& b, float t);
Color Scale(const Color& c, float k);

struct Point {
  float x, y;
};

class Canvas {
 public:
  Canvas(int width, int height, Color fill = {0, 0, 0, 0});
  int Width() const { return width_; }
  int Height() const { return height_; }
  Color& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  const Color& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Paints `color` over (x, y) with the given coverage (0 to 1).
  void Blend(int x, int y, const Color& color, float coverage);
  // Every pixel whose centre test passes, sampled 4 x 4 per pixel for smooth edges; `shade`
  // gives the colour at a point.
  void FillShape(const std::function<bool(float, float)>& inside, const std::function<Color(float, float)>& shade,
                 int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1);
  void FillRect(int x0, int y0, int x1, int y1, const Color& color);  // x1, y1 exclusive
  void VerticalGradient(int x0, int y0, int x1, int y1, const Color& top, const Color& bottom);
  void FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Color& color);
  void FillRoundRectGradient(float x0, float y0, float x1, float y1, float radius, const Color& top,
                             const Color& bottom);
  void FillCircle(float cx, float cy, float radius, const Color& color);
  void Ring(float cx, float cy, float inner, float outer, const Color& color);
  void FillPolygon(const std::vector<Point>& points, const Color& color);
  // A frame of `width` pixels: light on the top and left edges, dark on the bottom and right.
  void Bevel(int x0, int y0, int x1, int y1, const Color& light, const Color& dark, int width = 1);
  // A sunken well: a dark face with the bevel reversed.
  void Well(int x0, int y0, int x1, int y1, const Color& face, const Color& light, const Color& dark);
  // Text in the built-in 5 x 7 pixel font, `scale` pixels per font pixel.
  void Text(int x, int y, const std::string& text, int scale, const Color& color);
  static int TextWidth(const std::string& text, int scale);
  void Draw(const Canvas& other, int x, int y);

  RgbImage ToRgb(const Color& matte = {0, 0, 0, 1}) const;

 private:
  int width_, height_;
  std::vector<Color> pixels_;
};

// A deterministic pseudo-random value in [0, 1) for integer coordinates and a salt.
float Hash01(int x, int y, int salt);
// Smooth value noise with period `period` in both directions (for seamless tiles).
float TileNoise(float x, float y, int period, int cells, int salt);

// Reduces `image` to at most `maxColors` colours (median cut). Colours in `exactOnly` are kept as
// palette entries and taken only by pixels of exactly that colour. With `dither`, a 4 x 4
// ordered dither of the given strength (in 0-255 units) smooths gradients.
CDibImage Quantize(const RgbImage& image, int maxColors, const std::vector<uint32_t>& exactOnly, float dither);
// An image whose colours are few already, indexed exactly; empty when there are more than 2^bits.
CDibImage IndexExactly(const RgbImage& image, int bitsPerPixel);

std::vector<uint8_t> EncodePng(const Canvas& canvas);
std::vector<uint8_t> EncodeCursor(const Canvas& canvas, int hotX, int hotY);

}  // namespace sorvel::art
