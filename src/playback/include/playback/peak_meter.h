// The output level that silence detection and the level displays read: the
// largest |sample| in a stretch of PCM, on the 16-bit scale 0..32767.
#pragma once

#include <cstdint>
#include <span>

namespace sorvel {

// 16-bit samples are signed little-endian; 8-bit ones are unsigned with
// silence at 128, and one 8-bit step counts as 256. A trailing odd byte of
// 16-bit data is ignored.
int32_t PeakOfSamples(std::span<const uint8_t> bytes, bool sixteenBit);

}  // namespace sorvel
