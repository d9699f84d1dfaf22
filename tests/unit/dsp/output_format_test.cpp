// What a change of the output format does to a DSP that already holds a song:
// everything derived from the rate and the channel count follows, and the
// silences the player set (the tweak dialog's mute at key-on, the fade's echo)
// stay.
#include <gtest/gtest.h>

#include "emulation/dsp_internal.h"
#include "unit/dsp/dsp_fixture.h"

namespace sorvel::test {
namespace {

TEST(OutputFormat, RatesAndMonoRuleFollowTheFormat) {
  auto unit = MakeDspUnit(32000, true);
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 2, true), kTestSampleStart);
  WriteVoice(*unit, 0, kVolL, 0x7F);
  WriteVoice(*unit, 0, kVolR, 0x00);
  WriteVoice(*unit, 0, kAdsr1, 0x80);  // attack 4100 ms
  WriteDsp(*unit, kKon, 0x01);
  WriteDsp(*unit, kEvolL, 0x10);
  WriteDsp(*unit, kEvolR, 0xC0);  // -64
  const VoiceState& voice = unit->dsp.voices[0];
  ASSERT_EQ(voice.envelope_rate, 15u);

  SetDspOutputFormat(*unit, 8000, false, true);
  EXPECT_EQ(voice.envelope_rate, 63u) << "trunc(127000 / 4100 * 16384 / 8000)";
  EXPECT_EQ(voice.volume_right, 127) << "mono: the quiet side takes the loud one";
  EXPECT_EQ(unit->dsp.echo_volume_left, -64);

  SetDspOutputFormat(*unit, 32000, true, true);
  EXPECT_EQ(voice.envelope_rate, 15u);
  EXPECT_EQ(voice.volume_left, 127);
  EXPECT_EQ(voice.volume_right, 0) << "stereo again: the register's own value";
  EXPECT_EQ(unit->dsp.echo_volume_left, 16);
  EXPECT_EQ(unit->dsp.echo_volume_right, -64);
}

TEST(OutputFormat, SilencesThePlayerSetStaySilent) {
  auto unit = MakeDspUnit(32000, true);
  unit->dsp.dialog_mute[0] = 1;  // "Channel 1": voice 1
  WriteVoice(*unit, 1, kVolL, 0x40);
  WriteVoice(*unit, 1, kVolR, 0x20);
  WriteDsp(*unit, kKon, 0x02);
  WriteDsp(*unit, kEvolL, 0x30);
  unit->dsp.echo_volume_left = 0;  // the fade takes the echo away
  unit->dsp.echo_volume_right = 0;

  SetDspOutputFormat(*unit, 44100, false, true);
  EXPECT_EQ(unit->dsp.voices[1].volume_left, 0);
  EXPECT_EQ(unit->dsp.voices[1].volume_right, 0);
  EXPECT_EQ(unit->dsp.echo_volume_left, 0);
  EXPECT_EQ(unit->dsp.echo_volume_right, 0);
}

}  // namespace
}  // namespace sorvel::test
