/*
 * Mixes whole requests from a DSP unit and compares the output with numbers worked out by hand. A
 * looping constant sample gives the voices one known level, and SetEcho leaves a single filter tap
 * active, so each expected value follows from a few shifts. Tests write registers through
 * WriteDsp, place impulses straight into echo_line or change other DSP state, and then mix. After
 * that they read the output and, in some cases, the unit's own buffers and counters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "unit/dsp/dsp_fixture.h"

namespace sorvel::test {
namespace {

// A unit with one held voice on a constant looping sample (nibble << 12).
std::unique_ptr<SoundUnit> UnitWithConstantVoice(int nibble, uint8_t volume, bool stereo = true, bool sixteenBit = true,
                                                 int rate = 32000) {
  auto unit = MakeDspUnit(rate, stereo, sixteenBit);
  // The loop address equals the start address, so the one looping block repeats and the level
  // holds for a request of any length.
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(nibble, 12, 1, true), kTestSampleStart);
  KeyOnHeldVoice(*unit, 0, 0, 0x1000, volume);
  return unit;
}

// Echo on from voice 0 with one tap, no feedback and a 1-step delay.
void SetEcho(SoundUnit& unit, int tap, uint8_t tapValue, uint8_t feedback, uint8_t echoVolume, uint8_t edl = 1) {
  // Every tap is written, including the zero ones, so the result depends on the chosen tap alone.
  for (int k = 0; k < 8; ++k) WriteDsp(unit, static_cast<uint8_t>(k * 16 + kFir0), k == tap ? tapValue : 0);
  WriteDsp(unit, kEfb, feedback);
  WriteDsp(unit, kEvolL, echoVolume);
  WriteDsp(unit, kEvolR, echoVolume);
  WriteDsp(unit, kEdl, edl);
  WriteDsp(unit, kEon, 0x01);
}

// The count is in samples, and here a sample is one byte. The unit must be built with sixteenBit
// false, since a 16-bit unit writes two bytes per sample and would run past the vector.
std::vector<uint8_t> Mix8(SoundUnit& unit, int count) {
  std::vector<uint8_t> out(static_cast<size_t>(count));
  MixSamples(unit, out.data(), count);
  return out;
}

TEST(MixerMuted, WritesSilenceAndFreezesTheVoices) {
  for (const bool sixteenBit : {true, false}) {
    auto unit = UnitWithConstantVoice(4, 0x40, true, sixteenBit);
    WriteDsp(*unit, kFlg, 0x40);
    // Key-on comes first, so ENDX is cleared afterwards. A voice that kept running would pass the
    // end of its 16-sample block many times in 320 frames and set its bit again.
    WriteDsp(*unit, kEndx, 0);
    const VoiceState before = unit->dsp.voices[0];
    const int32_t noise = unit->dsp.noise_generator;
    // The buffer fits 640 samples of 16 bits. In 8-bit mode only the first 640 bytes may change,
    // and the 0x33 fill shows where writing stopped.
    std::vector<uint8_t> out(1280, 0x33);
    MixSamples(*unit, out.data(), 640);
    // 8-bit output is unsigned, so its silence is the midpoint 0x80 and not zero.
    const uint8_t silence = sixteenBit ? 0x00 : 0x80;
    const size_t bytes = sixteenBit ? 1280 : 640;
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < bytes ? silence : 0x33) << "byte " << i;
    const VoiceState& after = unit->dsp.voices[0];
    EXPECT_EQ(after.needs_decode, before.needs_decode);
    EXPECT_EQ(after.position_fraction, before.position_fraction);
    EXPECT_EQ(after.block_index, before.block_index);
    EXPECT_EQ(after.block_address, before.block_address);
    EXPECT_EQ(after.envelope, before.envelope);
    EXPECT_EQ(after.envelope_error, before.envelope_error);
    EXPECT_EQ(unit->dsp.noise_generator, noise);
    EXPECT_EQ(unit->apu.dsp[kEndx], 0);
  }
}

TEST(MixerPlain, MainVolumeScaleAndClipping) {
  // With volume 0x20 the level is 127 * 32 >> 7 = 31 and the sum 16384 * 31 >> 6 = 7936. In 16
  // bits 3968 * 300 >> 7 = 9300; in 8 bits 15 * 300 >> 7 = 35, plus 128 is 163. Shifts of negative
  // values round down, so -7936 >> 9 is -16, not -15.
  struct Case {
    int nibble;
    uint8_t volume;
    int16_t sixteen;  // clamp((sum >> 1) * 300 >> 7)
    uint8_t eight;    // clamp((sum >> 9) * 300 >> 7) + 128
  };
  // Level = 127 * volume >> 7; voice sum = (nibble << 12) * level >> 6.
  const Case cases[] = {
      {4, 0x20, 9300, 163},   // sum 7936
      {-4, 0x20, -9300, 90},  // sum -7936: -16 * 300 >> 7 = -38
      {4, 0x7F, 32767, 255},  // sum 32256: 37800 clips
      {-8, 0x7F, -32768, 0},  // sum -64512
      {0, 0x7F, 0, 128},
  };
  for (const Case& c : cases) {
    for (const bool stereo : {true, false}) {
      const std::string what =
          std::to_string(c.nibble) + "/" + std::to_string(c.volume) + (stereo ? " stereo" : " mono");
      auto unit16 = UnitWithConstantVoice(c.nibble, c.volume, stereo, true);
      for (const int16_t sample : Mix16(*unit16, 64)) ASSERT_EQ(sample, c.sixteen) << what;
      auto unit8 = UnitWithConstantVoice(c.nibble, c.volume, stereo, false);
      for (const uint8_t sample : Mix8(*unit8, 64)) ASSERT_EQ(sample, c.eight) << what;
    }
  }
}

TEST(MixerPlain, MainVolumesAlternateBySamplePositionInMonoToo) {
  for (const bool stereo : {true, false}) {
    auto unit = UnitWithConstantVoice(4, 0x20, stereo);
    // Different volumes tell the positions apart: even samples give 3968 * 150 >> 7 = 4650, odd
    // ones 9300. In mono the odd samples are later moments of the one channel, yet they still take
    // the right volume.
    unit->dsp.main_volume_left = 150;
    unit->dsp.main_volume_right = 300;
    const auto out = Mix16(*unit, 8);
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(out[i], (i & 1) ? 9300 : 3968 * 150 >> 7) << (stereo ? "stereo " : "mono ") << i;
  }
}

TEST(MixerPlain, LongRequestsAreMixedInFull) {
  auto unit = UnitWithConstantVoice(4, 0x20);
  // The request is larger than kMaxMixSamples, and the eight extra entries reveal a write beyond
  // the requested count.
  const int count = kMaxMixSamples + 3000;
  std::vector<int16_t> out(static_cast<size_t>(count) + 8, 0x5555);
  MixSamples(*unit, out.data(), count);
  for (int i = 0; i < count; ++i) ASSERT_EQ(out[i], 9300) << "sample " << i;
  for (size_t i = static_cast<size_t>(count); i < out.size(); ++i) ASSERT_EQ(out[i], 0x5555) << "past the end " << i;
  MixSamples(*unit, out.data(), 0);
  MixSamples(*unit, out.data(), -5);
  EXPECT_EQ(out[0], 9300);
}

// An impulse in the delay line shows where each filter tap reaches: in
// stereo the history interleaves both sides, so tap k looks 2k entries back.
TEST(MixerEcho, FilterTapDistances) {
  for (const bool stereo : {true, false}) {
    for (int k = 0; k < 8; ++k) {
      auto unit = MakeDspUnit(32000, stereo);
      SetEcho(*unit, k, 0x7F, 0x00, 0x7F);
      // No voice is keyed, so only the impulse can sound. Tap 3 brings it out at sample 16 in
      // stereo and 13 in mono.
      const int impulseAt = 10;
      unit->dsp.echo_line[impulseAt] = 1000;
      const auto out = Mix16(*unit, 64);
      const int expectedAt = impulseAt + (stereo ? 2 * k : k);
      for (int i = 0; i < 64; ++i) {
        // f = 1000 * 127 >> 7 = 992, output 992 * 127 >> 7 = 984
        ASSERT_EQ(out[i], i == expectedAt ? 984 : 0) << (stereo ? "stereo" : "mono") << " tap " << k << " sample " << i;
      }
    }
  }
}

TEST(MixerEcho, FeedbackRecirculatesThroughTheLine) {
  auto unit = MakeDspUnit();
  SetEcho(*unit, 0, 0x7F, 0x40, 0x7F);
  unit->dsp.echo_line[0] = 1000;
  // The line has 1024 entries at this delay, so three passes bring the same entry round at samples
  // 0, 1024 and 2048. The zeros beside them show that the impulse stays in its own entry.
  const auto out = Mix16(*unit, 3 * 1024);
  // Each pass: f = x * 127 >> 7, written back as f * 64 >> 7; heard as f * 127 >> 7.
  EXPECT_EQ(out[0], 984);     // x 1000, f 992, back 496
  EXPECT_EQ(out[1024], 488);  // x 496, f 492, back 246
  EXPECT_EQ(out[2048], 242);  // x 246, f 244
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[1023], 0);
  EXPECT_EQ(out[1025], 0);
}

TEST(MixerEcho, OneStepDelayIs512FramesAtEveryRate) {
  for (const int rate : {32000, 44100}) {  // 16 ms and 11.6 ms
    auto unit = UnitWithConstantVoice(4, 0x20, true, true, rate);
    SetEcho(*unit, 0, 0x7F, 0x00, 0x40);
    // The length counts interleaved samples: 512 frames of two. The line starts empty, so the
    // first 1024 samples are dry and the echo joins at index 1024.
    EXPECT_EQ(unit->dsp.echo_length, 1024);
    const auto out = Mix16(*unit, 2048);
    // Main 3968 * 300 >> 7 = 9300; echo (3968 * 127 >> 7) * 64 >> 7 = 1968.
    EXPECT_EQ(out[0], 9300) << rate;
    EXPECT_EQ(out[1023], 9300) << rate;
    EXPECT_EQ(out[1024], 9300 + 1968) << rate;
    EXPECT_EQ(out[2047], 9300 + 1968) << rate;
  }
}

TEST(MixerEcho, ZeroDelayHearsNoEchoButKeepsWritingTheFirstEntry) {
  auto echoUnit = UnitWithConstantVoice(4, 0x20);
  WriteDsp(*echoUnit, kEdl, 1);  // EDL acts only when it changes
  SetEcho(*echoUnit, 0, 0x7F, 0x7F, 0x7F, 0);
  ASSERT_EQ(echoUnit->dsp.echo_length, 0);
  // Echo must really be on for voice 0, or matching the plain unit would prove nothing about a
  // zero delay.
  ASSERT_NE(echoUnit->dsp.echo_active_mask, 0);
  auto plainUnit = UnitWithConstantVoice(4, 0x20);
  EXPECT_EQ(Mix16(*echoUnit, 640), Mix16(*plainUnit, 640));
  EXPECT_EQ(echoUnit->dsp.echo_line[0], 3968) << "the last echo input, with nothing fed back";
  EXPECT_EQ(echoUnit->dsp.echo_position, 0);
}

TEST(MixerEcho, OnlyEchoVoicesReachTheLine) {
  auto unit = UnitWithConstantVoice(4, 0x20);
  KeyOnHeldVoice(*unit, 1, 0, 0x1000, 0x20);
  SetEcho(*unit, 0, 0x7F, 0x00, 0x40);
  // SetEcho selected voice 0; this replaces the mask with voice 1 alone. Both voices still add to
  // mix_main, giving 15872 against 7936 in mix_echo.
  WriteDsp(*unit, kEon, 0x02);
  Mix16(*unit, 64);
  EXPECT_EQ(unit->dsp.mix_echo[10], 7936) << "one voice of two";
  EXPECT_EQ(unit->dsp.mix_main[10], 2 * 7936);
}

TEST(MixerEcho, LoudFeedbackClipsAndNeverWraps) {
  auto unit = UnitWithConstantVoice(7, 0x7F);
  SetEcho(*unit, 0, 0x7F, 0x7F, 0x7F);
  bool clipped = false;
  for (int call = 0; call < 50; ++call) {
    for (const int16_t sample : Mix16(*unit, 640)) {
      // The input is positive throughout, so a negative sample could only come from a wrap.
      ASSERT_GE(sample, 0) << "call " << call;
      clipped |= sample == 32767;
    }
  }
  EXPECT_TRUE(clipped);
  // The 32000 samples make about 31 passes. With an input of 28224 and nearly full feedback, an
  // unlimited loop would approach 700000 by then, so staying under 300000 shows that the feedback
  // is held back.
  for (int i = 0; i < unit->dsp.echo_length; ++i) ASSERT_LT(unit->dsp.echo_line[i], 300000);
}

TEST(MixerEcho, EightBitScale) {
  struct Case {
    int32_t impulse;
    uint8_t heard;
  };
  // Entries are on the 8-bit scale here, and the filter result is clamped before the echo volume
  // applies. For -1000, f is clamped to -128 and -128 * 127 >> 7 = -127, which is heard as 1.
  const Case cases[] = {
      {100, 128 + 98},     // f = 99, out 99 * 127 >> 7 = 98
      {1000, 128 + 126},   // f clamps to 127, out 126
      {-1000, 128 - 127},  // f clamps to -128, out -127
      {0, 128},
  };
  for (const Case& c : cases) {
    auto unit = MakeDspUnit(32000, true, false);
    SetEcho(*unit, 0, 0x7F, 0x00, 0x7F);
    unit->dsp.echo_line[4] = c.impulse;
    const auto out = Mix8(*unit, 8);
    EXPECT_EQ(out[4], c.heard) << c.impulse;
    EXPECT_EQ(out[3], 128);
  }
}

TEST(MixerEcho, FilterIndexKeepsCountingAtItsLimit) {
  auto unit = MakeDspUnit();
  SetEcho(*unit, 1, 0x7F, 0x00, 0x7F);
  unit->dsp.fir_index = 0x7FFFFFFF;
  unit->dsp.echo_line[0] = 1000;
  const auto out = Mix16(*unit, 8);
  EXPECT_EQ(out[2], 984) << "tap 1 still reaches two entries back across the wrap";
  // Eight samples take the index from 0x7FFFFFFF to 0 and on to 7, so it never turns negative.
  EXPECT_EQ(unit->dsp.fir_index, 7);
}

}  // namespace
}  // namespace sorvel::test
