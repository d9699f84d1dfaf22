/*
 * Draws small pictures in floating-point RGBA and turns them into image data. The drawing methods
 * of Canvas all end in Blend, which clips to the canvas and composites one pixel; curved and
 * slanted shapes get there through FillShape, which works out partial coverage. A finished canvas
 * either goes through ToRgb to Quantize or IndexExactly, which build a palette image, or straight
 * to EncodePng or EncodeCursor, which write the bytes of a whole file. The noise functions depend
 * on their arguments alone, so the same drawing calls give the same picture on each run.
 */
#include "art_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "skin/little_endian.h"

namespace sorvel::art {
namespace {

// Colours may leave the range 0 to 1 while drawing, for example through Scale, and are clamped
// only here. Rounding goes to the nearest step: 0.5 becomes 127.5 and then 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The 5 x 7 font: each glyph is seven rows of five bits, the high bit on the left.
const std::map<char, std::array<uint8_t, 7>>& Font() {
  // clang-format off
  static const std::map<char, std::array<uint8_t, 7>> font = {
      {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
      {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
      {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
      {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
      {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
      {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
      {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
  };
  // clang-format on
  return font;
}

// Returns the running value without the final inversion, which PngChunk applies. That lets a
// caller pass the result back in as crc to continue over more data.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFF) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc;
}

// PNG fields and the zlib checksum are stored high byte first, unlike the little-endian fields of
// the cursor file.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length field counts the data alone, but the checksum covers the type and the data. Since
// type is read for exactly four characters, it must have at least that many.
void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, so that the checksum leaves the length out.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, Crc32(out.data() + start, out.size() - start) ^ 0xFFFFFFFF);
}

// Channel 0 is red, 1 green and 2 blue: for 0x4A5E88, channel 1 shifts by 8 and yields 0x5E.
int Channel(uint32_t p, int c) { return static_cast<int>((p >> (16 - 8 * c)) & 0xFF); }

}  // namespace

Color Hex(uint32_t rgb, float alpha) {
  return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}
// Alpha is mixed along with the colour. A t of 0 gives a and 1 gives b; t is not clamped, so
// values outside that range extrapolate.
Color Mix(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Color Scale(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// The cast comes before the multiplication so that the pixel count is computed in size_t and not
// in int.
Canvas::Canvas(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

// Composites color over the pixel. Stored colours are not premultiplied, so each side is weighted
// by its alpha and the sum divided by the new alpha. Half-transparent white over opaque black
// gives grey 0.5 with alpha 1; over an empty pixel it stays pure white with alpha 0.5. Points off
// the canvas are ignored, so callers may draw across the edges.
void Canvas::Blend(int x, int y, const Color& color, float coverage) {
  if (!Contains(x, y) || coverage <= 0) return;
  Color& d = At(x, y);
  const float a = std::clamp(color.a * coverage, 0.0f, 1.0f);
  const float outA = a + d.a * (1 - a);
  // Both sides are fully transparent here, and the divisions below would be by zero.
  if (outA <= 0) return;
  d.r = (color.r * a + d.r * d.a * (1 - a)) / outA;
  d.g = (color.g * a + d.g * d.a * (1 - a)) / outA;
  d.b = (color.b * a + d.b * d.a * (1 - a)) / outA;
  d.a = outA;
}

// Tests 16 points in each pixel, on a 4 x 4 grid, and uses the share inside as coverage: 8 hits
// blend at 0.5. The shade is taken once, at the pixel centre. Each pixel is blended at most once
// per call, so a translucent shape has no darker overlaps within itself.
void Canvas::FillShape(const std::function<bool(float, float)>& inside, const std::function<Color(float, float)>& shade,
                       int x0, int y0, int x1, int y1) {
  // A negative right or bottom bound means the full canvas. A bound computed for a shape beyond
  // the left or top edge can also land here; that only costs time, because inside still rejects
  // the points.
  if (x1 < 0) x1 = width_;
  if (y1 < 0) y1 = height_;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width_), y1 = std::min(y1, height_);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
      }
      if (hits) Blend(x, y, shade(x + 0.5f, y + 0.5f), hits / 16.0f);
    }
  }
}

// The right and bottom bounds are exclusive, and an empty or reversed rectangle paints nothing.
void Canvas::FillRect(int x0, int y0, int x1, int y1, const Color& color) {
  for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) Blend(x, y, color, 1);
  }
}

void Canvas::VerticalGradient(int x0, int y0, int x1, int y1, const Color& top, const Color& bottom) {
  for (int y = y0; y < y1; ++y) {
    // Dividing by the height less one makes the last row exactly the bottom colour: four rows get
    // 0, 1/3, 2/3 and 1. A single row would divide by zero and takes the top colour instead.
    const float t = y1 - y0 > 1 ? float(y - y0) / float(y1 - y0 - 1) : 0.0f;
    const Color c = Mix(top, bottom, t);
    for (int x = x0; x < x1; ++x) Blend(x, y, c, 1);
  }
}

namespace {
// Moves the point to the nearest place in the rectangle shrunk by r, then checks that it moved no
// more than r, which rounds only the corners. The radius may be at most half the shorter side, or
// the limits given to std::clamp would cross; a bar 2 high with radius 1 is just at that limit.
bool InRoundRect(float x, float y, float x0, float y0, float x1, float y1, float r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}
}  // namespace

void Canvas::FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Color& color) {
  FillRoundRectGradient(x0, y0, x1, y1, radius, color, color);
}

// The blend follows the distance of the pixel centre from y0. From 1.5 to 16.5, row 9 has its
// centre at 9.5 and gets 8/15 of the way to bottom. The clamp matters for edge pixels whose centre
// lies outside the shape, and the minimum of 1 avoids dividing by a zero height.
void Canvas::FillRoundRectGradient(float x0, float y0, float x1, float y1, float radius, const Color& top,
                                   const Color& bottom) {
  FillShape(
      [&](float x, float y) { return InRoundRect(x, y, x0, y0, x1, y1, radius); },
      [&](float, float y) { return Mix(top, bottom, std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f)); },
      int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)) + 1, int(std::ceil(y1)) + 1);
}

