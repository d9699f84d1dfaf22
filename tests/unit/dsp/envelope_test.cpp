/*
 * Checks how a voice's envelope starts, moves and ends, on the scale from 0 to 127. Key-on picks
 * the first phase from ADSR1, ADSR2 and GAIN. Then each mixed frame adds envelope_rate to
 * envelope_error, and every 16384 gathered there is worth one step toward envelope_target.
 * Reaching the target moves the voice to its next phase or silences it. Most tests work through
 * register writes and RunVoiceFrames, while those for rates, modes and steps also call the
 * envelope functions directly on prepared voice fields.
 */
#include <gtest/gtest.h>

#include <vector>

#include "emulation/dsp_internal.h"
#include "unit/dsp/dsp_fixture.h"

namespace sorvel::test {
namespace {

// The expected rates in the first test are paired with these by index, so a rate added here needs
// an entry in both of its tables.
constexpr int kRates[] = {8000, 16000, 23900, 32000, 44100, 48000};

std::unique_ptr<SoundUnit> UnitWithSample(int rate = 32000) {
  auto unit = MakeDspUnit(rate);
  PlaceSample(*unit, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 2, true), kTestSampleStart);
  return unit;
}

// The envelope registers are written before KON because key-on chooses the first phase from them.
// PITCHH $10 alone makes pitch $1000, one source sample a frame at 32 kHz.
void KeyOnWithEnvelope(SoundUnit& unit, int v, uint8_t adsr1, uint8_t adsr2, uint8_t gain) {
  WriteVoice(unit, v, kVolL, 0x7F);
  WriteVoice(unit, v, kVolR, 0x7F);
  WriteVoice(unit, v, kPitchH, 0x10);
  WriteVoice(unit, v, kAdsr1, adsr1);
  WriteVoice(unit, v, kAdsr2, adsr2);
  WriteVoice(unit, v, kGain, gain);
  WriteDsp(unit, kKon, static_cast<uint8_t>(1 << v));
}

TEST(EnvelopeRate, AttackAndReleaseRatesAtEveryOutputRate) {
  // trunc(127000 / time * 16384 / rate) for the 4100 ms attack and the 8 ms release.
  const uint32_t attack[] = {63, 31, 21, 15, 11, 10};
  // The results are truncated, not rounded: at 44100 Hz the release comes to about 5897.9 and is
  // kept as 5897.
  const uint32_t release[] = {32512, 16256, 10882, 8128, 5897, 5418};
  for (size_t r = 0; r < std::size(kRates); ++r) {
    auto unit = UnitWithSample(kRates[r]);
    KeyOnWithEnvelope(*unit, 0, 0x80, 0x00, 0);
    EXPECT_EQ(unit->dsp.voices[0].envelope_rate, attack[r]) << kRates[r] << " Hz";
    WriteDsp(*unit, kKof, 0x01);
    EXPECT_EQ(unit->dsp.voices[0].envelope_rate, release[r]) << kRates[r] << " Hz";
  }
}

TEST(EnvelopeRate, NeverAndZeroTimesHoldTheEnvelope) {
  auto unit = MakeDspUnit();
  VoiceState& voice = unit->dsp.voices[0];
  SetEnvelopeRate(*unit, 0, kEnvelopeNever, -1, 5);
  // A time of never clears the rate and the direction but still stores the target. A time of zero
  // also gives rate 0, since it cannot be divided by, and keeps the direction it was given.
  EXPECT_EQ(voice.envelope_rate, 0u);
  EXPECT_EQ(voice.envelope_direction, 0);
  EXPECT_EQ(voice.envelope_target, 5);
  SetEnvelopeRate(*unit, 0, 0, -1, 0);
  EXPECT_EQ(voice.envelope_rate, 0u);
  EXPECT_EQ(voice.envelope_direction, -1);
}

TEST(EnvelopeRate, SlowestAttackStepsOnceEvery1093Frames) {
  auto unit = UnitWithSample();
  KeyOnWithEnvelope(*unit, 0, 0x80, 0x00, 0);  // rate 15: 16384 / 15 = 1092.3 frames a step
  // 1092 * 15 = 16380 falls four short of a step. The next frame brings the sum to 16395 and the
  // envelope moves to 1.
  RunVoiceFrames(*unit, 1092);
  EXPECT_EQ(ReadDsp(*unit, kEnvx), 0);
  RunVoiceFrames(*unit, 1);
  EXPECT_EQ(ReadDsp(*unit, kEnvx), 1);
  EXPECT_EQ(unit->dsp.voices[0].phase, kPhaseAttack);
}

TEST(EnvelopeStart, FirstPhaseBySettings) {
  struct Case {
    const char* name;
    uint8_t adsr1, adsr2, gain;
    int32_t phase;
    int32_t envelope;
    int16_t target;
    int32_t direction;
    uint32_t rate;  // at 32 kHz
  };
  // The decay target is (level + 1) * 16 - 1, so level 3 gives 63 and level 0 gives 15. Level 7
  // gives 127, where an attack that is skipped already stands, so the voice goes straight to
  // sustain. The rate 1757 is trunc(127000 / 37 * 16384 / 32000).
  const Case cases[] = {
      {"ADSR attack 15, sustain level 7", 0x8F, 0xE0, 0, kPhaseSustain, 127, 0, 0, 0},
      {"ADSR attack 15, sustain level 3", 0x8F, 0x60, 0, kPhaseDecay, 127, 63, -1, 54},
      {"ADSR attack 15, level 0, sustain 31", 0xFF, 0x1F, 0, kPhaseDecay, 127, 15, -1, 1757},
      {"ADSR slowest attack", 0x80, 0x00, 0, kPhaseAttack, 0, 127, 1, 15},
      {"increase 1500 ms", 0x00, 0x00, 0xC5, kPhaseAttack, 0, 127, 1, 43},
      {"increase never", 0x00, 0x00, 0xC0, kPhaseAttack, 0, 127, 0, 0},
      {"bit 7 clear is direct gain, whatever bit 6", 0x00, 0x00, 0x40, kPhaseSustain, 0x40, 0, 0, 0},
      {"linear decrease at key-on holds", 0x00, 0x00, 0x9F, kPhaseSustain, 127, 0, 0, 0},
      {"exponential decrease at key-on holds", 0x00, 0x00, 0xA5, kPhaseSustain, 127, 0, 0, 0},
      {"direct gain", 0x00, 0x00, 0x2A, kPhaseSustain, 0x2A, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto unit = UnitWithSample();
    KeyOnWithEnvelope(*unit, 2, c.adsr1, c.adsr2, c.gain);
    const VoiceState& voice = unit->dsp.voices[2];
    EXPECT_EQ(voice.phase, c.phase) << c.name;
    EXPECT_EQ(voice.envelope, c.envelope) << c.name;
    EXPECT_EQ(voice.envelope_target, c.target) << c.name;
    EXPECT_EQ(voice.envelope_direction, c.direction) << c.name;
    EXPECT_EQ(voice.envelope_rate, c.rate) << c.name;
    EXPECT_EQ(voice.level_left, c.envelope * 127 >> 7) << c.name;
  }
}

// Settings whose envelope never moves keep the voice sounding at their height.
TEST(EnvelopeStart, HeldEnvelopesStayPut) {
  struct Case {
    const char* name;
    uint8_t adsr1, adsr2, gain;
    int32_t envelope;
    int32_t phase;
  };
  const Case cases[] = {
      {"ADSR attack 15, sustain level 7, sustain never", 0x8F, 0xE0, 0, 127, kPhaseSustain},
      {"increase index 0 sounds silently", 0x00, 0x00, 0xC0, 0, kPhaseAttack},
      {"direct gain", 0x00, 0x00, 0x33, 0x33, kPhaseSustain},
  };
  for (const Case& c : cases) {
    auto unit = UnitWithSample();
    KeyOnWithEnvelope(*unit, 0, c.adsr1, c.adsr2, c.gain);
    // Half a second at 32 kHz, long enough for an envelope that should be held to show any drift.
    RunVoiceFrames(*unit, 16000);
    const VoiceState& voice = unit->dsp.voices[0];
    EXPECT_EQ(voice.envelope, c.envelope) << c.name;
    EXPECT_EQ(voice.phase, c.phase) << c.name;
    // The sample is constant at 16384, so the mix depends on the level alone. Gain $33 gives level
    // 51 * 127 >> 7 = 50 and a mix value of 12800.
    EXPECT_EQ(unit->dsp.mix_main[0], 16384 * (c.envelope * 127 >> 7) >> 6) << c.name;
  }
}

// Four of the requests are refused or redirected: ADSR and direct gain keep their mode when
// increase is asked for, and increase and decrease keep theirs when ADSR is asked for.
TEST(EnvelopeMode, TransitionsAllowedByRequest) {
  const int32_t modes[] = {kEnvelopeNone, kEnvelopeAdsr, kEnvelopeDirectGain, kEnvelopeIncrease, kEnvelopeDecrease};
  // result[from][requested]
  const int32_t result[5][5] = {
      {kEnvelopeNone, kEnvelopeAdsr, kEnvelopeDirectGain, kEnvelopeIncrease, kEnvelopeDecrease},
      {kEnvelopeNone, kEnvelopeAdsr, kEnvelopeDirectGain, kEnvelopeAdsr, kEnvelopeDecrease},
      // Direct gain gives way to ADSR: a driver may set ADSR1 bit 7 just after a key-on under GAIN.
      {kEnvelopeNone, kEnvelopeAdsr, kEnvelopeDirectGain, kEnvelopeDirectGain, kEnvelopeDecrease},
      {kEnvelopeNone, kEnvelopeIncrease, kEnvelopeDirectGain, kEnvelopeIncrease, kEnvelopeDecrease},
      {kEnvelopeNone, kEnvelopeDecrease, kEnvelopeDirectGain, kEnvelopeIncrease, kEnvelopeDecrease},
  };
  auto unit = MakeDspUnit();
  for (int from = 0; from < 5; ++from) {
    for (int requested = 0; requested < 5; ++requested) {
      // The mode is planted anew for each pair, so the result of one request does not become the
      // start of the next.
      unit->dsp.voices[0].envelope_mode = modes[from];
      EXPECT_EQ(SetEnvelopeMode(*unit, 0, modes[requested]), result[from][requested])
          << "from " << from << " requesting " << requested;
      EXPECT_EQ(unit->dsp.voices[0].envelope_mode, result[from][requested]);
    }
  }
}

TEST(EnvelopePhases, AdsrRunsAttackDecaySustainAndEnds) {
  auto unit = UnitWithSample();
  // Attack 6 ms, decay 37 ms to level 0 (target 15), sustain 18 ms to zero.
  KeyOnWithEnvelope(*unit, 1, 0xFE, 0x1F, 0);
  // The phase chosen at key-on is recorded before any frame runs, and later ones are added only
  // when they change. The list therefore shows the order of phases and not their lengths.
  std::vector<int32_t> phases{unit->dsp.voices[1].phase};
  int32_t envelopeAtSustain = -1;
  // One second is the upper limit, so a voice that fails to end makes the test fail instead of
  // hang.
  for (int frame = 0; frame < 32000 && unit->dsp.voices[1].phase != kPhaseSilent; ++frame) {
    RunVoiceFrames(*unit, 1);
    const int32_t phase = unit->dsp.voices[1].phase;
    if (phase != phases.back()) {
      phases.push_back(phase);
      if (phase == kPhaseSustain) envelopeAtSustain = unit->dsp.voices[1].envelope;
    }
  }
  const std::vector<int32_t> expected = {kPhaseAttack, kPhaseDecay, kPhaseSustain, kPhaseSilent};
  EXPECT_EQ(phases, expected);
  // The envelope must enter sustain exactly on the decay target, without a step beyond it.
  EXPECT_EQ(envelopeAtSustain, 15);
  // The end of the envelope does the same bookkeeping for the voice in three places: its ENDX bit
  // is set, and its bits in keyedVoices and KON are cleared.
  EXPECT_EQ(unit->apu.dsp[kEndx] & 0x02, 0x02);
  EXPECT_EQ(unit->apu.keyedVoices & 0x02, 0);
  EXPECT_EQ(unit->apu.dsp[kKon] & 0x02, 0);
}

TEST(EnvelopePhases, LinearDecreaseGainEndsASoundingVoiceInAbout2Ms) {
  auto unit = UnitWithSample();
  KeyOnWithEnvelope(*unit, 0, 0x8F, 0xE0, 0);
  // Clears the bits that the reset set, so that the $01 read at the end can only come from voice 0
  // ending.
  WriteDsp(*unit, kEndx, 0);
  WriteVoice(*unit, 0, kGain, 0x9F);   // stored while ADSR1 bit 7 rules
  WriteVoice(*unit, 0, kAdsr1, 0x00);  // now GAIN decreases the sounding voice
  // The voice has to be sounding before GAIN takes over, because a decrease already in force at
  // key-on only holds the envelope at 127.
  EXPECT_EQ(unit->dsp.voices[0].phase, kPhaseDecay);
  int frames = 0;
  while (unit->dsp.voices[0].phase != kPhaseSilent && frames < 1000) {
    RunVoiceFrames(*unit, 1);
    ++frames;
  }
  EXPECT_GE(frames, 60);
  // The rate for 2 ms is 32512 a frame, nearly two steps, so 127 units take about 64 frames. The
  // margin allows for whole steps and the final phase change.
  EXPECT_LE(frames, 68) << "2 ms is 64 frames at 32 kHz";
  EXPECT_EQ(ReadDsp(*unit, kEndx), 0x01);
  EXPECT_EQ(ReadDsp(*unit, kEnvx), 0);
}

TEST(EnvelopePhases, DirectGainWriteSetsTheEnvelopeAtOnce) {
  auto unit = UnitWithSample();
  KeyOnWithEnvelope(*unit, 0, 0x80, 0x00, 0);
  // Bit 7 of ADSR1 must be cleared first, or the GAIN write would only be stored.
  WriteVoice(*unit, 0, kAdsr1, 0x00);
  WriteVoice(*unit, 0, kGain, 0x55);
  EXPECT_EQ(unit->dsp.voices[0].envelope, 0x55);
  EXPECT_EQ(unit->dsp.voices[0].envelope_rate, 0u);
  EXPECT_EQ(unit->dsp.voices[0].level_left, 0x55 * 127 >> 7);
}

// One crossing of the step accumulator: all but the last of its steps stop at
// the target, the last is the plain step or the phase change.
TEST(EnvelopeStep, CrossingsMoveTowardTheTarget) {
  struct Case {
    const char* name;
    int32_t phase;
    int32_t envelope;
    int16_t target;
    int32_t direction;
    uint32_t error;
    int32_t wantEnvelope;
    uint32_t wantError;
    int32_t wantPhase;
  };
  // The number of steps is the accumulator divided by $4000, and the remainder stays: $4000 * 3 +
  // 5 moves 10 to 7 and leaves 5. In the decay row the first of two steps reaches 63 and the
  // second changes the phase.
  const Case cases[] = {
      {"one step down", kPhaseRelease, 10, 0, -1, 0x4000, 9, 0, kPhaseRelease},
      {"three steps down", kPhaseRelease, 10, 0, -1, 0x4000 * 3 + 5, 7, 5, kPhaseRelease},
      {"clamped at zero ends", kPhaseRelease, 3, 0, -1, 0x4000 * 8, 0, 0, kPhaseSilent},
      {"clamped at the top goes on", kPhaseAttack, 125, 127, 1, 0x4000 * 4, 127, 0, kPhaseSustain},
      {"decay reaches sustain", kPhaseDecay, 64, 63, -1, 0x4000 * 2 + 1, 63, 1, kPhaseSustain},
      {"step up", kPhaseAttack, 40, 127, 1, 0x4000 + 0x3FFF, 41, 0x3FFF, kPhaseAttack},
  };
  for (const Case& c : cases) {
    auto unit = UnitWithSample();
    // A real key-on supplies the volumes and sustain settings that a phase change draws on. The
    // fields set below then replace only the position within the envelope. Level 7 is why the
    // attack row lands in sustain and not in decay.
    KeyOnWithEnvelope(*unit, 0, 0x8F, 0xE0, 0);  // sustain level 7, sustain never
    VoiceState& voice = unit->dsp.voices[0];
    voice.phase = c.phase;
    voice.envelope = c.envelope;
    voice.envelope_target = c.target;
    voice.envelope_direction = c.direction;
    voice.envelope_error = c.error;
    const bool sounding = AdvanceEnvelope(*unit, 0);
    EXPECT_EQ(voice.envelope, c.wantEnvelope) << c.name;
    EXPECT_EQ(voice.phase, c.wantPhase) << c.name;
    EXPECT_EQ(sounding, c.wantPhase != kPhaseSilent) << c.name;
    // A voice that has ended is not held to any particular remainder or level.
    if (sounding) {
      EXPECT_EQ(voice.envelope_error, c.wantError) << c.name;
      EXPECT_EQ(voice.level_left, c.wantEnvelope * 127 >> 7) << c.name;
    }
  }
}

}  // namespace
}  // namespace sorvel::test
