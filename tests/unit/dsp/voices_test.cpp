#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "unit/dsp/dsp_fixture.h"

namespace sorvel::test {
namespace {

// PITCH $0FA0 is 32000 Hz: one source sample per frame at a 32 kHz output.
constexpr uint16_t kOneSamplePerFrame = 0x0FA0;

// Source samples moved since the first frame began, in 1/16384 (the voice
// starts at block_index 1, position 0, and does not leave its first block).
int32_t SourceAdvance(const VoiceState& voice) {
  // Example: block_index 2 with fraction 393 is 16384 + 393 = 16777, one frame of PITCH $1000 at
  // 32 kHz. Once the voice enters another block the index starts over and this no longer measures
  // the distance.
  return static_cast<int32_t>(voice.block_index - 1) * 16384 + voice.position_fraction;
}

TEST(VoicePitch, StepPerOutputFrame) {
  struct Case {
    int rate;
    bool stereo;
    int32_t step;
  };
  // PITCH $1000 is 32768: stereo trunc(32768 * 16384 / rate), mono trunc(32769 * 16384 / rate).
  const Case cases[] = {
      {8000, true, 67108},   {16000, true, 33554},  {23900, true, 22463},  {32000, true, 16777},
      {44100, true, 12173},  {48000, true, 11184},  {8000, false, 67110},  {16000, false, 33555},
      {23900, false, 22463}, {32000, false, 16777}, {44100, false, 12174}, {48000, false, 11185},
  };
  for (const Case& c : cases) {
    auto unit = MakeDspUnit(c.rate, c.stereo);
    PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 1, true), kTestSampleStart);
    KeyOnHeldVoice(*unit, 0, 0, 0x1000, 0x40);
    RunVoiceFrames(*unit, 1);
    EXPECT_EQ(SourceAdvance(unit->dsp.voices[0]), c.step) << c.rate << (c.stereo ? " stereo" : " mono");
  }
}

TEST(VoicePitch, ZeroPitchStandsStill) {
  auto unit = MakeDspUnit();
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 1, true), kTestSampleStart);
  KeyOnHeldVoice(*unit, 0, 0, 0x0000, 0x40);
  RunVoiceFrames(*unit, 100);
  EXPECT_EQ(SourceAdvance(unit->dsp.voices[0]), 0);
  // Entry 198 is the left side of frame 99, the last one. The level is 127 * 64 >> 7 = 63.
  EXPECT_EQ(unit->dsp.mix_main[198], 16384 * 63 >> 6) << "the first sample keeps sounding";
}

TEST(VoiceSample, LoopsToTheDirectoryLoopAddressAndSetsEndx) {
  auto unit = MakeDspUnit();
  // Start block: shift 12, end and loop, nibbles 7 and -1; loop block: constant 4096.
  const std::vector<uint8_t> start = {0xC3, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
  const uint16_t loopAt = 0x2000;
  PlaceSample(*unit, kTestDirPage, 3, kTestSampleStart, start, loopAt);
  const auto loopBlock = ConstantBrr(1, 12, 1, true);
  std::copy(loopBlock.begin(), loopBlock.end(), unit->apu.ram + loopAt);
  KeyOnHeldVoice(*unit, 0, 3, kOneSamplePerFrame, 0x7F);
  WriteDsp(*unit, kEndx, 0);

  // The position moves before the sample is recorded, so frame 0 hears source sample 1, the -1
  // nibble, and frame 14 hears sample 15. Frame 15 is the first one in the loop block.
  std::vector<int16_t> heard;
  for (int frame = 0; frame < 17; ++frame) {
    RunVoiceFrames(*unit, 1);
    heard.push_back(unit->dsp.voices[0].current_sample);
    if (frame < 15) {
      ASSERT_EQ(unit->apu.dsp[kEndx], 0) << "ENDX before the end of the block, frame " << frame;
    }
  }
  for (int frame = 0; frame < 15; ++frame)
    EXPECT_EQ(heard[frame], ((frame + 1) & 1) ? -4096 : 28672) << "frame " << frame;
  EXPECT_EQ(heard[15], 4096);
  EXPECT_EQ(heard[16], 4096);
  EXPECT_EQ(unit->apu.dsp[kEndx], 0x01);
  EXPECT_NE(unit->dsp.voices[0].phase, kPhaseSilent);
  EXPECT_EQ(unit->dsp.mix_main[0], 4096 * 126 >> 6) << "voice output is sample * level >> 6";
}

TEST(VoiceSample, NonLoopingSampleEndsTheVoice) {
  auto unit = MakeDspUnit();
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 1, false), kTestSampleStart);
  KeyOnHeldVoice(*unit, 0, 0, kOneSamplePerFrame, 0x40);
  WriteDsp(*unit, kEndx, 0);
  RunVoiceFrames(*unit, 15);
  EXPECT_NE(unit->dsp.voices[0].phase, kPhaseSilent);
  // Frame 15 steps past the last of the 16 samples. This second run fills mix_main from 0 again,
  // so entry 2 is the left side of frame 16, after the voice has ended.
  RunVoiceFrames(*unit, 4);
  EXPECT_EQ(unit->dsp.voices[0].phase, kPhaseSilent);
  EXPECT_EQ(unit->dsp.mix_main[2], 0) << "nothing is added from the frame the voice ends";
  EXPECT_EQ(unit->apu.dsp[kEndx], 0x01);
  EXPECT_EQ(unit->apu.dsp[kKon], 0);
  EXPECT_EQ(unit->apu.keyedVoices, 0);
}

