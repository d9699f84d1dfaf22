// The echo unit: which voices feed it, the length of its delay line, and the
// output path while it is active, where the delayed signal passes an
// eight-tap filter, feeds back into the line and is mixed into the output.
// The delay line is the emulation's own memory, not sound RAM.
#include <algorithm>
#include <cstring>

#include "emulation/dsp_internal.h"

namespace sorvel {

// One EDL step is 512 frames (16 ms at 32 kHz); a stereo line holds both sides.
constexpr int32_t kEchoStepFrames = 512;

void SetEchoChannels(SoundUnit& unit, uint8_t mask) {
  DspState& dsp = unit.dsp;
  dsp.echo_channel_mask = mask;
  const int32_t effective = dsp.echo_writes_enabled ? mask : 0;
  // Echo that starts from silence starts from a clean line.
  if (effective != 0 && dsp.echo_active_mask == 0) std::memset(dsp.echo_line, 0, sizeof dsp.echo_line);
  dsp.echo_active_mask = effective;
  for (int v = 0; v < 8; ++v) dsp.voices[v].feeds_echo = (effective >> v) & 1;
}

void SetEchoWritesEnabled(SoundUnit& unit, bool enabled) {
  unit.dsp.echo_writes_enabled = enabled ? 1 : 0;
  SetEchoChannels(unit, static_cast<uint8_t>(unit.dsp.echo_channel_mask));
}

void SetEchoDelay(SoundUnit& unit, int steps) {
  DspState& dsp = unit.dsp;
  dsp.echo_length = (steps & 15) * kEchoStepFrames * (dsp.stereo ? 2 : 1);
  dsp.echo_position = dsp.echo_length != 0 ? dsp.echo_position % dsp.echo_length : 0;
  SetEchoChannels(unit, static_cast<uint8_t>(dsp.echo_channel_mask));
}

namespace {

// In stereo the filter history interleaves both sides, so same-side taps are
// two entries apart; mono keeps eight single-channel entries.
template <bool kStereo, typename Width>
void EchoOutput(DspState& dsp, uint8_t* out, int count, const OutputVolumes& volumes) {
  constexpr int kHistoryMask = kStereo ? 15 : 7;
  constexpr int kTapDistance = kStereo ? 2 : 1;
  int32_t taps[8];
  std::copy(dsp.fir_taps, dsp.fir_taps + 8, taps);
  const int32_t feedback = dsp.echo_feedback;
  const int32_t length = dsp.echo_length;
  int32_t position = dsp.echo_position;
  int32_t firIndex = dsp.fir_index;
  int32_t* const history = dsp.fir_history;
  int32_t* const line = dsp.echo_line;

  for (int i = 0; i < count; ++i) {
    const int32_t a = dsp.mix_main[i] >> Width::kInputShift;
    const int32_t e = dsp.mix_echo[i] >> Width::kInputShift;
    const int32_t x = length != 0 ? line[position] : 0;

    history[firIndex & kHistoryMask] = x;
    int32_t f = x * taps[0];
    for (int k = 1; k < 8; ++k) f += history[(firIndex - kTapDistance * k) & kHistoryMask] * taps[k];
    f >>= 7;
    // The index only ever matters modulo 16; keeping it below 2^31 keeps it defined.
    firIndex = static_cast<int32_t>((static_cast<uint32_t>(firIndex) + 1) & 0x7FFFFFFF);
    f = std::clamp(f, Width::kLow, Width::kHigh);

    // The fed-back value is not clipped; the clipped filter output keeps it small.
    line[position] = (f * feedback >> 7) + e;
    if (++position >= length) position = 0;

    const bool right = kStereo && (i & 1);
    const int32_t mainVolume = right ? volumes.main_right : volumes.main_left;
    const int32_t echoVolume = right ? volumes.echo_right : volumes.echo_left;
    const int32_t sample = (a * mainVolume >> 7) + (f * echoVolume >> 7);
    Width::Store(out, std::clamp(sample, Width::kLow, Width::kHigh));
  }
  dsp.echo_position = position;
  dsp.fir_index = firIndex;
}

}  // namespace

void WriteEchoOutput(SoundUnit& unit, void* buffer, int count, const OutputVolumes& volumes) {
  DspState& dsp = unit.dsp;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (dsp.stereo) {
    if (dsp.sixteen_bit)
      EchoOutput<true, SixteenBitOutput>(dsp, out, count, volumes);
    else
      EchoOutput<true, EightBitOutput>(dsp, out, count, volumes);
  } else {
    if (dsp.sixteen_bit)
      EchoOutput<false, SixteenBitOutput>(dsp, out, count, volumes);
    else
      EchoOutput<false, EightBitOutput>(dsp, out, count, volumes);
  }
}

}  // namespace sorvel
