// The mixer: clears the accumulators, runs the voices and turns the sums into
// output samples through the main volume (and the echo unit while it is
// active), in the output's width and channel count.
#include <algorithm>
#include <cstring>

#include "dsp_internal.h"

namespace sorvel {

namespace {

template <typename Width>
void PlainOutput(const DspState& dsp, uint8_t* out, int count, const OutputVolumes& volumes) {
  // Even samples take the left main volume and odd ones the right, in mono too.
  for (int i = 0; i < count; ++i) {
    const int32_t a = dsp.mix_main[i] >> Width::kInputShift;
    const int32_t volume = (i & 1) ? volumes.main_right : volumes.main_left;
    Width::Store(out, std::clamp(a * volume >> 7, Width::kLow, Width::kHigh));
  }
}

void MixBlock(SoundUnit& unit, uint8_t* out, int count) {
  DspState& dsp = unit.dsp;
  const size_t bytes = static_cast<size_t>(count) * (dsp.sixteen_bit ? 2 : 1);
  if (dsp.muted) {
    // A muted DSP does not run its voices: envelopes, positions and ENDX stand still.
    std::memset(out, dsp.sixteen_bit ? 0x00 : 0x80, bytes);
    return;
  }
  // The user-interface thread may change these during a fade; one read per call.
  const OutputVolumes volumes{dsp.main_volume_left.load(), dsp.main_volume_right.load(), dsp.echo_volume_left.load(),
                              dsp.echo_volume_right.load()};

  std::fill_n(dsp.mix_main, count, 0);
  if (dsp.echo_active_mask != 0) std::fill_n(dsp.mix_echo, count, 0);
  if (dsp.stereo)
    MixVoicesStereo(unit, count);
  else
    MixVoicesMono(unit, count);

  if (dsp.echo_active_mask != 0)
    WriteEchoOutput(unit, out, count, volumes);
  else if (dsp.sixteen_bit)
    PlainOutput<SixteenBitOutput>(dsp, out, count, volumes);
  else
    PlainOutput<EightBitOutput>(dsp, out, count, volumes);
}

}  // namespace

void MixSamples(SoundUnit& unit, void* buffer, int count) {
  if (buffer == nullptr || count <= 0) return;
  // The accumulators hold kMaxMixSamples; a longer request is mixed in pieces
  // (kMaxMixSamples is even, so stereo pieces stay frame-aligned).
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int block = std::min(count, kMaxMixSamples);
    MixBlock(unit, out, block);
    out += static_cast<size_t>(block) * (unit.dsp.sixteen_bit ? 2 : 1);
    count -= block;
  }
}

}  // namespace sorvel
