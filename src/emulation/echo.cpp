// The echo unit: which voices feed it, the length of its delay line, and the
// output path while it is active, where the delayed signal passes an
// eight-tap filter, feeds back into the line and is mixed into the output.
// The delay line is the emulation's own memory, not sound RAM.
#include <algorithm>
#include <cstring>

#include "dsp_internal.h"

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

// The echo runs in block passes. Within a block no longer than the delay line
// every delay slot is read before it is overwritten, so a block can first read
// all its delayed inputs, then filter them all, then write the feedback and the
// output: three plain loops over arrays, which the compiler vectorises, with the
// same integer arithmetic as taking one sample at a time. (Every sum and
// product fits in 32 bits, so the order of the additions does not matter.)
//
// The filter reads its eight taps from one array: the history (the last inputs
// before the block, oldest first) followed by the block's inputs. In stereo the
// inputs interleave both sides, so same-side taps are two entries apart; mono
// keeps eight single-channel entries. Stereo takes the left volumes for even
// samples and the right ones for odd samples; mono the left ones throughout.
constexpr int kEchoBlock = 256;

// filtered[i] = (the eight taps over delayed[i], delayed[i - distance], ...) >> 7,
// before clipping. The plain loop vectorises; where the compiler can build a
// second copy for AVX2 (x86-64 with ifunc support) the loader picks the one the
// processor runs, and either copy gives the same integers.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define SORVEL_ECHO_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SORVEL_ECHO_CLONES
#endif

template <int kDistance>
inline void FilterBlock(const int32_t* delayed, int count, const int32_t* taps, int32_t* filtered) {
  for (int i = 0; i < count; ++i) {
    int32_t f = delayed[i] * taps[0];
    for (int k = 1; k < 8; ++k) f += delayed[i - kDistance * k] * taps[k];
    filtered[i] = f >> 7;
  }
}

SORVEL_ECHO_CLONES void FilterStereo(const int32_t* delayed, int count, const int32_t* taps, int32_t* filtered) {
  FilterBlock<2>(delayed, count, taps, filtered);
}

SORVEL_ECHO_CLONES void FilterMono(const int32_t* delayed, int count, const int32_t* taps, int32_t* filtered) {
  FilterBlock<1>(delayed, count, taps, filtered);
}

// fed[i] = (filtered[i] * feedback >> 7) + (echoMix[i] >> shift): what goes back into the line.
SORVEL_ECHO_CLONES void FeedBack(const int32_t* filtered, const int32_t* echoMix, int count, int32_t feedback,
                                 int shift, int32_t* fed) {
  for (int i = 0; i < count; ++i) fed[i] = (filtered[i] * feedback >> 7) + (echoMix[i] >> shift);
}

struct MixVolumes {
  int32_t main_left, main_right, echo_left, echo_right;
  int shift;
  int32_t low, high;
};

inline int32_t MixOne(int32_t main, int32_t filtered, int32_t mainVolume, int32_t echoVolume, const MixVolumes& v) {
  return std::clamp(((main >> v.shift) * mainVolume >> 7) + (filtered * echoVolume >> 7), v.low, v.high);
}

// Stereo from a left sample: even samples take the left volumes, odd ones the right.
SORVEL_ECHO_CLONES void MixStereo(const int32_t* mainMix, const int32_t* filtered, int count, const MixVolumes& v,
                                  int32_t* mixed) {
  int i = 0;
  for (; i + 1 < count; i += 2) {
    mixed[i] = MixOne(mainMix[i], filtered[i], v.main_left, v.echo_left, v);
    mixed[i + 1] = MixOne(mainMix[i + 1], filtered[i + 1], v.main_right, v.echo_right, v);
  }
  if (i < count) mixed[i] = MixOne(mainMix[i], filtered[i], v.main_left, v.echo_left, v);
}

SORVEL_ECHO_CLONES void MixMono(const int32_t* mainMix, const int32_t* filtered, int count, const MixVolumes& v,
                                int32_t* mixed) {
  for (int i = 0; i < count; ++i) mixed[i] = MixOne(mainMix[i], filtered[i], v.main_left, v.echo_left, v);
}