// A negative inner radius tells Ring to leave no hole.
void Canvas::FillCircle(float cx, float cy, float radius, const Color& color) { Ring(cx, cy, -1, radius, color); }

void Canvas::Ring(float cx, float cy, float inner, float outer, const Color& color) {
  FillShape(
      [&](float x, float y) {
        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        // The sign is checked before squaring, since an inner radius of -1 would otherwise cut a
        // hole of radius 1.
        return d2 <= outer * outer && (inner < 0 || d2 >= inner * inner);
      },
      [&](float, float) { return color; }, int(cx - outer) - 1, int(cy - outer) - 1, int(cx + outer) + 2,
      int(cy + outer) + 2);
}

// Uses the even-odd rule: a point is inside when a ray to its right crosses the outline an odd
// number of times. The last point joins the first without being repeated. With no points the start
// bounds stay far beyond the end bounds, so nothing is painted.
void Canvas::FillPolygon(const std::vector<Point>& points, const Color& color) {
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (const Point& p : points) {
    minX = std::min(minX, p.x), minY = std::min(minY, p.y), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
  }
  FillShape(
      [&](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
          const Point& a = points[i];
          const Point& b = points[j];
          // An edge counts only if its ends lie on different sides of y, so the heights differ and
          // the division is never by zero. Treating equality the same way for both ends also
          // counts a shared corner once.
          if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
      },
      [&](float, float) { return color; }, int(minX) - 1, int(minY) - 1, int(maxX) + 2, int(maxY) + 2);
}

// Paints width nested frames, each one pixel further in. Dark comes last and so takes the
// top-right and bottom-left corner pixels.
void Canvas::Bevel(int x0, int y0, int x1, int y1, const Color& light, const Color& dark, int width) {
  for (int i = 0; i < width; ++i) {
    FillRect(x0 + i, y0 + i, x1 - i, y0 + i + 1, light);
    FillRect(x0 + i, y0 + i, x0 + i + 1, y1 - i, light);
    FillRect(x0 + i, y1 - i - 1, x1 - i, y1 - i, dark);
    FillRect(x1 - i - 1, y0 + i, x1 - i, y1 - i, dark);
  }
}

void Canvas::Well(int x0, int y0, int x1, int y1, const Color& face, const Color& light, const Color& dark) {
  FillRect(x0, y0, x1, y1, face);
  // Light and dark are passed in exchanged order, which makes the area look sunken.
  Bevel(x0, y0, x1, y1, dark, light, 1);
}

