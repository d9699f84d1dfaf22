/*
 * Turns a peak into a reading, the reading into a count of lit bars, and the count into rectangles
 * or lights, holding no state and drawing nothing itself.
 */
#include "extras/level_bars.h"

#include <algorithm>
#include <cmath>

namespace sorvel {

int32_t LitBars(int32_t level) { return static_cast<int32_t>(static_cast<int64_t>(level) * kLevelBarSlots / 32768); }

PaletteEntry BarColour(int32_t index) {
  // The remainder of a negative number is not positive in C++, so 256 is added: index 1 gives -12,
  // then 244.
  const int32_t green = ((-(255 * index / kLevelBarSlots)) % 256 + 256) % 256;
  return {255, static_cast<uint8_t>(green), 0};
}

KeyboardLights LightsOfLitBars(int32_t lit) { return {lit >= 2, lit >= 7, lit >= 13}; }

std::optional<LevelPicture> PlanLevelPicture(int32_t level, int32_t clientHeight) {
  if (level <= 0) return std::nullopt;
  const int32_t slot = clientHeight / kLevelBarSlots;
  LevelPicture picture;
  picture.lit = LitBars(level);
  for (int32_t i = 0; i < picture.lit; ++i) {
    picture.bars.push_back({(kLevelBarSlots - i) * slot, slot - 1, BarColour(i)});
  }
  return picture;
}

int32_t LevelOfPeak(double peak) {
  // Written as a negation so that NaN gives 0 too.
  if (!(peak > 0)) return 0;
  return static_cast<int32_t>(std::lround(std::min(peak, 1.0) * 32767.0));
}

}  // namespace sorvel