template <bool kStereo, typename Width>
void EchoBlock(DspState& dsp, uint8_t*& out, int offset, int count, const OutputVolumes& volumes) {
  constexpr int kHistorySize = kStereo ? 16 : 8;
  const int32_t length = dsp.echo_length;
  const uint32_t firIndex = static_cast<uint32_t>(dsp.fir_index);
  int32_t* const line = dsp.echo_line;

  // inputs[kHistorySize + i] is the block's input i; the entries before it are
  // the earlier inputs, which the history holds at (input number) mod its size.
  alignas(32) int32_t inputs[kHistorySize + kEchoBlock] = {};
  for (int j = 1; j <= kHistorySize; ++j)
    inputs[kHistorySize - j] = dsp.fir_history[(firIndex - static_cast<uint32_t>(j)) & (kHistorySize - 1)];
  int32_t* const delayed = inputs + kHistorySize;
  const int32_t position = dsp.echo_position;
  if (length == 0) {
    std::fill_n(delayed, count, 0);
  } else {
    const int firstRun = std::min(count, static_cast<int>(length - position));
    std::copy_n(line + position, firstRun, delayed);
    std::copy_n(line, count - firstRun, delayed + firstRun);
  }

  int32_t taps[8] = {};
  std::copy(dsp.fir_taps, dsp.fir_taps + 8, taps);
  alignas(32) int32_t filtered[kEchoBlock];
  if constexpr (kStereo)
    FilterStereo(delayed, count, taps, filtered);
  else
    FilterMono(delayed, count, taps, filtered);
  for (int i = 0; i < count; ++i) filtered[i] = Width::Clip(filtered[i]);

  // The fed-back value is not clipped; the clipped filter output keeps it small.
  const int32_t* const echoMix = dsp.mix_echo + offset;
  const int32_t* const mainMix = dsp.mix_main + offset;
  alignas(32) int32_t fed[kEchoBlock];
  FeedBack(filtered, echoMix, count, dsp.echo_feedback, Width::kInputShift, fed);
  if (length != 0) {
    const int firstRun = std::min(count, static_cast<int>(length - position));
    std::copy_n(fed, firstRun, line + position);
    std::copy_n(fed + firstRun, count - firstRun, line);
    const int32_t at = position + count;
    dsp.echo_position = at >= length ? at - length : at;
  } else {
    // No delay: the single slot takes every value and keeps the last one.
    if (count > 0) line[0] = fed[count - 1];
    dsp.echo_position = 0;
  }

  alignas(32) int32_t mixed[kEchoBlock];
  const MixVolumes mix{volumes.main_left,  volumes.main_right, volumes.echo_left, volumes.echo_right,
                       Width::kInputShift, Width::kLow,        Width::kHigh};
  if (!kStereo) {
    MixMono(mainMix, filtered, count, mix, mixed);
  } else if ((offset & 1) == 0) {
    MixStereo(mainMix, filtered, count, mix, mixed);
  } else {
    // A sample-by-sample pass may start on a right sample.
    for (int i = 0; i < count; ++i) {
      const bool right = (offset + i) & 1;
      mixed[i] = MixOne(mainMix[i], filtered[i], right ? mix.main_right : mix.main_left,
                        right ? mix.echo_right : mix.echo_left, mix);
    }
  }
  for (int i = 0; i < count; ++i) Width::Store(out, mixed[i]);

  // fir_index counts every input, kept below 2^31 so that it stays defined.
  for (int i = count - kHistorySize; i < count; ++i)
    dsp.fir_history[(firIndex + static_cast<uint32_t>(i)) & (kHistorySize - 1)] = delayed[i];
  dsp.fir_index = static_cast<int32_t>((firIndex + static_cast<uint32_t>(count)) & 0x7FFFFFFF);
}

// One sample at a time, for a delay line shorter than a block (a one-sample
// line until EDL is first applied): there a block would read slots it has
// already written.
template <bool kStereo, typename Width>
void EchoSample(DspState& dsp, uint8_t*& out, int i, const OutputVolumes& volumes) {
  EchoBlock<kStereo, Width>(dsp, out, i, 1, volumes);
}

template <bool kStereo, typename Width>
void EchoOutput(DspState& dsp, uint8_t* out, int count, const OutputVolumes& volumes) {
  const int32_t length = dsp.echo_length;
  const int block = length == 0 || length >= kEchoBlock ? kEchoBlock : 0;
  int i = 0;
  if (block != 0) {
    for (; i < count; i += block) EchoBlock<kStereo, Width>(dsp, out, i, std::min(block, count - i), volumes);
  } else {
    for (; i < count; ++i) EchoSample<kStereo, Width>(dsp, out, i, volumes);
  }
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