// Each set bit of a glyph becomes a square of scale x scale pixels. A character the font lacks,
// such as a lower-case letter, paints nothing but still takes up its width.
void Canvas::Text(int x, int y, const std::string& text, int scale, const Color& color) {
  for (char c : text) {
    const auto found = Font().find(c);
    if (found != Font().end()) {
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          if (found->second[row] & (0x10 >> col)) {
            FillRect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, color);
          }
        }
      }
    }
    x += 6 * scale;
  }
}

// Must agree with the advance of six columns in Text. The blank column after the last character is
// left out: four characters at scale 2 take 4 * 12 - 2 = 46.
int Canvas::TextWidth(const std::string& text, int scale) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

void Canvas::Draw(const Canvas& other, int x, int y) {
  for (int row = 0; row < other.height_; ++row) {
    for (int col = 0; col < other.width_; ++col) {
      const Color& c = other.At(col, row);
      // The source alpha goes in as coverage with an opaque colour, because Blend multiplies the
      // two and would otherwise apply it twice.
      Blend(x + col, y + row, {c.r, c.g, c.b, 1}, c.a);
    }
  }
}

RgbImage Canvas::ToRgb(const Color& matte) const {
  RgbImage image(width_, height_);
  for (size_t i = 0; i < pixels_.size(); ++i) {
    const Color& c = pixels_[i];
    // The colour is made opaque first so that its alpha acts only as the mixing weight; a fully
    // transparent pixel becomes exactly the matte.
    const Color m = Mix(matte, {c.r, c.g, c.b, 1}, c.a);
    image.pixels[i] = RgbColor{ToByte(m.r), ToByte(m.g), ToByte(m.b)}.Pixel();
  }
  return image;
}

// The arithmetic is unsigned so that negative coordinates and overflow wrap in a defined way. The
// result uses 24 bits, which a float holds exactly, so it is at least 0 and stays below 1.
float Hash01(int x, int y, int salt) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(salt) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / float(0x1000000);
}

