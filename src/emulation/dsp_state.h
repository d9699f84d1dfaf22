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

struct VoiceState {
  int32_t phase = kPhaseSilent;
  int32_t kind = kKindSample;
  int16_t volume_left = 0;
  int16_t volume_right = 0;
  uint32_t pitch = 0;
  int32_t position_fraction = 0;
  int16_t modulator_output[kMaxMixSamples] = {};
  uint8_t loop_flag = 0;
  int32_t envelope = 0;
  int16_t level_left = 0;
  int16_t level_right = 0;
  int16_t envelope_target = 0;
  uint32_t envelope_error = 0;
  uint32_t envelope_rate = 0;
  int32_t envelope_direction = 0;
  uint32_t attack_time = 0;
  uint32_t decay_time = 0;
  uint32_t sustain_time = 0;
  uint32_t release_time = 0;
  uint32_t sustain_level = 0;
  int16_t current_sample = 0;
  int16_t decoded[16] = {};
  int16_t brr_old = 0;
  int16_t brr_older = 0;
  uint16_t sample_number = 0;
  uint8_t last_block = 0;
  uint8_t needs_decode = 0;
  uint32_t block_address = 0;
  uint32_t block_index = 0;
  bool feeds_echo = false;
  int32_t envelope_mode = kEnvelopeNone;
};

struct DspState {
  VoiceState voices[8];
  RelaxedAtomic<int16_t> main_volume_left = 300;
  RelaxedAtomic<int16_t> main_volume_right = 300;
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
};

}  // namespace sorvel
