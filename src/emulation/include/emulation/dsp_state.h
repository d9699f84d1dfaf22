// Derived S-DSP state: the eight voices, the echo unit and the mix accumulators,
// kept in the units the mixer works in (envelope and position accumulators with
// 14 fraction bits, volumes and gains in 1/128).
#pragma once

#include <atomic>
#include <cstdint>

namespace sorvel {

// A value that the user-interface thread may write while the audio thread reads
// it once per use (fade volumes, the voice mutes). Relaxed ordering is
// enough: each is a single independent value, and on common hardware the access
// compiles to a plain load or store, so the hot path pays nothing.
template <typename T>
class RelaxedAtomic {
 public:
  constexpr RelaxedAtomic(T value = T()) noexcept : value_(value) {}
  RelaxedAtomic(const RelaxedAtomic& other) noexcept : value_(other.load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept {
    store(other.load());
    return *this;
  }
  RelaxedAtomic& operator=(T value) noexcept {
    store(value);
    return *this;
  }
  operator T() const noexcept { return load(); }
  T load() const noexcept { return value_.load(std::memory_order_relaxed); }
  void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

inline constexpr int kMaxMixSamples = 16384;  // largest count one mix call may ask for
inline constexpr int kEchoLineSize = 15 * 512 * 2;
inline constexpr uint32_t kEnvelopeNever = 0xFFFFFFFFu;

enum VoicePhase : int32_t { kPhaseSilent = 0, kPhaseAttack, kPhaseDecay, kPhaseSustain, kPhaseRelease };
enum VoiceKind : int32_t { kKindSample = 0, kKindNoise = 1 };
enum EnvelopeMode : int32_t {
  kEnvelopeNone = 0,
  kEnvelopeAdsr,
  kEnvelopeDirectGain,
  kEnvelopeIncrease,
  kEnvelopeDecrease
};

// One of the eight voices. Units: "steps" are envelope steps (the envelope
// runs 0..127); "1/16384" marks fixed point with 14 fraction bits; volumes and
// levels are in 1/128; times are in milliseconds of the full 127-step span.
struct VoiceState {
  // VoicePhase: silent (not sounding; the voice loop skips it), attack, decay,
  // sustain, release.
  int32_t phase = kPhaseSilent;
  // VoiceKind: plays its BRR sample, or the shared noise generator (NON bit).
  int32_t kind = kKindSample;
  // VOLL and VOLR as signed values, -128..127, in 1/128; in mono the quieter
  // side holds the louder side's value.
  int16_t volume_left = 0;
  int16_t volume_right = 0;
  // Source samples per second: ((PITCHH * 256 + PITCHL) & $3FFF) * 8, so
  // PITCH $1000 (the sample's own rate, 32000 Hz on the chip) gives 32768,
  // 2.4 % fast; for a noise voice, the noise frequency in Hz at key-on.
  uint32_t pitch = 0;
  // Fraction of a source sample not yet passed, in 1/16384 of a sample (0..$3FFF).
  int32_t position_fraction = 0;
  // Per output frame (index i of the interleaved mix), this voice's output
  // as pitch modulator of voice v+1: ((sample * envelope) >> 15) & $7F, 0..127.
  int16_t modulator_output[kMaxMixSamples] = {};
  // 1 once a block header with end and loop bits set was decoded: at the end
  // of the end block the voice jumps to the directory's loop address.
  uint8_t loop_flag = 0;
  // Current envelope height in steps, 0..127 (ENVX reads it while keyed).
  int32_t envelope = 0;
  // Effective gains, envelope * volume >> 7, signed: the voice adds
  // sample * level >> 6 to the mix (mono uses the left only).
  int16_t level_left = 0;
  int16_t level_right = 0;
  // Height in steps at which the current phase ends.
  int16_t envelope_target = 0;
  // Pending envelope movement in 1/16384 step; a step is taken each time it
  // reaches $4000.
  uint32_t envelope_error = 0;
  // Added to envelope_error per output frame, in 1/16384 step; 0 holds the envelope.
  uint32_t envelope_rate = 0;
  // The phase time envelope_rate was computed from, in ms (0: none, the
  // envelope stands), kept so a new output rate can recompute the rate.
  uint32_t envelope_time = 0;
  // Envelope movement per step: -1 down, +1 up, 0 held.
  int32_t envelope_direction = 0;
  // Phase times in ms for the full 127-step span, from the ADSR or GAIN
  // tables; kEnvelopeNever for a phase that never moves. Release is always 8.
  uint32_t attack_time = 0;
  uint32_t decay_time = 0;
  uint32_t sustain_time = 0;
  uint32_t release_time = 0;
  // ADSR2 bits 5-7, 0..7: decay ends at (level + 1) * 127 >> 3 steps; 7 skips decay.
  uint32_t sustain_level = 0;
  // The decoded source sample now sounding, 16-bit signed.
  int16_t current_sample = 0;
  // The 16 samples of the current BRR block, 16-bit signed.
  int16_t decoded[16] = {};
  // BRR filter history: the last decoded sample and the one before it.
  int16_t brr_old = 0;
  int16_t brr_older = 0;
  // SRCN at key-on: the sample's entry in the directory at DIR * 256.
  uint16_t sample_number = 0;
  // 1 while the current block carries the end bit.
  uint8_t last_block = 0;
  // 1 when a block must be decoded before the next output frame (key-on, rebuild).
  uint8_t needs_decode = 0;
  // Sound-RAM address ($0000..$FFFF) of the next 9-byte BRR block to decode.
  uint32_t block_address = 0;
  // Index in decoded of the next source sample: 1..16 once decoding began,
  // the sounding one being decoded[index - 1]; 0 after key-on.
  uint32_t block_index = 0;
  // This voice's output is added to the echo input (EON bit, with echo writes on).
  bool feeds_echo = false;
  // EnvelopeMode in force: none (after key-on or key-off, until the registers
  // are applied), ADSR, direct gain, GAIN increase, GAIN decrease.
  int32_t envelope_mode = kEnvelopeNone;
};

// The main output gain a song starts at and returns to after any MVOLL/MVOLR
// change, in 1/128; the player's fade steps down from it.
inline constexpr int16_t kMainVolume = 300;

struct DspState {
  VoiceState voices[8];
  RelaxedAtomic<int16_t> main_volume_left = kMainVolume;
  RelaxedAtomic<int16_t> main_volume_right = kMainVolume;
  RelaxedAtomic<int16_t> echo_volume_left = 0;
  RelaxedAtomic<int16_t> echo_volume_right = 0;
  int32_t echo_active_mask = 0;
  int32_t echo_feedback = 0;
  int32_t echo_position = 0;
  int32_t echo_length = 1;
  int32_t echo_writes_enabled = 0;
  int32_t echo_channel_mask = 0;
  int32_t pitch_mod_mask = 0;
  int32_t fir_taps[8] = {};
  bool muted = true;
  int32_t output_rate = 32000;
  bool stereo = true;
  bool sixteen_bit = true;
  int32_t noise_generator = 1;
  RelaxedAtomic<int32_t> dialog_mute[8] = {};  // voice mutes "Channel 1" .. "Channel 8", set from outside
  int32_t echo_line[kEchoLineSize] = {};
  int32_t fir_history[16] = {};
  int32_t fir_index = 0;
  int32_t mix_main[kMaxMixSamples] = {};
  int32_t mix_echo[kMaxMixSamples] = {};
  // The two sums as they stood before a muted voice ran, put back after it.
  int32_t mix_set_aside[2 * kMaxMixSamples] = {};
};

}  // namespace sorvel
