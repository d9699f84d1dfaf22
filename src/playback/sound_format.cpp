/*
 * Builds, stores and checks the description of the sound output. Values that are not offered are
 * replaced by defaults in MakeSoundFormat, which also works out the dependent sizes, and formats
 * read from the settings pass through it. IsPlayableSoundFormat repairs nothing: it accepts or
 * rejects a complete format by rules of its own.
 */
#include "playback/sound_format.h"

#include <algorithm>

#include "settings/settings_store.h"

namespace sorvel {

namespace {

constexpr uint32_t kDefaultRate = 32000;
constexpr uint16_t kDefaultBits = 16;
constexpr uint16_t kDefaultChannels = 2;

bool IsOfferedRate(uint32_t rate) {
  return std::find(std::begin(kOfferedSampleRates), std::end(kOfferedSampleRates), rate) !=
         std::end(kOfferedSampleRates);
}

}  // namespace

SoundFormat MakeSoundFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
  SoundFormat format;
  format.sample_rate = IsOfferedRate(rate) ? rate : kDefaultRate;
  format.bits = (bits == 8 || bits == 16) ? bits : kDefaultBits;
  format.channels = (channels == 1 || channels == 2) ? channels : kDefaultChannels;
  // Bytes for one sample on all channels: 2 channels of 16 bits give 4, and at 32000 Hz that makes
  // 128000 bytes per second.
  format.block_align = static_cast<uint16_t>(format.channels * format.bits / 8);
  format.bytes_per_second = format.sample_rate * format.block_align;
  return format;
}

SoundFormat SoundFormatFromSettings(SettingsStore& settings) {
  // Out-of-range numbers (negative, or beyond 16 bits) must fall back too, not
  // wrap around into an offered value.
  auto read = [&](const char* key, int32_t fallback) {
    return settings.GetProfileInt(kSettingsSection, key, fallback);
  };
  const int32_t rate = read("Frequency", kDefaultRate);
  const int32_t bits = read("BitDepth", kDefaultBits);
  const int32_t channels = read("Channels", kDefaultChannels);
  // The tests come before the casts because a cast to 16 bits would turn 65552 into 16, an
  // accepted depth.
  return MakeSoundFormat(rate > 0 ? static_cast<uint32_t>(rate) : 0,
                         (bits == 8 || bits == 16) ? static_cast<uint16_t>(bits) : kDefaultBits,
                         (channels == 1 || channels == 2) ? static_cast<uint16_t>(channels) : kDefaultChannels);
}

// The two derived sizes are not stored; SoundFormatFromSettings works them out again.
void WriteSoundFormat(SettingsStore& settings, const SoundFormat& format) {
  settings.WriteProfileInt(kSettingsSection, "Frequency", static_cast<int32_t>(format.sample_rate));
  settings.WriteProfileInt(kSettingsSection, "BitDepth", format.bits);
  settings.WriteProfileInt(kSettingsSection, "Channels", format.channels);
}

bool IsPlayableSoundFormat(const SoundFormat& format) {
  constexpr uint32_t kLowestRate = 8000;
  constexpr uint32_t kHighestRate = 48000;
  if (format.format_tag != 1) return false;
  if (format.channels != 1 && format.channels != 2) return false;
  if (format.bits != 8 && format.bits != 16) return false;
  // Any multiple of 100 in the range passes, so 44100 is accepted and 44150 is not.
  if (format.sample_rate < kLowestRate || format.sample_rate > kHighestRate || format.sample_rate % 100 != 0) {
    return false;
  }
  // Recomputed so that a format whose sizes contradict its rate, depth and channels is rejected. A
  // tag of 1 above means plain PCM.
  const uint32_t blockAlign = format.channels * format.bits / 8u;
  return format.block_align == blockAlign && format.bytes_per_second == format.sample_rate * blockAlign;
}

}  // namespace sorvel
