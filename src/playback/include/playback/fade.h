// The player's end-of-song fade, one schedule for the player and the renderer:
// the echo volume goes to 0, then the main volume steps through kFadeVolumes
// on both sides, each value held for a fifth of the song's fade time. The
// plug-in cores fade on their own 0..500 scale, through kPluginFadeVolumes.
#pragma once

#include <cstdint>
#include <iterator>

namespace sorvel {

inline constexpr int16_t kFadeVolumes[] = {250, 200, 150, 100, 50, 0};
inline constexpr int kFadeStepCount = static_cast<int>(std::size(kFadeVolumes));
inline constexpr int kPluginFadeVolumes[] = {120, 100, 80, 60, 40, 20, 0};
inline constexpr int32_t kFadeParts = 5;  // the fade time is cut into fifths

// How long each fade value is held: a fifth of the fade time, rounded down.
constexpr int32_t FadeStepMs(int32_t fadeMs) { return fadeMs / kFadeParts; }

// When fade value `step` (0 for the first) takes effect, in milliseconds after
// the fade begins.
constexpr int64_t FadeStepStartMs(int32_t fadeMs, int step) { return int64_t{step} * FadeStepMs(fadeMs); }

}  // namespace sorvel
