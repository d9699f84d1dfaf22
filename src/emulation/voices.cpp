// The voice loop: every sounding voice steps its envelope, walks its BRR
// sample at its pitch (or plays noise) and adds its output into the mix
// accumulators, once per output frame. Pitch modulation lets voice v-1 bend
// voice v's pitch frame by frame.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "dsp_internal.h"

namespace sorvel {

const uint16_t kNoiseFrequency[32] = {0,    16,   21,   25,   31,   42,   50,   63,    84,    100,  125,
                                      167,  200,  250,  333,  400,  500,  667,  800,   1000,  1300, 1600,
                                      2000, 2700, 3200, 4000, 5300, 6400, 8000, 10700, 16000, 32000};

namespace {

// The output of a voice is sample * level >> 6.
constexpr int kVoiceOutputShift = 6;

// One noise generator serves all voices: a 32-bit shift register whose bit
// 31, when it comes up, is fed back into bits 0 and 18; its low 15 bits are
// the signed noise value.
inline int32_t NoiseValue(int32_t generator) { return ((generator & 0x7FFF) ^ 0x4000) - 0x4000; }

inline int32_t AdvanceNoise(int32_t generator) {
  uint32_t next = static_cast<uint32_t>(generator) << 1;
  if (next & 0x80000000u) next ^= 0x40001u;
  return static_cast<int32_t>(next);
}

// Source samples per output frame, with 14 fraction bits. The mono path
// takes the frequency one higher before dividing.
template <bool kStereo>
inline int32_t ComputeStep(uint32_t hz, int32_t rate) {
  if (hz == 0 || rate <= 0) return 0;
  if constexpr (kStereo)
    return static_cast<int32_t>(hz * 16384.0 / rate);
  else
    return static_cast<int32_t>((hz + 1.0) * 16384.0 / rate);
}

// Pitch of a voice modulated by the previous voice's recorded output m (0-127).
inline uint32_t ModulatedPitch(uint32_t pitch, int32_t m) { return (pitch * static_cast<uint32_t>(m + 1)) >> 8; }

// The two adds of a stereo frame stay scalar: GCC packs them into one vector,
// which costs more instructions than it saves.
#if defined(__GNUC__) && !defined(__clang__)
#define SORVEL_SCALAR_FRAMES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define SORVEL_SCALAR_FRAMES
#endif

// The loop position is kept as the index of the next sample in decoded
// (1-16); the sounding sample is always decoded[index - 1], so a frame that
// moves no source sample reads the same value again and the loop needs no
// branch on whether the source moved.
//
// Whether the voice feeds the echo and whether it takes part in pitch
// modulation are template arguments, so the common loop carries neither test.
template <bool kStereo, bool kNoise, bool kEcho, bool kModulation>
SORVEL_SCALAR_FRAMES void RunVoice(SoundUnit& unit, int v, int count, bool modulatesNext, bool modulated) {
  static_assert(kStereo || !kModulation, "mono applies no pitch modulation");
  DspState& dsp = unit.dsp;
  VoiceState& voice = dsp.voices[v];
  constexpr int kFrame = kStereo ? 2 : 1;
  const int32_t rate = dsp.output_rate;
  const int16_t* const modulator = modulated ? dsp.voices[v - 1].modulator_output : nullptr;

  uint32_t hz = kNoise ? kNoiseFrequency[unit.apu.dsp[kRegFlg] & kFlgNoiseRate] : voice.pitch;
  if (modulated) hz = ModulatedPitch(voice.pitch, modulator[0]);
  int32_t step = ComputeStep<kStereo>(hz, rate);
  // The modulated step takes only 128 values; it is recomputed when m changes.
  int32_t lastModulator = modulated ? modulator[0] : -1;

  if (voice.needs_decode) {
    DecodeBrrBlock(unit, v);
    voice.needs_decode = 0;
    voice.block_index = 1;
    voice.current_sample = voice.decoded[0];
  }

  int32_t current = voice.current_sample;
  int32_t sample = kNoise ? NoiseValue(dsp.noise_generator) : current;
  // The levels the output was last computed with: envelope steps reach the
  // output only with the next source sample.
  int32_t levelLeft = voice.level_left;
  int32_t levelRight = voice.level_right;
  bool levelsPending = false;
  int32_t outLeft = sample * levelLeft >> kVoiceOutputShift;
  int32_t outRight = kStereo ? sample * levelRight >> kVoiceOutputShift : 0;
  int32_t position = voice.position_fraction;
  uint32_t index = voice.block_index;
  uint32_t envelopeError = voice.envelope_error;
  uint32_t envelopeRate = voice.envelope_rate;
  const int16_t* const decoded = voice.decoded;
  // A voice that feeds the echo adds into mix_echo only; MixVoices adds
  // mix_echo into mix_main when all voices have run.
  int32_t* const mix = kEcho ? dsp.mix_echo : dsp.mix_main;

  for (int i = 0; i < count; i += kFrame) {
    if constexpr (!kNoise) {
      // A run of frames with neither an envelope step nor the end of the
      // block, and no level change waiting, only reads the next sample and
      // mixes it: the position grows by step a frame and the sample is
      // decoded[index - 1 + (position >> 14)] throughout. Its length is
      // worked out once, so the frames test nothing. A voice whose pitch is
      // modulated changes its step within the run and takes the full path;
      // one that only modulates the next voice also records its output,
      // with the envelope fixed for the run.
      if (!levelsPending && index - 1 < 16 && !(kModulation && modulated)) {
        uint32_t run = static_cast<uint32_t>((count - i + kFrame - 1) / kFrame);
        if (envelopeError >= kEnvelopeStep)
          run = 0;
        else if (envelopeRate != 0)
          run = std::min(run, (kEnvelopeStep - 1 - envelopeError) / envelopeRate);
        if (step > 0) {
          const uint32_t room = ((17 - index) << 14) - 1 - static_cast<uint32_t>(position);
          run = std::min(run, room / static_cast<uint32_t>(step));
        }
        if (run != 0) {
          const int16_t* const from = decoded + (index - 1);
          uint32_t total = static_cast<uint32_t>(position);
          int32_t* to = mix + i;
          [[maybe_unused]] int16_t* recorded = voice.modulator_output + i;
          [[maybe_unused]] const int32_t envelope = voice.envelope;
          for (uint32_t k = 0; k < run; ++k) {
            total += static_cast<uint32_t>(step);
            current = from[total >> 14];
            const int32_t left = current * levelLeft >> kVoiceOutputShift;
            to[0] += left;
            if constexpr (kStereo) {
              const int32_t right = current * levelRight >> kVoiceOutputShift;
              to[1] += right;
            }
            to += kFrame;
            if constexpr (kModulation) {
              *recorded = static_cast<int16_t>(((current * envelope) >> 15) & 0x7F);
              recorded += kFrame;
            }
          }
          envelopeError += run * envelopeRate;
          index += total >> 14;
          position = static_cast<int32_t>(total & (kPositionStep - 1));
          i += static_cast<int>(run) * kFrame;
          if (i >= count) break;
        }
      }
    }
    envelopeError += envelopeRate;
    if (envelopeError >= kEnvelopeStep) [[unlikely]] {
      voice.envelope_error = envelopeError;
      const bool sounding = AdvanceEnvelope(unit, v);
      envelopeError = voice.envelope_error;
      envelopeRate = voice.envelope_rate;
      levelsPending = true;
      if (!sounding) break;
    }

    position += step;
    const uint32_t moved = static_cast<uint32_t>(position >> 14);
    position &= kPositionStep - 1;
    uint32_t next = index + moved;
    if (next > 16) [[unlikely]] {
      // Past the block. At the lowest rates and highest pitches one frame can
      // pass a whole block; walk on through the next one rather than read past decoded.
      bool ended = false;
      while (next > 16) {
        next -= 16;
        if (voice.last_block) {
          unit.apu.dsp[kRegEndx] |= static_cast<uint8_t>(1 << v);
          if (!voice.loop_flag) {
            EndVoice(unit, v);
            ended = true;
            break;
          }
          voice.last_block = 0;
          voice.block_address =
              ReadRamWord(unit, DirectoryEntryAddress(unit, static_cast<uint8_t>(voice.sample_number)) + 2);
        }
        DecodeBrrBlock(unit, v);
      }
      if (ended) break;
    }
    index = next;
    current = decoded[(next - 1) & 15];
    if (levelsPending && moved != 0) [[unlikely]] {
      levelLeft = voice.level_left;
      levelRight = voice.level_right;
      levelsPending = false;
    }
    if constexpr (kNoise) {
      if (moved != 0) {
        dsp.noise_generator = AdvanceNoise(dsp.noise_generator);
        sample = NoiseValue(dsp.noise_generator);
        outLeft = sample * levelLeft >> kVoiceOutputShift;
        if constexpr (kStereo) outRight = sample * levelRight >> kVoiceOutputShift;
      }
    } else {
      // A frame that moves no source sample reads the same sample again, so
      // the output can be recomputed every frame without a branch.
      outLeft = current * levelLeft >> kVoiceOutputShift;
      if constexpr (kStereo) outRight = current * levelRight >> kVoiceOutputShift;
    }

    mix[i] += outLeft;
    if constexpr (kStereo) mix[i + 1] += outRight;

    if constexpr (kModulation) {
      if (modulatesNext) voice.modulator_output[i] = static_cast<int16_t>(((current * voice.envelope) >> 15) & 0x7F);
      if (modulated && modulator[i] != lastModulator) {
        lastModulator = modulator[i];
        step = ComputeStep<kStereo>(ModulatedPitch(voice.pitch, lastModulator), rate);
      }
    }
  }
  voice.current_sample = static_cast<int16_t>(current);
  voice.position_fraction = position;
  voice.block_index = index;
  voice.envelope_error = envelopeError;
}

// Picks the loop for the voice's echo and pitch-modulation roles.
template <bool kStereo, bool kNoise>
void RunVoiceAs(SoundUnit& unit, int v, int count, bool modulatesNext, bool modulated) {
  const bool echo = unit.dsp.voices[v].feeds_echo;
  if (kStereo && (modulatesNext || modulated)) {
    if (echo)
      RunVoice<kStereo, kNoise, true, kStereo>(unit, v, count, modulatesNext, modulated);
    else
      RunVoice<kStereo, kNoise, false, kStereo>(unit, v, count, modulatesNext, modulated);
  } else if (echo) {
    RunVoice<kStereo, kNoise, true, false>(unit, v, count, false, false);
  } else {
    RunVoice<kStereo, kNoise, false, false>(unit, v, count, false, false);
  }
}

template <bool kStereo>
void RunVoiceOf(SoundUnit& unit, int v, int count, bool modulatesNext) {
  if (unit.dsp.voices[v].kind == kKindNoise) {
    RunVoiceAs<kStereo, true>(unit, v, count, modulatesNext, false);
  } else {
    const bool modulated = kStereo && v > 0 && ((static_cast<uint32_t>(unit.dsp.pitch_mod_mask) >> v) & 1);
    RunVoiceAs<kStereo, false>(unit, v, count, modulatesNext, modulated);
  }
}

// A voice muted from the core tweak dialog runs on (envelope, position, ENDX,
// the pitch it hands the next voice) but adds nothing to the output: the sums
// are put back as they were before it ran.
template <bool kStereo>
[[gnu::noinline]] void RunMutedVoice(SoundUnit& unit, int v, int count, bool modulatesNext) {
  DspState& dsp = unit.dsp;
  const bool echo = dsp.voices[v].feeds_echo;
  int32_t* const savedMain = dsp.mix_set_aside;
  int32_t* const savedEcho = dsp.mix_set_aside + kMaxMixSamples;
  const size_t n = static_cast<size_t>(count);
  std::copy_n(dsp.mix_main, n, savedMain);
  if (echo) std::copy_n(dsp.mix_echo, n, savedEcho);
  RunVoiceOf<kStereo>(unit, v, count, modulatesNext);
  std::copy_n(savedMain, n, dsp.mix_main);
  if (echo) std::copy_n(savedEcho, n, dsp.mix_echo);
}

template <bool kStereo>
void MixVoices(SoundUnit& unit, int count) {
  DspState& dsp = unit.dsp;
  const uint32_t pmon = static_cast<uint32_t>(dsp.pitch_mod_mask);
  for (int v = 0; v < 8; ++v) {
    VoiceState& voice = dsp.voices[v];
    const bool modulatesNext = (pmon >> (v + 1)) & 1;
    if (modulatesNext) std::memset(voice.modulator_output, 0, sizeof(int16_t) * static_cast<size_t>(count));
    if (voice.phase == kPhaseSilent) continue;
    // "Channel 1" (flag 0) is voice 1, "Channel 8" (flag 7) voice 0.
    if (dsp.dialog_mute[(v + 7) & 7].load() != 0) [[unlikely]] {
      RunMutedVoice<kStereo>(unit, v, count, modulatesNext);
    } else {
      RunVoiceOf<kStereo>(unit, v, count, modulatesNext);
    }
  }
  // The main mix is every voice: those that feed the echo were summed apart.
  if (dsp.echo_active_mask != 0)
    for (int i = 0; i < count; ++i) dsp.mix_main[i] += dsp.mix_echo[i];
}

}  // namespace

void MixVoicesStereo(SoundUnit& unit, int count) { MixVoices<true>(unit, count); }

void MixVoicesMono(SoundUnit& unit, int count) { MixVoices<false>(unit, count); }

}  // namespace sorvel