// At 8000 Hz the highest pitches move more than a block in one frame. Each
// block holds its own constant, so the sounding block shows where the voice is.
TEST(VoiceSample, FastestPitchAtLowestRateWalksWholeBlocks) {
  for (const bool stereo : {true, false}) {
    auto unit = MakeDspUnit(8000, stereo);
    std::vector<uint8_t> brr;
    for (int b = 0; b < 16; ++b) {
      // Nibbles -8 to 7 give sixteen different constants, so a sample value of (block - 8) * 4096
      // names exactly one block.
      auto block = ConstantBrr(b - 8, 12, 1, true);
      if (b < 15) block[0] = 0xC0;  // shift 12; only the last block ends (and loops)
      brr.insert(brr.end(), block.begin(), block.end());
    }
    PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, brr, kTestSampleStart);
    KeyOnHeldVoice(*unit, 0, 0, 0x3FFF, 0x40);
    const VoiceState& voice = unit->dsp.voices[0];
    const int64_t step = stereo ? 268419 : 268421;  // trunc(131064 (+1 in mono) * 16384 / 8000)
    for (int frame = 1; frame <= 200; ++frame) {
      RunVoiceFrames(*unit, 1);
      // A step is about 16.4 samples, so 200 frames cover some 3276 samples and go round the
      // 256-sample loop more than twelve times. Computing the place from the frame number keeps an
      // error at a block or loop boundary from going unnoticed.
      const int64_t sourceIndex = frame * step / 16384;
      const int block = static_cast<int>((sourceIndex / 16) % 16);
      ASSERT_EQ(voice.current_sample, (block - 8) * 4096)
          << (stereo ? "stereo" : "mono") << " frame " << frame << ", source sample " << sourceIndex;
      // Indexes 1 to 16 stand for samples 0 to 15. A step can cross two block boundaries, for
      // example from 15.7 to 32.1, and both must be taken within the same frame.
      ASSERT_LT(voice.block_index, 17u);
    }
  }
}

TEST(VoiceNoise, GeneratorSequenceIsSharedByNoiseVoices) {
  struct Case {
    int noiseVoices;
    int frames;
    uint32_t generator;
  };
  const Case cases[] = {
      {1, 1, 0x00000002},  {1, 14, 0x00004000}, {1, 30, 0x40000000}, {1, 31, 0x80040001},
      {1, 32, 0x00080002}, {1, 33, 0x00100004}, {2, 16, 0x00080002},
  };
  for (const Case& c : cases) {
    auto unit = MakeDspUnit();
    PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(1, 0, 8, true), kTestSampleStart);
    WriteDsp(*unit, kFlg, 0x1F);  // noise at 32000 Hz: one new value per frame
    WriteDsp(*unit, kNon, static_cast<uint8_t>((1 << c.noiseVoices) - 1));
    for (int v = 0; v < c.noiseVoices; ++v) KeyOnHeldVoice(*unit, v, 0, 0x1000, 0x7F);
    RunVoiceFrames(*unit, c.frames);
    EXPECT_EQ(static_cast<uint32_t>(unit->dsp.noise_generator), c.generator)
        << c.noiseVoices << " voices, " << c.frames << " frames";
  }
}

