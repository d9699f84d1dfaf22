#include "extras/fire_model.h"

#include <algorithm>
#include <cstdlib>

namespace sorvel {

namespace {

constexpr uint8_t kCold = 16;
constexpr uint8_t kSpark = 239;

// The twenty colours Windows keeps in every palette: entries 0 to 9 and 246 to 255.
// clang-format off
constexpr PaletteEntry kStaticLow[10] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
constexpr PaletteEntry kStaticHigh[10] = {
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
// clang-format on

uint8_t Clamp255(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

std::array<PaletteEntry, 256> FirePalette() {
  std::array<PaletteEntry, 256> palette{};
  for (int i = 0; i < 10; ++i) {
    palette[i] = kStaticLow[i];
    palette[246 + i] = kStaticHigh[i];
  }
  for (int i = 0; i < 6; ++i) {
    const uint8_t grey = static_cast<uint8_t>(238 - 17 * i);
    palette[10 + i] = {grey, grey, grey};
    palette[240 + i] = {0, 0, static_cast<uint8_t>(119 - 17 * i)};
  }
  for (int i = 16; i <= 239; ++i) {
    const int k = 239 - i;
    palette[i] = {Clamp255(767 - 4 * k), Clamp255(511 - 4 * k), Clamp255(255 - 4 * k)};
  }
  return palette;
}

CFireModel::CFireModel() : CFireModel([] { return std::rand(); }) {}

CFireModel::CFireModel(SharedRandom shared) : shared_(std::move(shared)) {}

void CFireModel::SetUp(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  if (fireHeight == 0) fireHeight = static_cast<int32_t>(height_ * 0.75);
  if (baseWidth == 0) baseWidth = width_ - 10;
  stride_ = (width_ + 3) & ~3;
  pixels_.assign(static_cast<size_t>(stride_) * height_, kCold);
  base_.assign(static_cast<size_t>(width_), kCold);
}

void CFireModel::Step() {
  const int32_t w = width_;
  if (w <= 0 || height_ <= 0) return;
  const int32_t left = (w - baseWidth) / 2;
  const int32_t right = left + baseWidth + 1;

  // The bottom row shows the base line of the previous step, with cold margins.
  for (int32_t x = 0; x < w; ++x) {
    if (x < left + spread || x >= right - spread) base_[x] = kCold;
    pixels_[x] = base_[x];
  }

  // Heat rises row by row, each pixel drifting up to `spread` sideways and cooling.
  // The rows are one run of bytes, so a drift past a row's end lands in the next row.
  const int32_t top = std::min(fireHeight, height_ - 1);
  const uint32_t shiftModulus = static_cast<uint32_t>(std::max(spread, 0)) + 1;
  const uint32_t coolingModulus = static_cast<uint32_t>(std::max(decay, 0)) + 1;
  const auto size = static_cast<int64_t>(pixels_.size());
  for (int32_t y = top; y >= 1; --y) {
    const bool backwards = (shared_() & 1) != 0;
    for (int32_t i = 0; i < w; ++i) {
      const int32_t x = backwards ? w - 1 - i : i;
      const int source = pixels_[static_cast<size_t>(y - 1) * stride_ + x];
      const auto shift = static_cast<int32_t>(local_.Next() % shiftModulus);
      const auto cooling = static_cast<int32_t>(local_.Next() % coolingModulus);
      const int value = source - cooling;
      const int64_t target = static_cast<int64_t>(y) * stride_ + x + ((local_.Next() & 1) ? shift : -shift);
      if (target < 0 || target >= size) continue;
      pixels_[static_cast<size_t>(target)] = value < 17 ? kCold : static_cast<uint8_t>(value);
    }
  }

  const int32_t limit = heatLimit + 16;
  const int32_t first = std::max(left, 0);
  const int32_t end = std::min(right, w);

  // Now and then a hot spot of five cells.
  if (400 - sparkChance > 0 && baseWidth > 5 && shared_() % (400 - sparkChance) == 0) {
    const int32_t p = shared_() % (baseWidth - 5) + left;
    for (int32_t x = p; x < p + 5; ++x) {
      if (x >= 0 && x < w) base_[x] = kSpark;
    }
  }

  // The base line flickers by a random change, held between 16 and the limit.
  for (int32_t x = first; x < end; ++x) {
    if (base_[x] >= limit) {
      base_[x] = static_cast<uint8_t>(limit);
      continue;
    }
    const int change = (heatRange > 0 ? shared_() % heatRange : 0) + 1 - heatRange / 2 + heatBias;
    const int value = base_[x] + change;
    base_[x] = static_cast<uint8_t>(value > limit ? limit : value < kCold ? kCold : value);
  }

  // Smoothing in place: each cell already sees the smoothed cells to its left.
  const int32_t r = smoothingRadius;
  if (r >= 1) {
    for (int32_t x = std::max(left + r, r); x <= std::min(right - r - 1, w - 1 - r); ++x) {
      int sum = 0;
      for (int32_t k = x - r; k <= x + r; ++k) sum += base_[k];
      base_[x] = static_cast<uint8_t>(sum / (2 * r + 1));
    }
  }
}

}  // namespace sorvel