// Smooth noise that repeats every period pixels: hashed values on a grid of cells x cells are
// interpolated between the four nearest corners. With period 64 and 8 cells, x = 60 falls at 7.5,
// between corner 7 and corner 8, which wraps to corner 0, so tiles join without a seam.
float TileNoise(float x, float y, int period, int cells, int salt) {
  const float fx = x * cells / period, fy = y * cells / period;
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  const float tx = fx - ix, ty = fy - iy;
  auto at = [&](int cx, int cy) {
    // The second remainder handles negative corners: -1 % 8 is -1 in C++, and adding 8 gives 7.
    return Hash01(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, salt);
  };
  // This curve is flat at both ends, which hides the grid lines that plain linear mixing would
  // show.
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
  const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Colours in exactOnly get palette entries of their own at the end, and no other pixel is ever
// mapped to them. The rest share what remains of maxColors, which must exceed the number of exact
// colours and be at most 256, since indices are bytes.
CDibImage Quantize(const RgbImage& image, int maxColors, const std::vector<uint32_t>& exactOnly, float dither) {
  // Median cut over the colour histogram, the fixed colours left out.
  std::map<uint32_t, uint32_t> histogram;
  for (uint32_t p : image.pixels) {
    if (std::find(exactOnly.begin(), exactOnly.end(), p) == exactOnly.end()) ++histogram[p];
  }
  struct Entry {
    uint32_t color, count;
  };
  std::vector<std::vector<Entry>> boxes(1);
  for (const auto& [color, count] : histogram) boxes[0].push_back({color, count});
  const size_t wanted = static_cast<size_t>(maxColors) - exactOnly.size();
  // Returns the widest spread among the three channels and sets channel to it; on a tie the
  // earlier channel wins.
  auto range = [](const std::vector<Entry>& box, int& channel) {
    int best = -1;
    for (int c = 0; c < 3; ++c) {
      int lo = 255, hi = 0;
      for (const Entry& e : box) lo = std::min(lo, Channel(e.color, c)), hi = std::max(hi, Channel(e.color, c));
      if (hi - lo > best) best = hi - lo, channel = c;
    }
    return best;
  };
  // Splits the box with the widest spread until there are enough boxes or each holds a single
  // colour. In the second case the averages below reproduce the colours unchanged.
  while (boxes.size() < wanted) {
    size_t pick = boxes.size();
    int pickRange = 0, pickChannel = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      int channel = 0;
      const int r = boxes[i].size() > 1 ? range(boxes[i], channel) : 0;
      if (r > pickRange) pick = i, pickRange = r, pickChannel = channel;
    }
    if (pick == boxes.size()) break;
    std::vector<Entry>& box = boxes[pick];
    std::stable_sort(box.begin(), box.end(), [&](const Entry& a, const Entry& b) {
      return Channel(a.color, pickChannel) < Channel(b.color, pickChannel);
    });
    uint64_t total = 0, seen = 0;
    for (const Entry& e : box) total += e.count;
    size_t cut = 1;
    // Cuts where half of the pixels, not half of the colours, have been seen. Counts 5, 1, 2 cut
    // after the first, as 5 * 2 >= 8. Stopping before the last entry keeps both halves non-empty.
    for (size_t i = 0; i + 1 < box.size(); ++i) {
      seen += box[i].count;
      cut = i + 1;
      if (seen * 2 >= total) break;
    }
    std::vector<Entry> upper(box.begin() + static_cast<ptrdiff_t>(cut), box.end());
    box.resize(cut);
    // Has to be the last step, because growing boxes can invalidate the reference box.
    boxes.push_back(std::move(upper));
  }
  std::vector<RgbColor> palette;
  for (const auto& box : boxes) {
    // Happens when every pixel is an exact colour; the average would divide by zero.
    if (box.empty()) continue;
    uint64_t sum[3] = {0, 0, 0}, total = 0;
    for (const Entry& e : box) {
      for (int c = 0; c < 3; ++c) sum[c] += uint64_t(Channel(e.color, c)) * e.count;
      total += e.count;
    }
    // Adding half the total rounds to nearest: a sum of 43 over 4 pixels gives 11, not 10.
    palette.push_back({uint8_t((sum[0] + total / 2) / total), uint8_t((sum[1] + total / 2) / total),
                       uint8_t((sum[2] + total / 2) / total)});
  }
  // Orders from dark to light by weighted brightness, with the pixel value breaking ties so that
  // the order is repeatable.
  std::sort(palette.begin(), palette.end(), [](const RgbColor& a, const RgbColor& b) {
    return a.r * 3 + a.g * 6 + a.b < b.r * 3 + b.g * 6 + b.b ||
           (a.r * 3 + a.g * 6 + a.b == b.r * 3 + b.g * 6 + b.b && a.Pixel() < b.Pixel());
  });
  // Marks where the exact colours begin. They are appended after the sort so that their index is
  // this value plus their position in exactOnly.
  const size_t free = palette.size();
  for (uint32_t fixed : exactOnly) palette.push_back(RgbColor::FromPixel(fixed));

  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<uint8_t> indices(image.pixels.size());
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      const auto fixed = std::find(exactOnly.begin(), exactOnly.end(), p);
      if (fixed != exactOnly.end()) {
        indices[size_t(y) * image.width + x] = uint8_t(free + size_t(fixed - exactOnly.begin()));
        continue;
      }
      // Shifts the pixel by a threshold that repeats every four pixels. With dither 32 the shift
      // runs from -15 to 15 levels; with 0 there is none.
      const float offset = dither * ((kBayer[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f);
      const float want[3] = {Channel(p, 0) + offset, Channel(p, 1) + offset, Channel(p, 2) + offset};
      size_t best = 0;
      float bestDistance = 1e30f;
      for (size_t i = 0; i < free; ++i) {
        const float d0 = want[0] - palette[i].r, d1 = want[1] - palette[i].g, d2 = want[2] - palette[i].b;
        // Weighs the channels as the sort does, with green counting most.
        const float d = 3 * d0 * d0 + 6 * d1 * d1 + d2 * d2;
        if (d < bestDistance) bestDistance = d, best = i;
      }
      indices[size_t(y) * image.width + x] = uint8_t(best);
    }
  }
  const int bits = palette.size() <= 16 ? 4 : 8;
  return CDibImage::FromIndexed(image.width, image.height, bits, palette, indices);
}

