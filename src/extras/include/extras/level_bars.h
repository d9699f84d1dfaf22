// The arithmetic of the output level display: a column of 20 bar slots fed with
// a peak reading of -32768..32767, and the three keyboard lights as a coarse
// level indicator.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "extras/fire_model.h"  // PaletteEntry

namespace sorvel {

inline constexpr int32_t kLevelBarSlots = 20;

// Lit bars of a reading: level * 20 / 32768, truncated (0..19 for 1..32767).
int32_t LitBars(int32_t level);

// Bar i is red 255, green (-(255 * i / 20)) mod 256, blue 0: bar 0 pure red,
// then (255, 244, 0) down to (255, 14, 0).
PaletteEntry BarColour(int32_t index);

struct KeyboardLights {
  bool num = false, caps = false, scroll = false;
  bool operator==(const KeyboardLights&) const = default;
};
// Lit 0-1: none; 2-6: Num; 7-12: Num and Caps; 13 and up: all three.
KeyboardLights LightsOfLitBars(int32_t lit);

struct LevelBar {
  int32_t top;
  int32_t height;
  PaletteEntry colour;
};

// What one redraw of a client area of height clientHeight shows. Nullopt when the
// reading leaves the display as it is (0, or negative: nothing is drawn at all).
// Bar i's top edge lies (20 - i) slot heights down, so bar 0 shows only in the rows
// the truncated slot height leaves below the slots, and the topmost slot stays dark.
struct LevelPicture {
  int32_t lit = 0;
  std::vector<LevelBar> bars;
};
std::optional<LevelPicture> PlanLevelPicture(int32_t level, int32_t clientHeight);

// A floating-point peak (0..1, as PulseAudio's peak detection gives it) as a reading.
int32_t LevelOfPeak(double peak);

}  // namespace sorvel
