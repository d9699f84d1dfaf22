#include "tools/brr_encoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace sorvel::test {

namespace {

// Prediction filters of the BRR format: weights of the last two samples, in 1/256.
constexpr int32_t kCoefficients[4][2] = {{0, 0}, {240, 0}, {488, -240}, {460, -208}};
// Shifts 13-15 overflow the nibble range on the hardware; the encoder never uses them.
constexpr int kLargestShift = 12;

int32_t Predict(int filter, int32_t old, int32_t older) {
  return (kCoefficients[filter][0] * old + kCoefficients[filter][1] * older) >> 8;
}

int32_t Clamp16(int32_t value) { return std::clamp<int32_t>(value, -32768, 32767); }

// One block tried with one shift and filter: its nibbles, the decoder's
// history afterwards and the squared error against the input.
struct Trial {
  int8_t nibbles[kBrrBlockSamples];
  int32_t old;
  int32_t older;
  uint64_t error;
};

Trial TryBlock(const int16_t* pcm, int shift, int filter, int32_t old, int32_t older) {
  Trial trial{};
  for (size_t n = 0; n < kBrrBlockSamples; ++n) {
    const int32_t predicted = Predict(filter, old, older);
    const int32_t wanted = pcm[n] - predicted;
    // Round to the nearest multiple of 2^shift, then keep the nibble in range.
    const int32_t rounded = shift == 0 ? wanted : (wanted + (1 << (shift - 1))) >> shift;
    const int32_t nibble = std::clamp<int32_t>(rounded, -8, 7);
    const int32_t decoded = Clamp16(nibble * (1 << shift) + predicted);
    const int64_t difference = static_cast<int64_t>(pcm[n]) - decoded;
    trial.error += static_cast<uint64_t>(difference * difference);
    trial.nibbles[n] = static_cast<int8_t>(nibble);
    older = old;
    old = decoded;
  }
  trial.old = old;
  trial.older = older;
  return trial;
}

}  // namespace

std::vector<uint8_t> EncodeBrr(std::span<const int16_t> pcm, bool loop, size_t loopStartSample) {
  const size_t blocks = std::max<size_t>(1, (pcm.size() + kBrrBlockSamples - 1) / kBrrBlockSamples);
  std::vector<int16_t> padded(blocks * kBrrBlockSamples, 0);
  std::copy(pcm.begin(), pcm.end(), padded.begin());
  const size_t loopBlock = loop ? loopStartSample / kBrrBlockSamples : blocks;

  std::vector<uint8_t> out;
  out.reserve(blocks * kBrrBlockBytes);
  int32_t old = 0;
  int32_t older = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const int16_t* samples = padded.data() + b * kBrrBlockSamples;
    // The first block and the loop block are reached with unknown history
    // (none, or the sample's end), so they use no prediction.
    const int filters = (b == 0 || b == loopBlock) ? 1 : 4;
    Trial best{};
    best.error = std::numeric_limits<uint64_t>::max();
    int bestShift = 0;
    int bestFilter = 0;
    for (int filter = 0; filter < filters; ++filter) {
      for (int shift = 0; shift <= kLargestShift; ++shift) {
        const Trial trial = TryBlock(samples, shift, filter, old, older);
        if (trial.error < best.error) {
          best = trial;
          bestShift = shift;
          bestFilter = filter;
        }
      }
    }
    uint8_t header = static_cast<uint8_t>(bestShift << 4 | bestFilter << 2);
    if (b + 1 == blocks) header |= kBrrEndFlag | (loop ? kBrrLoopFlag : 0);
    out.push_back(header);
    for (size_t n = 0; n < kBrrBlockSamples; n += 2)
      out.push_back(static_cast<uint8_t>((best.nibbles[n] & 0x0F) << 4 | (best.nibbles[n + 1] & 0x0F)));
    old = best.old;
    older = best.older;
  }
  return out;
}

std::vector<int16_t> DecodeBrrForTest(std::span<const uint8_t> brr) {
  std::vector<int16_t> out;
  int32_t old = 0;
  int32_t older = 0;
  for (size_t at = 0; at + kBrrBlockBytes <= brr.size(); at += kBrrBlockBytes) {
    const uint8_t header = brr[at];
    const int shift = header >> 4;
    const int filter = (header >> 2) & 3;
    for (size_t n = 0; n < kBrrBlockSamples; ++n) {
      const uint8_t byte = brr[at + 1 + n / 2];
      int32_t nibble = (n & 1) ? byte & 0x0F : byte >> 4;
      if (nibble >= 8) nibble -= 16;
      const int32_t value = Clamp16(nibble * (1 << shift) + Predict(filter, old, older));
      older = old;
      old = value;
      out.push_back(static_cast<int16_t>(value));
    }
    if (header & kBrrEndFlag) break;
  }
  return out;
}

void PlaceSample(SoundUnit& unit, uint8_t dirPage, uint8_t srcn, uint16_t startAddress, std::span<const uint8_t> brr,
                 uint16_t loopAddress) {
  uint8_t* ram = unit.apu.ram;
  const uint32_t entry = (dirPage * 256u + srcn * 4u) & 0xFFFF;
  ram[entry] = static_cast<uint8_t>(startAddress);
  ram[entry + 1] = static_cast<uint8_t>(startAddress >> 8);
  ram[entry + 2] = static_cast<uint8_t>(loopAddress);
  ram[entry + 3] = static_cast<uint8_t>(loopAddress >> 8);
  // Data that would run past the top of sound RAM is cut off there.
  const size_t room = 0x10000 - startAddress;
  std::memcpy(ram + startAddress, brr.data(), std::min(brr.size(), room));
}

}  // namespace sorvel::test
