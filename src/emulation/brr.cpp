// BRR sample decoding: one 9-byte block (a header and sixteen 4-bit nibbles)
// into sixteen 16-bit samples, each a scaled nibble plus a prediction from
// the two samples before it.
#include <algorithm>

#include "emulation/dsp_internal.h"

namespace sorvel {

namespace {

// Prediction filters: coefficients for the last and the second-last sample, in 1/256.
constexpr int32_t kFilterCoefficients[4][2] = {{0, 0}, {240, 0}, {488, -240}, {460, -208}};

constexpr uint32_t kBlockBytes = 9;

// Runs the prediction over one block's scaled nibbles. The filter is a
// template argument so each of the four loops carries its own constants.
template <int kFilter>
void Predict(const int32_t* scaled, int16_t* decoded, int32_t& old, int32_t& older) {
  constexpr int32_t c0 = kFilterCoefficients[kFilter][0];
  constexpr int32_t c1 = kFilterCoefficients[kFilter][1];
  for (int n = 0; n < 16; ++n) {
    const int32_t sample = std::clamp<int32_t>(scaled[n] + ((c0 * old + c1 * older) >> 8), -32768, 32767);
    older = old;
    old = sample;
    decoded[n] = static_cast<int16_t>(sample);
  }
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
  // Shifts 13-15 are used as they stand; the clamp in Predict catches the result.
  const int shift = header >> 4;
  int32_t scaled[16];
  for (int n = 0; n < 16; ++n) {
    const uint8_t byte = block[1 + n / 2];
    const int32_t nibble = (n & 1) ? static_cast<int8_t>(byte << 4) >> 4 : static_cast<int8_t>(byte) >> 4;
    scaled[n] = nibble * (1 << shift);
  }

  int32_t old = voice.brr_old;
  int32_t older = voice.brr_older;
  switch ((header >> 2) & 3) {
    case 0:
      Predict<0>(scaled, voice.decoded, old, older);
      break;
    case 1:
      Predict<1>(scaled, voice.decoded, old, older);
      break;
    case 2:
      Predict<2>(scaled, voice.decoded, old, older);
      break;
    default:
      Predict<3>(scaled, voice.decoded, old, older);
      break;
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
