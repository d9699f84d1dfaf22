// BRR sample decoding: one 9-byte block (a header and sixteen 4-bit nibbles)
// into sixteen 16-bit samples, each a scaled nibble plus a prediction from
// the two samples before it.
#include "dsp_internal.h"

namespace sorvel {

namespace {

// Prediction filters: coefficients for the last and the second-last sample, in 1/256.
constexpr int32_t kFilterCoefficients[4][2] = {{0, 0}, {240, 0}, {488, -240}, {460, -208}};

constexpr uint32_t kBlockBytes = 9;

// One decoded sample: the scaled nibble plus the prediction, clamped to 16
// bits. Few samples clip, so the range is tested with one comparison.
template <int kFilter>
inline int32_t PredictSample(int32_t scaled, int32_t old, int32_t older) {
  constexpr int32_t c0 = kFilterCoefficients[kFilter][0];
  constexpr int32_t c1 = kFilterCoefficients[kFilter][1];
  const int32_t sample = scaled + ((c0 * old + c1 * older) >> 8);
  if (static_cast<uint32_t>(sample + 32768) > 0xFFFF) [[unlikely]]
    return sample < 0 ? -32768 : 32767;
  return sample;
}

// Decodes the block's eight data bytes, high nibble first, into sixteen
// samples. The filter is a template argument so each of the four loops
// carries its own constants.
template <int kFilter>
void DecodeNibbles(const uint8_t* data, int shift, int16_t* decoded, int32_t& old, int32_t& older) {
  int32_t last = old;
  int32_t beforeLast = older;
  for (int n = 0; n < 8; ++n) {
    const int8_t byte = static_cast<int8_t>(data[n]);
    const int32_t high = byte >> 4;
    const int32_t low = static_cast<int8_t>(byte << 4) >> 4;
    const int32_t first = PredictSample<kFilter>(high * (1 << shift), last, beforeLast);
    const int32_t second = PredictSample<kFilter>(low * (1 << shift), first, last);
    decoded[2 * n] = static_cast<int16_t>(first);
    decoded[2 * n + 1] = static_cast<int16_t>(second);
    beforeLast = first;
    last = second;
  }
  old = last;
  older = beforeLast;
}
// The last address at which a whole block still lies inside sound RAM.
constexpr uint32_t kLastBlockAddress = 0xFFF7;

}  // namespace

void DecodeBrrBlock(SoundUnit& unit, int v) {
  VoiceState& voice = unit.dsp.voices[v];
  if (voice.block_address > kLastBlockAddress) {
    // The block would run past the end of sound RAM: the sample ends here.
    voice.last_block = 1;
    voice.loop_flag = 0;
    return;
  }
  const uint8_t* block = unit.apu.ram + voice.block_address;
  const uint8_t header = block[0];
  if (header & 0x01) {
    voice.last_block = 1;
    if (header & 0x02) voice.loop_flag = 1;
  }
  // Shifts 13-15 are used as they stand; the clamp in PredictSample catches the result.
  const int shift = header >> 4;
  const uint8_t* const data = block + 1;

  int32_t old = voice.brr_old;
  int32_t older = voice.brr_older;
  switch ((header >> 2) & 3) {
    case 0: DecodeNibbles<0>(data, shift, voice.decoded, old, older); break;
    case 1: DecodeNibbles<1>(data, shift, voice.decoded, old, older); break;
    case 2: DecodeNibbles<2>(data, shift, voice.decoded, old, older); break;
    default: DecodeNibbles<3>(data, shift, voice.decoded, old, older); break;
  }
  voice.brr_old = static_cast<int16_t>(old);
  voice.brr_older = static_cast<int16_t>(older);

  voice.block_address += kBlockBytes;
  if (voice.block_address >= kLastBlockAddress) {
    // Walking off the top of sound RAM ends the sample and wraps the address.
    voice.last_block = 1;
    voice.loop_flag = 0;
    voice.block_address -= kLastBlockAddress;
  }
}

}  // namespace sorvel
