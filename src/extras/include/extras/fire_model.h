// The About box's fire, as a picture model: an 8-bit bottom-up picture whose
// colour indices 16 to 239 run from black through red and yellow to white.
// Heat enters along a flickering base line in the bottom row and rises, drifting
// sideways and cooling by a random amount on every row, up to the fire height.
// The window code only shows the pixels through the colour table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sorvel {

struct PaletteEntry {
  uint8_t red, green, blue;
  bool operator==(const PaletteEntry&) const = default;
};

// The 256 colours of the fire picture: the gradient at 16..239, and around it the
// twenty static system colours, six greys and six dark blues, which never occur.
std::array<PaletteEntry, 256> FirePalette();

// The private linear congruential generator of the fire: a 32-bit state that
// advances as state * 1664525 + 1013904223 and yields the state shifted right by 5.
class FireRandom {
 public:
  static constexpr uint32_t kSeed = 0x38549391u;
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 5;
  }
  uint32_t State() const { return state_; }

 private:
  uint32_t state_ = kSeed;
};

class CFireModel {
 public:
  // The shared runtime generator (0..32767); tests pass their own.
  using SharedRandom = std::function<int()>;

  CFireModel();
  explicit CFireModel(SharedRandom shared);

  // Tunables, with their values at construction.
  int32_t decay = 5;          // a rising pixel cools by 0..decay
  int32_t sparkChance = 385;  // a hot spot starts with the chance 1 in (400 - sparkChance)
  int32_t heatLimit = 223;    // the hottest index is heatLimit + 16
  int32_t heatBias = 20;      // added to every random change of the base line
  int32_t baseWidth = 0;      // 0: the width less 10, fixed at set-up
  int32_t smoothingRadius = 1;
  int32_t spread = 1;  // cold margin at the ends, and the largest sideways drift
  int32_t heatRange = 50;
  int32_t fireHeight = 0;  // 0: three quarters of the height, fixed at set-up

  // A black picture (every pixel 16) of w x h and a cold base line.
  void SetUp(int32_t width, int32_t height);
  // One frame.
  void Step();

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Bytes per row: the width rounded up to a multiple of 4, as a device-independent bitmap keeps it.
  int32_t Stride() const { return stride_; }
  // Row 0 is the bottom row.
  uint8_t Pixel(int32_t x, int32_t row) const { return pixels_[static_cast<size_t>(row) * stride_ + x]; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  const std::vector<uint8_t>& BaseLine() const { return base_; }
  std::vector<uint8_t>& BaseLineForTesting() { return base_; }

 private:
  SharedRandom shared_;
  FireRandom local_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> base_;
};

}  // namespace sorvel