// Keeps each colour as it is, numbered by first appearance, and returns an empty image if they do
// not fit: at 4 bits the 17th distinct colour fails. Byte indices limit bitsPerPixel to 8.
CDibImage IndexExactly(const RgbImage& image, int bitsPerPixel) {
  std::vector<RgbColor> palette;
  std::vector<uint8_t> indices;
  indices.reserve(image.pixels.size());
  for (uint32_t p : image.pixels) {
    auto found = std::find(palette.begin(), palette.end(), RgbColor::FromPixel(p));
    if (found == palette.end()) {
      if (palette.size() >= (size_t{1} << bitsPerPixel)) return CDibImage();
      palette.push_back(RgbColor::FromPixel(p));
      found = palette.end() - 1;
    }
    indices.push_back(uint8_t(found - palette.begin()));
  }
  return CDibImage::FromIndexed(image.width, image.height, bitsPerPixel, palette, indices);
}

std::vector<uint8_t> EncodePng(const Canvas& canvas) {
  // Uncompressed deflate ("stored" blocks): larger files, but no compressor to depend on.
  std::vector<uint8_t> raw;
  for (int y = 0; y < canvas.Height(); ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < canvas.Width(); ++x) {
      const Color& c = canvas.At(x, y);
      raw.push_back(ToByte(c.r));
      raw.push_back(ToByte(c.g));
      raw.push_back(ToByte(c.b));
      raw.push_back(ToByte(c.a));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  // A stored block holds at most 65535 bytes, and the last one carries the flag 1. A 200 x 100
  // canvas has 80100 raw bytes, split into 65535 and 14565. The at == 0 test makes empty data
  // still produce one block, and the break below then ends the loop.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    PutLe16(z, uint32_t(n));
    // The format wants the length repeated with its bits inverted, as a check.
    PutLe16(z, uint32_t(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
    if (n == 0) break;
  }
  // The Adler-32 checksum that ends a zlib stream; it covers the raw rows, not the block headers.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  PutBe32(z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBe32(header, uint32_t(canvas.Width()));
  PutBe32(header, uint32_t(canvas.Height()));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  PngChunk(out, "IHDR", header);
  PngChunk(out, "IDAT", z);
  PngChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> EncodeCursor(const Canvas& canvas, int hotX, int hotY) {
  // A .cur file: the icon directory with the hot spot, then one 32-bit BMP image with alpha and
  // its 1-bit AND mask, height doubled as the icon format wants.
  const int w = canvas.Width(), h = canvas.Height();
  // Mask rows are padded to whole 32-bit units: a width of 32 takes 4 bytes and 33 takes 8.
  const size_t maskStride = ((size_t(w) + 31) / 32) * 4;
  std::vector<uint8_t> image;
  PutLe32(image, 40);
  PutLe32(image, uint32_t(w));
  PutLe32(image, uint32_t(h * 2));
  PutLe16(image, 1);
  PutLe16(image, 32);
  PutLe32(image, 0);
  PutLe32(image, uint32_t(size_t(w) * h * 4 + maskStride * h));
  for (int i = 0; i < 4; ++i) PutLe32(image, 0);
  // A positive height in a BMP header means the bottom row comes first; the mask below follows the
  // same order.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const Color& c = canvas.At(x, y);
      image.insert(image.end(), {ToByte(c.b * c.a), ToByte(c.g * c.a), ToByte(c.r * c.a), ToByte(c.a)});
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < w; ++x) {
      // A set bit marks a transparent pixel, the leftmost in the high bit: x = 10 is bit 0x20 of
      // byte 1.
      if (canvas.At(x, y).a < 0.5f) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    }
    image.insert(image.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> out;
  PutLe16(out, 0);
  PutLe16(out, 2);  // cursor
  PutLe16(out, 1);
  // The size fields are single bytes, and a size of 256 is stored as 0, as the format defines.
  out.push_back(uint8_t(w));
  out.push_back(uint8_t(h));
  out.push_back(0);
  out.push_back(0);
  PutLe16(out, uint32_t(hotX));
  PutLe16(out, uint32_t(hotY));
  PutLe32(out, uint32_t(image.size()));
  // The image starts after the 6-byte header and one 16-byte directory entry.
  PutLe32(out, 22);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace sorvel::art