TEST(VoiceNoise, OutputIsTheSignedLow15Bits) {
  auto unit = MakeDspUnit();
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(1, 0, 8, true), kTestSampleStart);
  WriteDsp(*unit, kFlg, 0x1F);
  WriteDsp(*unit, kNon, 0x01);
  KeyOnHeldVoice(*unit, 0, 0, 0x1000, 0x7F);
  RunVoiceFrames(*unit, 15);
  // Frames 0-13 hear 2, 4, ... 0x4000 (bit 14, the sign: -16384); frame 14 hears 0.
  EXPECT_EQ(unit->dsp.mix_main[0], 2 * 126 >> 6);
  // 0x2000 is the largest positive value in this run, heard as 16128; the next doubling lands on
  // the sign bit.
  EXPECT_EQ(unit->dsp.mix_main[2 * 12], 0x2000 * 126 >> 6);
  EXPECT_EQ(unit->dsp.mix_main[2 * 13], -16384 * 126 >> 6);
  EXPECT_EQ(unit->dsp.mix_main[2 * 14], 0);
}

TEST(VoiceNoise, NoiseVoiceEndsWithItsNonLoopingSample) {
  auto unit = MakeDspUnit();
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 1, false), kTestSampleStart);
  WriteDsp(*unit, kFlg, 0x1F);
  WriteDsp(*unit, kNon, 0x04);
  KeyOnHeldVoice(*unit, 2, 0, 0x0000, 0x7F);  // the pitch plays no part: noise sets the pace
  WriteDsp(*unit, kEndx, 0);
  // At this noise rate the voice moves one source sample per frame, so 20 frames pass the end of
  // the 16-sample block. Driven by its pitch of 0 it would stay on the first sample.
  RunVoiceFrames(*unit, 20);
  EXPECT_EQ(unit->dsp.voices[2].phase, kPhaseSilent);
  EXPECT_EQ(unit->apu.dsp[kEndx], 0x04);
}

TEST(VoicePitchModulation, PreviousVoiceBendsThePitch) {
  struct Case {
    const char* name;
    bool stereo;
    uint8_t pmon;
    bool keyModulator;
    int modulatorNibble;  // voice 0 plays nibble << 12 at full envelope
    bool noise;           // voice 1 is a noise voice
    int32_t advanceAfter3;
  };
  // Voice 1 has PITCH $1000 (32768). m = (sample * 127 >> 15) & 0x7F;
  // hz = 32768 * (m + 1) >> 8; step = trunc(hz * 16384 / 32000).
  const Case cases[] = {
      {"m 63 from 16384", true, 0x02, true, 4, false, 3 * 4194},
      {"silent modulator gives pitch / 256", true, 0x02, false, 4, false, 3 * 65},
      {"negative product wraps: m 64", true, 0x02, true, -4, false, 3 * 4259},
      {"bit 0 alone does nothing", true, 0x01, true, 4, false, 3 * 16777},
      {"mono applies none", false, 0x02, true, 4, false, 3 * 16777},
      {"noise voice is not modulated", true, 0x02, true, 4, true, 3 * 16384},
  };
  for (const Case& c : cases) {
    auto unit = MakeDspUnit(32000, c.stereo);
    PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(c.modulatorNibble, 12, 1, true),
                kTestSampleStart);
    WriteDsp(*unit, kFlg, 0x1F);
    // Bit n lets voice n - 1 bend voice n, which is why bit 0 has no effect. For m 63: 32768 * 64
    // >> 8 = 8192 Hz, a step of 4194. At -16384 the product is -64, and the mask turns it into 64,
    // a step of 4259.
    WriteDsp(*unit, kPmon, c.pmon);
    if (c.noise) WriteDsp(*unit, kNon, 0x02);
    if (c.keyModulator) KeyOnHeldVoice(*unit, 0, 0, 0x1000, 0x7F);
    KeyOnHeldVoice(*unit, 1, 0, 0x1000, 0x7F);
    RunVoiceFrames(*unit, 3);
    EXPECT_EQ(SourceAdvance(unit->dsp.voices[1]), c.advanceAfter3) << c.name;
    if (c.keyModulator) {
      EXPECT_EQ(SourceAdvance(unit->dsp.voices[0]), 3 * 16777) << c.name;
    }
  }
}

