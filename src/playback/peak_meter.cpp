/*
 * Finds the loudest sample in a raw buffer, as a distance from silence on the 16-bit scale of 0 to
 * 32767, for either sample width.
 */
#include "playback/peak_meter.h"

#include <algorithm>

namespace sorvel {

namespace {

constexpr int32_t kFullScale = 32767;
constexpr int32_t kEightBitStep = 256;
constexpr int32_t kEightBitSilence = 128;

}  // namespace

int32_t PeakOfSamples(std::span<const uint8_t> bytes, bool sixteenBit) {
  int32_t peak = 0;
  if (sixteenBit) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
      peak = std::max(peak, sample < 0 ? -int32_t{sample} : int32_t{sample});
    }
  } else {
    for (const uint8_t b : bytes) {
      const int32_t centred = int32_t{b} - kEightBitSilence;
      peak = std::max(peak, (centred < 0 ? -centred : centred) * kEightBitStep);
    }
  }
  // Both widths can reach 32768: from sample -32768, or from byte 0 as 128 * 256.
  return std::min(peak, kFullScale);
}

}  // namespace sorvel
