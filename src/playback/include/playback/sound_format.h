// The output format handed to the audio device, laid out as a PCM wave-format
// record, and how it is read from and written to the settings.
#pragma once

#include <cstdint>

namespace sorvel {

class SettingsStore;

struct SoundFormat {
  uint16_t format_tag = 1;  // PCM
  uint16_t channels = 2;
  uint32_t sample_rate = 32000;
  uint32_t bytes_per_second = 128000;  // sample_rate * block_align
  uint16_t block_align = 4;            // channels * bits / 8
  uint16_t bits = 16;
  uint16_t extra_size = 0;
};

// The rates the options offer. Each is a multiple of 100, so 1/100 second of
// sound is always a whole number of frames.
inline constexpr uint32_t kOfferedSampleRates[] = {8000, 16000, 23900, 32000, 44100, 48000};

// A complete record for rate, bits and channels. A rate outside the offered
// ones gives 32000, bits other than 8 or 16 give 16, channels other than 1 or 2
// give 2, so the result is always one the driver can play.
SoundFormat MakeSoundFormat(uint32_t rate, uint16_t bits, uint16_t channels);

// The format stored as "Frequency", "BitDepth" and "Channels" (defaults 32000,
// 16 and 2), with the same fallbacks as MakeSoundFormat.
SoundFormat SoundFormatFromSettings(SettingsStore& settings);

// Stores the format's rate, bits and channels under the same three keys.
void WriteSoundFormat(SettingsStore& settings, const SoundFormat& format);

// True when the record is one the driver can fill exactly: PCM, 1 or 2
// channels, 8 or 16 bits, a rate that is a multiple of 100 from 8000 to 48000,
// and block_align and bytes_per_second that agree with them.
bool IsPlayableSoundFormat(const SoundFormat& format);

}  // namespace sorvel
