// Setting ADSR1 bit 7 on a voice that sounds under direct gain: the ADSR takes
// over from the height the gain left. The other modes keep their rules.
#include <gtest/gtest.h>

#include "emulation/dsp_internal.h"
#include "unit/dsp/dsp_fixture.h"

namespace sorvel::test {
namespace {

std::unique_ptr<SoundUnit> UnitWithVoiceUnderGain(uint8_t gain) {
  auto unit = MakeDspUnit();
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 2, true), kTestSampleStart);
  WriteVoice(*unit, 0, kVolL, 0x7F);
  WriteVoice(*unit, 0, kVolR, 0x7F);
  WriteVoice(*unit, 0, kPitchH, 0x10);
  WriteVoice(*unit, 0, kAdsr2, 0xE0);  // sustain level 7, held
  WriteVoice(*unit, 0, kGain, gain);
  WriteDsp(*unit, kKon, 0x01);
  return unit;
}

TEST(EnvelopeSwitch, AdsrTakesOverFromDirectGainAtTheGainsHeight) {
  struct Case {
    const char* name;
    uint8_t gain;
    uint8_t adsr1;
    int32_t phase;
    int32_t envelope;  // right after the write
  };
  const Case cases[] = {
      {"gain 0, attack 10 (40 ms) climbs from 0", 0x00, 0x8A, kPhaseAttack, 0},
      {"gain 64, attack 10 climbs from 64", 0x40, 0x8A, kPhaseAttack, 64},
      {"gain 0, attack skipped: full and held", 0x00, 0x8F, kPhaseSustain, 127},
  };
  for (const Case& c : cases) {
    auto unit = UnitWithVoiceUnderGain(c.gain);
    VoiceState& voice = unit->dsp.voices[0];
    ASSERT_EQ(voice.envelope_mode, kEnvelopeDirectGain) << c.name;
    WriteVoice(*unit, 0, kAdsr1, c.adsr1);
    EXPECT_EQ(voice.envelope_mode, kEnvelopeAdsr) << c.name;
    EXPECT_EQ(voice.phase, c.phase) << c.name;
    EXPECT_EQ(voice.envelope, c.envelope) << c.name;
    RunVoiceFrames(*unit, 32000 * 6 / 100);  // 60 ms: a 40 ms attack has reached the top
    EXPECT_EQ(voice.envelope, 127) << c.name;
    EXPECT_EQ(voice.phase, kPhaseSustain) << c.name;
  }
}

TEST(EnvelopeSwitch, AReleasedVoiceAndTheGainSlopesKeepTheirRules) {
  // Key-off hands the voice to the release; an ADSR write there only stores times.
  auto released = UnitWithVoiceUnderGain(0x7F);
  WriteDsp(*released, kKof, 0x01);
  WriteVoice(*released, 0, kGain, 0x7E);  // direct gain again, during the release
  WriteVoice(*released, 0, kAdsr1, 0x8A);
  EXPECT_EQ(released->dsp.voices[0].phase, kPhaseRelease);

  // Increase and decrease still give way to ADSR only at the next key-on.
  for (uint8_t gain : {uint8_t{0xDF}, uint8_t{0x9F}}) {
    auto unit = UnitWithVoiceUnderGain(gain);
    const int32_t mode = unit->dsp.voices[0].envelope_mode;
    WriteVoice(*unit, 0, kAdsr1, 0x8A);
    EXPECT_EQ(unit->dsp.voices[0].envelope_mode, mode) << "gain $" << std::hex << int(gain);
    WriteDsp(*unit, kKon, 0x01);
    EXPECT_EQ(unit->dsp.voices[0].envelope_mode, kEnvelopeAdsr) << "gain $" << std::hex << int(gain);
  }
}

}  // namespace
}  // namespace sorvel::test
