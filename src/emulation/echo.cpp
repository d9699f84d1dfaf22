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

template <typename Width>
void StoreMixed(uint8_t*& out, int32_t a, int32_t f, int32_t mainVolume, int32_t echoVolume) {
  Width::Store(out, Width::Clip((a * mainVolume >> 7) + (f * echoVolume >> 7)));
}

// The filter history is kept twice over in a ring of twice its size, every
// input stored at its slot and at slot + size, so the eight taps of any sample
// are read as one contiguous run ending at slot + size without wrapping an
// index per tap. In stereo the history interleaves both sides, so same-side
// taps are two entries apart; mono keeps eight single-channel entries.
//
// Stereo runs a frame per pass, left with the left volumes and then right with
// the right ones; a trailing odd sample is a left one. Mono uses the left
// volumes throughout.
template <bool kStereo, typename Width>
void EchoOutput(DspState& dsp, uint8_t* out, int count, const OutputVolumes& volumes) {
  constexpr int kHistorySize = kStereo ? 16 : 8;
  constexpr int kTapDistance = kStereo ? 2 : 1;
  int32_t taps[8];
  std::copy(dsp.fir_taps, dsp.fir_taps + 8, taps);
  int32_t ring[2 * kHistorySize];
  for (int j = 0; j < kHistorySize; ++j) ring[j] = ring[j + kHistorySize] = dsp.fir_history[j];
  const int32_t feedback = dsp.echo_feedback;
  const int32_t length = dsp.echo_length;
  int32_t position = dsp.echo_position;
  const int32_t firIndex = dsp.fir_index;
  int32_t* const line = dsp.echo_line;
  const int32_t* const mainMix = dsp.mix_main;
  const int32_t* const echoMix = dsp.mix_echo;
  const int32_t mainLeft = volumes.main_left;
  const int32_t echoLeft = volumes.echo_left;
  const int32_t mainRight = volumes.main_right;
  const int32_t echoRight = volumes.echo_right;

  // Feeds e (the echo-fed voices at the output width) into the line and
  // returns the clipped filter output for this sample. fir_index only ever
  // matters modulo the history size, so the slot is counted on its own.
  int slot = firIndex & (kHistorySize - 1);
  const auto filter = [&](int32_t e) {
    const int32_t x = length != 0 ? line[position] : 0;
    ring[slot] = x;
    ring[slot + kHistorySize] = x;
    const int32_t* const newest = ring + slot + kHistorySize;
    slot = (slot + 1) & (kHistorySize - 1);
    int32_t f = newest[0] * taps[0];
    for (int k = 1; k < 8; ++k) f += newest[-kTapDistance * k] * taps[k];
    f = Width::Clip(f >> 7);

    // The fed-back value is not clipped; the clipped filter output keeps it small.
    line[position] = (f * feedback >> 7) + e;
    if (++position >= length) position = 0;
    return f;
  };

  int i = 0;
  if constexpr (kStereo) {
    for (; i + 1 < count; i += 2) {
      const int32_t fLeft = filter(echoMix[i] >> Width::kInputShift);
      StoreMixed<Width>(out, mainMix[i] >> Width::kInputShift, fLeft, mainLeft, echoLeft);
      const int32_t fRight = filter(echoMix[i + 1] >> Width::kInputShift);
      StoreMixed<Width>(out, mainMix[i + 1] >> Width::kInputShift, fRight, mainRight, echoRight);
    }
  }
  for (; i < count; ++i) {
    const int32_t f = filter(echoMix[i] >> Width::kInputShift);
    StoreMixed<Width>(out, mainMix[i] >> Width::kInputShift, f, mainLeft, echoLeft);
  }
  dsp.echo_position = position;
  // fir_index counts every input, kept below 2^31 so that it stays defined.
  dsp.fir_index = static_cast<int32_t>((static_cast<uint32_t>(firIndex) + static_cast<uint32_t>(count)) & 0x7FFFFFFF);
  std::copy(ring, ring + kHistorySize, dsp.fir_history);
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
