// Small songs made of an assembled sound driver and one looping sample, loaded
// through the SPC loader and rendered chunk by chunk as the player does, for
// tests that check what a whole song sounds like.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emulation/dsp.h"
#include "emulation/sound_unit.h"
#include "tools/brr_encoder.h"
#include "tools/spc700_assembler.h"
#include "tools/spc_image_builder.h"

namespace sorvel::test {

// The sample directory sits at page $03, sample 0 at $1000; the driver runs from $0200.
inline constexpr uint8_t kSongDirPage = 0x03;
inline constexpr uint16_t kSongSampleStart = 0x1000;
inline constexpr int kSongSpeed = 640;

// Register names and the two DSP ports, for the drivers' source text.
inline constexpr std::string_view kDriverPrelude = R"(
DSPADDR = $F2
DSPDATA = $F3
)";

// A loud looping square wave: one block high, one block low.
inline std::vector<uint8_t> SquareSample() {
  std::vector<int16_t> pcm(32);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = i < 16 ? 12000 : -12000;
  return EncodeBrr(pcm, true, 0);
}

// An image holding driver (assembled at $0200) and the square wave as sample
// 0, with DIR set; the caller adds registers and RAM bytes of its own.
inline SpcImageBuilder DriverSongImage(std::string_view driver) {
  const std::vector<uint8_t> code = Assemble(std::string(kDriverPrelude) + std::string(driver), 0x0200);
  const std::vector<uint8_t> sample = SquareSample();
  const uint8_t directory[4] = {kSongSampleStart & 0xFF, kSongSampleStart >> 8, kSongSampleStart & 0xFF,
                                kSongSampleStart >> 8};
  SpcImageBuilder image;
  image.Ram(0x0200, code).Ram(kSongDirPage * 0x100, directory).Ram(kSongSampleStart, sample);
  image.Dsp(0x5D, kSongDirPage);
  return image;
}

// Renders chunks of 1/100 s in the DSP's current output format (16-bit).
inline std::vector<int16_t> RenderChunks(SoundUnit& unit, int chunks) {
  const int samplesPerChunk = (unit.dsp.stereo ? 2 : 1) * unit.dsp.output_rate / 100;
  std::vector<int16_t> out(static_cast<size_t>(samplesPerChunk) * static_cast<size_t>(chunks));
  for (int c = 0; c < chunks; ++c)
    RunChunk(unit, out.data() + static_cast<size_t>(c) * static_cast<size_t>(samplesPerChunk), samplesPerChunk,
             kSongSpeed);
  return out;
}

// The index of the first sample where two renders part, or their size when
// they are equal.
inline size_t FirstDifference(std::span<const int16_t> got, std::span<const int16_t> expected) {
  size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  return i;
}

// The largest sample magnitude: 0 for silence.
inline int32_t Peak(std::span<const int16_t> samples) {
  int32_t peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(int32_t{s}));
  return peak;
}

}  // namespace sorvel::test