TEST(VoicePitchModulation, StepFollowsTheModulatorFrameByFrame) {
  auto unit = MakeDspUnit();
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 1, true), kTestSampleStart);
  WriteDsp(*unit, kPmon, 0x02);
  // Voice 0 attacks slowly from 0, so its record m climbs while voice 1 plays.
  WriteVoice(*unit, 0, kVolL, 0x7F);
  WriteVoice(*unit, 0, kVolR, 0x7F);
  WriteVoice(*unit, 0, kPitchH, 0x10);
  WriteVoice(*unit, 0, kAdsr1, 0x8A);  // attack 40 ms
  WriteDsp(*unit, kKon, 0x01);
  KeyOnHeldVoice(*unit, 1, 0, 0x1000, 0x7F);
  // 640 frames are 20 ms at 32 kHz, half of the attack, so the record is still climbing at the
  // end.
  const int frames = 640;
  RunVoiceFrames(*unit, frames);
  // Replay voice 1's position from voice 0's record: frame 0 uses m[0], frame i uses m[i - 1].
  int64_t expected = 0;
  const int16_t* m = unit->dsp.voices[0].modulator_output;
  for (int f = 0; f < frames; ++f) {
    // The record holds two entries per frame, hence the factor 2. Frame 0 has no earlier frame to
    // look at and takes its own entry.
    const int32_t record = m[2 * (f == 0 ? 0 : f - 1)];
    const uint32_t hz = (32768u * static_cast<uint32_t>(record + 1)) >> 8;
    // The cast truncates each frame's step; truncating only the final sum would drift away from
    // the voice's position.
    expected += static_cast<int64_t>(hz * 16384.0 / 32000);
  }
  const VoiceState& voice = unit->dsp.voices[1];
  EXPECT_GT(m[2 * (frames - 1)], m[0]) << "the modulator's record should climb";
  // The voice has looped many times by now, so only the part below one source sample can be
  // compared with the running total.
  EXPECT_EQ(voice.position_fraction, expected % 16384);
}

// A voice muted from outside ("Channel 2" is voice 1) goes on through its
// sample but adds nothing to either sum: the mix is that of the other voice
// alone, with the muted voice feeding the echo or not, over more than one mix.
TEST(VoiceMute, MutedVoiceRunsOnAndAddsNothing) {
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "feeding the echo" : "dry");
    auto muted = MakeDspUnit();
    auto alone = MakeDspUnit();
    auto heard = MakeDspUnit();
    for (SoundUnit* unit : {muted.get(), alone.get(), heard.get()}) {
      PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 3, true), kTestSampleStart);
      PlaceSample(*unit, kTestDirPage, 1, kTestSampleStart, ConstantBrr(-3, 11, 3, true), kTestSampleStart);
      if (echo) {
        WriteDsp(*unit, kFlg, 0x00);
        WriteDsp(*unit, kEon, 0x03);
      }
      KeyOnHeldVoice(*unit, 0, 0, kOneSamplePerFrame, 0x40);
    }
    for (SoundUnit* unit : {muted.get(), heard.get()}) KeyOnHeldVoice(*unit, 1, 1, 0x0C00, 0x50);
    muted->dsp.dialog_mute[0] = 1;
    ASSERT_EQ(echo, muted->dsp.voices[1].feeds_echo);
    for (int round = 0; round < 3; ++round) {
      for (SoundUnit* unit : {muted.get(), alone.get(), heard.get()}) RunVoiceFrames(*unit, 300);
      const int32_t* heardSum = echo ? heard->dsp.mix_echo : heard->dsp.mix_main;
      const int32_t* aloneSum = echo ? alone->dsp.mix_echo : alone->dsp.mix_main;
      ASSERT_FALSE(std::equal(heardSum, heardSum + 600, aloneSum)) << "voice 1 is heard when not muted";
      for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(muted->dsp.mix_main[i], alone->dsp.mix_main[i]) << "round " << round << ", sample " << i;
        ASSERT_EQ(muted->dsp.mix_echo[i], alone->dsp.mix_echo[i]) << "round " << round << ", sample " << i;
      }
      EXPECT_EQ(muted->dsp.voices[1].block_address, heard->dsp.voices[1].block_address);
      EXPECT_EQ(muted->dsp.voices[1].position_fraction, heard->dsp.voices[1].position_fraction);
      EXPECT_EQ(muted->dsp.voices[1].envelope, heard->dsp.voices[1].envelope);
    }
  }
}

}  // namespace
}  // namespace sorvel::test
