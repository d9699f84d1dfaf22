// The core tweak dialog's voice mutes in the mixer: a voice muted while it
// sounds leaves the output with the next mix call, runs on meanwhile, and is
// heard again, where it would have been, as soon as the flag is cleared.
#include <gtest/gtest.h>

#include <vector>

#include "unit/dsp/dsp_fixture.h"

namespace sorvel::test {
namespace {

constexpr int kBlock = 640;  // a tenth of a buffer at 32 kHz stereo

// Voices 0 and 1 on two looping samples of different levels and pitches; voice 1 only when
// `withVoiceOne`. `eon` sends voices to the echo unit.
std::unique_ptr<SoundUnit> TwoVoiceUnit(bool stereo, uint8_t eon, bool withVoiceOne) {
  auto unit = MakeDspUnit(32000, stereo, true);
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 2, true), kTestSampleStart);
  PlaceSample(*unit, kTestDirPage, 1, kTestSampleStart + 0x100, ConstantBrr(-3, 12, 3, true), kTestSampleStart + 0x100);
  if (eon != 0) {
    WriteDsp(*unit, kFir0, 0x40);
    WriteDsp(*unit, kEvolL, 0x30);
    WriteDsp(*unit, kEvolR, 0x30);
    WriteDsp(*unit, kEdl, 1);
    WriteDsp(*unit, kEon, eon);
  }
  KeyOnHeldVoice(*unit, 0, 0, 0x1000, 0x30);
  if (withVoiceOne) KeyOnHeldVoice(*unit, 1, 1, 0x0C00, 0x50);
  return unit;
}

TEST(DialogMute, AMutedVoiceLeavesTheNextMixAndComesBackWhereItWouldBe) {
  // Voice 1 does not feed the echo here: what it sent to the echo line before the mute would
  // still be heard afterwards (that case is the next test's).
  struct Case {
    bool stereo;
    uint8_t eon;
  };
  const Case cases[] = {{true, 0x00}, {false, 0x00}, {true, 0x01}, {false, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stereo " << c.stereo << ", EON " << int(c.eon));
    auto muted = TwoVoiceUnit(c.stereo, c.eon, true);
    auto heard = TwoVoiceUnit(c.stereo, c.eon, true);
    auto alone = TwoVoiceUnit(c.stereo, c.eon, false);  // voice 0 only
    // Each step mixes one block of all three.
    const auto first = Mix16(*muted, kBlock);
    ASSERT_EQ(first, Mix16(*heard, kBlock));
    ASSERT_NE(first, Mix16(*alone, kBlock)) << "voice 1 must be audible first";

    // "Channel 1" is voice 1. The note already sounding goes silent at once.
    muted->dsp.dialog_mute[0] = 1;
    const auto whileMuted = Mix16(*muted, kBlock);
    Mix16(*heard, kBlock);
    EXPECT_EQ(whileMuted, Mix16(*alone, kBlock));
    EXPECT_EQ(muted->dsp.voices[1].block_address, heard->dsp.voices[1].block_address);
    EXPECT_EQ(muted->dsp.voices[1].position_fraction, heard->dsp.voices[1].position_fraction);
    EXPECT_EQ(muted->dsp.voices[1].volume_left, 0x50) << "the mute leaves the registers alone";

    muted->dsp.dialog_mute[0] = 0;
    const auto after = Mix16(*muted, kBlock);
    EXPECT_EQ(after, Mix16(*heard, kBlock)) << "back exactly where it would have been";
  }
}

TEST(DialogMute, AMutedVoiceFeedsNeitherTheOutputNorTheEchoLine) {
  for (const bool stereo : {true, false}) {
    SCOPED_TRACE(testing::Message() << "stereo " << stereo);
    auto muted = TwoVoiceUnit(stereo, 0x03, true);
    auto alone = TwoVoiceUnit(stereo, 0x03, false);
    muted->dsp.dialog_mute[0] = 1;
    // Long enough for the echo line (16 ms) to come round several times.
    for (int block = 0; block < 6; ++block) ASSERT_EQ(Mix16(*muted, kBlock), Mix16(*alone, kBlock)) << block;
    EXPECT_NE(muted->dsp.voices[1].phase, kPhaseSilent) << "the muted voice runs on";
  }
}

}  // namespace
}  // namespace sorvel::test
