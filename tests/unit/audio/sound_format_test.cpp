/*
 * Checks that sound formats come out complete and playable, whether built from plain numbers or
 * read from stored settings, and that unsupported values are replaced. One table drives both
 * routes through the same field checks, so they must agree on the fallbacks.
 */
#include "playback/sound_format.h"

#include <gtest/gtest.h>

#include "settings/settings_store.h"

namespace sorvel {
namespace {

struct FormatCase {
  uint32_t rate;
  uint16_t bits;
  uint16_t channels;
  uint32_t expectedRate;
  uint16_t expectedBits;
  uint16_t expectedChannels;
};

void ExpectRecord(const SoundFormat& f, const FormatCase& c) {
  EXPECT_EQ(f.format_tag, 1);
  EXPECT_EQ(f.sample_rate, c.expectedRate);
  EXPECT_EQ(f.bits, c.expectedBits);
  EXPECT_EQ(f.channels, c.expectedChannels);
  // The sizes are worked out from the expected fields, not the requested ones: 16-bit stereo gives
  // 4 bytes a frame, and 128000 bytes a second at 32000 Hz.
  EXPECT_EQ(f.block_align, c.expectedChannels * c.expectedBits / 8);
  EXPECT_EQ(f.bytes_per_second, c.expectedRate * f.block_align);
  EXPECT_EQ(f.extra_size, 0);
  EXPECT_TRUE(IsPlayableSoundFormat(f));
}

// clang-format off
const FormatCase kCases[] = {
    {32000, 16, 2, 32000, 16, 2}, {44100, 16, 2, 44100, 16, 2}, {8000, 8, 1, 8000, 8, 1},
    {23900, 8, 1, 23900, 8, 1},   {48000, 8, 2, 48000, 8, 2},   {16000, 16, 1, 16000, 16, 1},
    // Values the options never offer fall back one field at a time.
    {22050, 16, 2, 32000, 16, 2}, {0, 8, 1, 32000, 8, 1},       {44100, 24, 1, 44100, 16, 1},
    {8000, 8, 6, 8000, 8, 2},     {96000, 0, 0, 32000, 16, 2},
};
// clang-format on

TEST(SoundFormat, RecordsAreCompleteAndOnlyOfferedValuesPass) {
  for (const FormatCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bits << " bits " << c.channels << " ch");
    ExpectRecord(MakeSoundFormat(c.rate, c.bits, c.channels), c);
  }
}

TEST(SoundFormat, SettingsRoundTripAndFallBack) {
  for (const FormatCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bits << " bits " << c.channels << " ch");
    SettingsStore settings;
    settings.WriteProfileInt(kSettingsSection, "Frequency", static_cast<int32_t>(c.rate));
    settings.WriteProfileInt(kSettingsSection, "BitDepth", c.bits);
    settings.WriteProfileInt(kSettingsSection, "Channels", c.channels);
    const SoundFormat read = SoundFormatFromSettings(settings);
    ExpectRecord(read, c);
    SettingsStore again;
    WriteSoundFormat(again, read);
    // The corrected rate is what gets stored: a setting of 22050 is read as 32000 and written back
    // as 32000.
    EXPECT_EQ(again.GetProfileInt(kSettingsSection, "Frequency", 0), static_cast<int32_t>(c.expectedRate));
  }
}

TEST(SoundFormat, AbsentOrWrappingSettingsGiveTheDefaults) {
  SettingsStore empty;
  // ExpectRecord reads just the last three fields, so the zeros stand for inputs that play no
  // part.
  ExpectRecord(SoundFormatFromSettings(empty), {0, 0, 0, 32000, 16, 2});

  // 65544 and 65538 would wrap to 8 bits and 2 channels in 16 bits.
  SettingsStore wrapping;
  wrapping.WriteProfileInt(kSettingsSection, "Frequency", -32000);
  wrapping.WriteProfileInt(kSettingsSection, "BitDepth", 65544);
  // Cut to 16 bits, 65537 would be 1, an accepted channel count, so the expected 2 shows that the
  // value is judged at full width.
  wrapping.WriteProfileInt(kSettingsSection, "Channels", 65537);
  ExpectRecord(SoundFormatFromSettings(wrapping), {0, 0, 0, 32000, 16, 2});

  SettingsStore text;
  // The leading digits count and the suffix is ignored. 23900 differs from the default rate, so a
  // fallback could not pass for it.
  text.WriteProfileString(kSettingsSection, "Frequency", "23900Hz");
  ExpectRecord(SoundFormatFromSettings(text), {0, 0, 0, 23900, 16, 2});
}

}  // namespace
}  // namespace sorvel
