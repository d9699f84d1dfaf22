/*
 * Drives the sound DSP through its register port and checks the state it derives from each write:
 * voice phases and volumes, echo settings, mute flags and pitch. WriteDsp selects a register in
 * $F2 and passes on the value, and the tests then compare two places, the raw register image in
 * apu.dsp and the decoded fields in unit.dsp. ReadDsp takes the same route and can change what it
 * reads, as with ENDX, so some checks look at apu.dsp directly. The last tests go the other way:
 * they reset the unit, or fill the register image by hand and have the decoded state rebuilt from
 * it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "emulation/memory_map.h"
#include "unit/dsp/dsp_fixture.h"

namespace sorvel::test {
namespace {

// Gives the tests a stereo 32 kHz unit that is unmuted, has echo writes on and holds one looping
// sample as number 0. GoogleTest builds a new fixture for each test, so no register or voice state
// carries over.
class DspRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    unit_ = MakeDspUnit();
    // Four blocks of 16 samples, 9 bytes each. The length matters to the restart test, which has
    // to reach the third block before the sample loops.
    const auto brr = ConstantBrr(4, 12, 4, true);
    PlaceSample(*unit_, kTestDirPage, 0, kTestSampleStart, brr, kTestSampleStart);
  }
  SoundUnit& unit() { return *unit_; }
  std::unique_ptr<SoundUnit> unit_;
};

// KON collects bits: 0x01 followed by 0x04 reads back as 0x05, and keyedVoices follows it. Sample
// number 0 is already in place from SetUp, so a bare KON write is enough to start voices 0 and 2.
TEST_F(DspRegisters, KeyOnAccumulatesAndIgnoresZero) {
  WriteDsp(unit(), kKon, 0x01);
  WriteDsp(unit(), kKon, 0x04);
  EXPECT_EQ(ReadDsp(unit(), kKon), 0x05);
  EXPECT_EQ(unit().apu.keyedVoices, 0x05);
  WriteDsp(unit(), kKon, 0x00);
  EXPECT_EQ(ReadDsp(unit(), kKon), 0x05) << "a zero KON write must not be stored";
  EXPECT_NE(unit().dsp.voices[0].phase, kPhaseSilent);
  EXPECT_NE(unit().dsp.voices[2].phase, kPhaseSilent);
  EXPECT_EQ(unit().dsp.voices[1].phase, kPhaseSilent);
}

TEST_F(DspRegisters, KeyOnRestartsAPlayingVoiceFromItsStart) {
  KeyOnHeldVoice(unit(), 0, 0, 0x1000, 0x40);
  RunVoiceFrames(unit(), 40);  // 41 source samples: the third block is sounding
  // At pitch 0x1000 the voice moves one source sample per output frame. Source sample 40 lies in
  // block 2 (40 / 16), and block_address already points past that block: 3 blocks * 9 bytes = 27.
  EXPECT_EQ(unit().dsp.voices[0].block_address, kTestSampleStart + 27u);
  WriteDsp(unit(), kKon, 0x01);
  EXPECT_EQ(unit().dsp.voices[0].block_address, kTestSampleStart);
  // The restart must also ask for a new decode, or the voice would go on with samples decoded from
  // the third block.
  EXPECT_EQ(unit().dsp.voices[0].needs_decode, 1);
}

// KOF stores its value even when it releases nothing, and a later write replaces it: after 0x02
// and then 0x01 the register reads 0x01, not 0x03 as KON would. Key-off also takes the voice out
// of KON and keyedVoices, while the voice itself sounds on in its release phase.
TEST_F(DspRegisters, KeyOffReleasesOnlyKeyedVoices) {
  WriteDsp(unit(), kKof, 0x02);  // voice 1 was never keyed
  EXPECT_EQ(unit().dsp.voices[1].phase, kPhaseSilent);
  EXPECT_EQ(ReadDsp(unit(), kKof), 0x02);

  KeyOnHeldVoice(unit(), 0, 0, 0x1000, 0x40);
  WriteDsp(unit(), kKof, 0x01);
  const VoiceState& voice = unit().dsp.voices[0];
  EXPECT_EQ(voice.phase, kPhaseRelease);
  EXPECT_EQ(voice.envelope_direction, -1);
  // 8 ms at 32 kHz are 256 frames, so the envelope falls by 127 / 256 per frame; 8128 is that step
  // times 16384.
  EXPECT_EQ(voice.envelope_rate, 8128u) << "8 ms release at 32 kHz";
  EXPECT_EQ(unit().apu.keyedVoices, 0);
  EXPECT_EQ(ReadDsp(unit(), kKon), 0);
  EXPECT_EQ(ReadDsp(unit(), kKof), 0x01);
  // ENVX depends on the keyed bit, not on the envelope, so it drops to 0 at key-off although
  // voice.envelope is still above 0.
  EXPECT_EQ(ReadDsp(unit(), kEnvx), 0) << "ENVX of a released voice reads 0 while it still sounds";
  EXPECT_GT(voice.envelope, 0);
}

TEST_F(DspRegisters, EndxIsClearedByAnyWriteAndByReading) {
  EXPECT_EQ(ReadDsp(unit(), kEndx), 0xFF) << "reset sets every voice-end bit";
  EXPECT_EQ(ReadDsp(unit(), kEndx), 0x00) << "reading acknowledges";
  // Set and checked in the image itself, because a ReadDsp here would clear the register and hide
  // what the write did. The written 0x55 is not stored.
  unit().apu.dsp[kEndx] = 0x81;
  WriteDsp(unit(), kEndx, 0x55);
  EXPECT_EQ(unit().apu.dsp[kEndx], 0x00);
}

TEST_F(DspRegisters, AddressPortHighBitIsIgnored) {
  unit().apu.dsp[kEndx] = 0x12;
  // 0xFC with its high bit dropped is 0x7C, ENDX. The read returns the old 0x12 and clears the
  // register, which shows that it reached the real ENDX and not some other slot.
  EXPECT_EQ(ReadDsp(unit(), 0xFC), 0x12);
  EXPECT_EQ(unit().apu.dsp[kEndx], 0x00);
  // Through the memory map as the processor reaches it.
  WriteMemory(unit(), 0x87, 0x00F2);  // GAIN of voice 0: direct gain $30
  WriteMemory(unit(), 0x30, 0x00F3);
  // WriteMemory takes the value before the address. Here 0xCC selects 0x4C, just as 0x87 above
  // selects 0x07.
  WriteMemory(unit(), 0xCC, 0x00F2);  // KON
  WriteMemory(unit(), 0x01, 0x00F3);
  EXPECT_EQ(unit().apu.keyedVoices, 0x01);
  WriteMemory(unit(), 0x88, 0x00F2);  // ENVX of voice 0
  // The voice was keyed without ADSR being switched on, so the direct gain sets its envelope and
  // ENVX returns the 0x30 written to GAIN.
  EXPECT_EQ(ReadMemory(unit(), 0x00F3), 0x30);
}

TEST_F(DspRegisters, EnvxReadsTheEnvelopeOfKeyedVoicesOnly) {
  // The envelope is set by hand on a voice that was never keyed, so a 0 from ENVX can only come
  // from the check of the keyed bit. Register 0x38 is ENVX of voice 3.
  unit().dsp.voices[3].envelope = 90;
  EXPECT_EQ(ReadDsp(unit(), 0x38), 0) << "not keyed";
  KeyOnHeldVoice(unit(), 3, 0, 0x1000, 0x40);
  EXPECT_EQ(ReadDsp(unit(), 0x38), 127);
}

TEST_F(DspRegisters, SoftResetSilencesAndMutes) {
  KeyOnHeldVoice(unit(), 0, 0, 0x1000, 0x40);
  KeyOnHeldVoice(unit(), 5, 0, 0x1000, 0x40);
  // Reset leaves ENDX at 0xFF. Clearing it first makes the 0xFF expected below proof that the soft
  // reset set it.
  WriteDsp(unit(), kEndx, 0);
  // Bit 7 alone has to mute and to stop echo writes: 0x80 leaves both the mute bit 0x40 and the
  // echo bit 0x20 clear, yet both effects are expected.
  WriteDsp(unit(), kFlg, 0x80);
  for (const VoiceState& voice : unit().dsp.voices) EXPECT_EQ(voice.phase, kPhaseSilent);
  EXPECT_EQ(unit().apu.dsp[kEndx], 0xFF);
  EXPECT_EQ(unit().apu.dsp[kKon], 0);
  EXPECT_EQ(unit().apu.dsp[kKof], 0);
  EXPECT_TRUE(unit().dsp.muted);
  EXPECT_EQ(unit().dsp.echo_writes_enabled, 0);
  EXPECT_EQ(ReadDsp(unit(), kFlg), 0x80);
}

TEST_F(DspRegisters, FlagsMuteAndEchoWrites) {
  struct Case {
    uint8_t flg;
    bool muted;
    int32_t writes;
  };
  // Bit 6 mutes and bit 5 turns echo writes off, independently of each other. 0x5F sets bit 6 and
  // the low five bits, which must change neither result beyond the mute.
  const Case cases[] = {{0x00, false, 1}, {0x40, true, 1}, {0x20, false, 0}, {0x60, true, 0}, {0x5F, true, 1}};
  WriteDsp(unit(), kEon, 0x03);
  for (const Case& c : cases) {
    WriteDsp(unit(), kFlg, c.flg);
    EXPECT_EQ(unit().dsp.muted, c.muted) << "FLG " << int(c.flg);
    EXPECT_EQ(unit().dsp.echo_writes_enabled, c.writes) << "FLG " << int(c.flg);
    // The active mask is EON gated by the echo write flag, so FLG writes alone take voices 0 and 1
    // out of the echo and bring them back. EON is written once, before the loop.
    EXPECT_EQ(unit().dsp.echo_active_mask, c.writes ? 0x03 : 0) << "FLG " << int(c.flg);
    EXPECT_EQ(unit().dsp.voices[1].feeds_echo, c.writes == 1);
    EXPECT_EQ(ReadDsp(unit(), kFlg), c.flg);
  }
}

TEST_F(DspRegisters, SignedRegistersAreSignExtendedAndFeedbackClamped) {
  struct Case {
    uint8_t value;
    int32_t feedback;
    int32_t tap;
  };
  // Feedback and filter taps are both signed bytes, but only feedback is held to -127: 0x80 gives
  // -127 for EFB and -128 for the tap.
  const Case cases[] = {{0x80, -127, -128}, {0x81, -127, -127}, {0x7F, 127, 127}, {0x00, 0, 0}, {0xF0, -16, -16}};
  for (const Case& c : cases) {
    WriteDsp(unit(), kEfb, c.value);
    WriteDsp(unit(), 0x5F, c.value);  // FIR5
    EXPECT_EQ(unit().dsp.echo_feedback, c.feedback) << int(c.value);
    EXPECT_EQ(unit().dsp.fir_taps[5], c.tap) << int(c.value);
  }
}

TEST(DspEchoDelay, LengthsByChannels) {
  struct Case {
    bool stereo;
    int rate;
    uint8_t edl;
    int32_t length;
  };
  // The length is the low four bits of EDL times 1024 entries in stereo or 512 in mono, whatever
  // the output rate. 0xF3 therefore counts as 3 and gives 3 * 1024 = 3072.
  const Case cases[] = {{true, 32000, 15, 15360}, {true, 8000, 15, 15360},  {true, 48000, 15, 15360},
                        {false, 32000, 15, 7680}, {true, 32000, 1, 1024},   {false, 44100, 1, 512},
                        {true, 32000, 0, 0},      {true, 32000, 0xF3, 3072}};
  for (const Case& c : cases) {
    auto unit = MakeDspUnit(c.rate, c.stereo);
    // Flipping the lowest bit makes sure the second write differs from the stored value in every
    // row, EDL 0 included.
    WriteDsp(*unit, kEdl, c.edl ^ 1);  // EDL acts only when it changes
    WriteDsp(*unit, kEdl, c.edl);
    EXPECT_EQ(unit->dsp.echo_length, c.length) << "EDL " << int(c.edl) << (c.stereo ? " stereo" : " mono");
  }
}

TEST(DspEchoDelay, PositionWrapsIntoShorterLine) {
  auto unit = MakeDspUnit();
  WriteDsp(*unit, kEdl, 4);
  unit->dsp.echo_position = 3000;
  WriteDsp(*unit, kEdl, 2);
  // EDL 2 gives a line of 2048 entries, so position 3000 becomes 952 and stays inside it. EDL 0
  // has length 0, where a remainder cannot be taken, and the position must become 0.
  EXPECT_EQ(unit->dsp.echo_position, 3000 % 2048);
  WriteDsp(*unit, kEdl, 0);
  EXPECT_EQ(unit->dsp.echo_position, 0);
}

TEST(DspEchoDelay, ChangingChannelsLaysTheLineOutAgain) {
  auto unit = MakeDspUnit(32000, true);
  WriteDsp(*unit, kEdl, 3);
  // No EDL write follows: the format change itself must work out the length again from the stored
  // EDL 3, as 3 * 512 = 1536 in mono and 3 * 1024 = 3072 in stereo.
  SetDspOutputFormat(*unit, 32000, false, true);
  EXPECT_EQ(unit->dsp.echo_length, 1536);
  SetDspOutputFormat(*unit, 44100, true, false);
  EXPECT_EQ(unit->dsp.echo_length, 3072);
}

// The line is cleared only when the echo goes from no active voice to some. Adding voice 1 while
// voice 0 already feeds it must keep the contents, or echoes still sounding would be cut off.
TEST(DspEchoChannels, EchoStartingFromSilenceClearsTheLine) {
  auto unit = MakeDspUnit();
  unit->dsp.echo_line[100] = 77;
  WriteDsp(*unit, kEon, 0x01);
  EXPECT_EQ(unit->dsp.echo_line[100], 0);
  unit->dsp.echo_line[100] = 77;
  WriteDsp(*unit, kEon, 0x03);  // already active: the line is kept
  EXPECT_EQ(unit->dsp.echo_line[100], 77);
}

// In mono both sides take the value with the larger magnitude, sign included: 0x10 and 0xEC are 16
// and -20, so both become -20. On a tie the left value wins, so 0x14 with 0xEC gives 20 and the
// reverse order gives -20. Stereo keeps the two sides apart. Voice and echo volumes follow the
// same rule.
TEST(DspVolume, MonoRuleGivesTheQuieterSideTheLouderValue) {
  struct Case {
    bool stereo;
    uint8_t left, right;
    int16_t wantLeft, wantRight;
  };
  // clang-format off
  const Case cases[] = {
      {true, 0x10, 0xEC, 16, -20},  {false, 0x10, 0xEC, -20, -20}, {false, 0xEC, 0x10, -20, -20},
      {false, 0x14, 0xEC, 20, 20},  {false, 0xEC, 0x14, -20, -20}, {false, 0x80, 0x7F, -128, -128},
      {false, 0x00, 0x05, 5, 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto unit = MakeDspUnit(32000, c.stereo);
    WriteVoice(*unit, 2, kVolL, c.left);
    WriteVoice(*unit, 2, kVolR, c.right);
    const std::string what = std::to_string(c.left) + "," + std::to_string(c.right) + (c.stereo ? " stereo" : " mono");
    EXPECT_EQ(unit->dsp.voices[2].volume_left, c.wantLeft) << what;
    EXPECT_EQ(unit->dsp.voices[2].volume_right, c.wantRight) << what;
    WriteDsp(*unit, kEvolL, c.left);
    WriteDsp(*unit, kEvolR, c.right);
    EXPECT_EQ(unit->dsp.echo_volume_left, c.wantLeft) << "echo " << what;
    EXPECT_EQ(unit->dsp.echo_volume_right, c.wantRight) << "echo " << what;
  }
}

TEST_F(DspRegisters, VolumeWriteRecomputesLevels) {
  KeyOnHeldVoice(unit(), 0, 0, 0x1000, 0x7F);
  // Level is envelope times volume, shifted right by 7: 127 * 127 = 16129, which gives 126.
  EXPECT_EQ(unit().dsp.voices[0].level_left, 126);
  WriteVoice(unit(), 0, kVolR, 0xC0);
  // 0xC0 is -64. The product -8128 shifted right by 7 rounds down, so the level is -64 and not
  // -63.
  EXPECT_EQ(unit().dsp.voices[0].level_right, 127 * -64 >> 7);
}

// The dialog's numbers start at voice 1 and wrap: flag index 0, labelled 1, belongs to voice 1,
// and index 7, labelled 8, belongs to voice 0.
TEST_F(DspRegisters, DialogMuteNumbersChannelsFromVoiceOne) {
  struct Case {
    int checkbox;  // 1-8, as labelled in the dialog
    int mutedVoice;
  };
  const Case cases[] = {{1, 1}, {2, 2}, {7, 7}, {8, 0}};
  for (const Case& c : cases) {
    auto fresh = MakeDspUnit();
    PlaceSample(*fresh, kTestDirPage, 0, kTestSampleStart, ConstantBrr(4, 12, 1, true), kTestSampleStart);
    fresh->dsp.dialog_mute[c.checkbox - 1] = 1;
    for (int v = 0; v < 8; ++v) {
      KeyOnHeldVoice(*fresh, v, 0, 0x1000, 0x40);
      const bool silent = fresh->dsp.voices[v].volume_left == 0 && fresh->dsp.voices[v].level_left == 0;
      EXPECT_EQ(silent, v == c.mutedVoice) << "Channel " << c.checkbox << ", voice " << v;
    }
    // The flag acts at key-on only: a volume write restores the voice.
    WriteVoice(*fresh, c.mutedVoice, kVolL, 0x41);
    EXPECT_EQ(fresh->dsp.voices[c.mutedVoice].volume_left, 0x41);
  }
}

// A write to one side brings both back to 300, and the 0x20 written does not become the gain.
TEST_F(DspRegisters, MainVolumeWriteRestoresFullGain) {
  unit().dsp.main_volume_left = 100;
  unit().dsp.main_volume_right = 90;
  WriteDsp(unit(), kMvolR, 0x20);
  EXPECT_EQ(unit().dsp.main_volume_left, 300);
  EXPECT_EQ(unit().dsp.main_volume_right, 300);
}

// Rows that act only when the value differs from the stored one, and rows that
// act on every write. Each case writes value, disturbs the derived state,
// writes value again and then looks whether the write acted.
TEST_F(DspRegisters, IfChangedAndAlwaysRows) {
  struct Case {
    const char* name;
    uint8_t reg;
    uint8_t value;
    bool actsWhenUnchanged;
    std::function<void(SoundUnit&)> disturb;
    std::function<bool(SoundUnit&)> acted;
  };
  // Per-voice rows use voice 1, hence registers 0x10, 0x12 and 0x17; FIR3 is 0x0F + 3 * 0x10. Each
  // disturb must set a value that its acted check rejects, otherwise a repeated write that did
  // nothing would look as if it had acted.
  const std::vector<Case> cases = {
      {"VOLL", 0x10, 0x30, false, [](SoundUnit& u) { u.dsp.voices[1].volume_left = 5; },
       [](SoundUnit& u) { return u.dsp.voices[1].volume_left == 0x30; }},
      {"EVOLL", kEvolL, 0x30, false, [](SoundUnit& u) { u.dsp.echo_volume_left = 5; },
       [](SoundUnit& u) { return u.dsp.echo_volume_left == 0x30; }},
      {"MVOLL", kMvolL, 0x30, false, [](SoundUnit& u) { u.dsp.main_volume_left = 5; },
       [](SoundUnit& u) { return u.dsp.main_volume_left == 300; }},
      {"PMON", kPmon, 0x06, false, [](SoundUnit& u) { u.dsp.pitch_mod_mask = 0; },
       [](SoundUnit& u) { return u.dsp.pitch_mod_mask == 0x06; }},
      {"NON", kNon, 0x02, false, [](SoundUnit& u) { u.dsp.voices[1].kind = kKindSample; },
       [](SoundUnit& u) { return u.dsp.voices[1].kind == kKindNoise; }},
      {"EON", kEon, 0x02, false, [](SoundUnit& u) { u.dsp.echo_active_mask = 0; },
       [](SoundUnit& u) { return u.dsp.echo_active_mask == 0x02; }},
      {"EDL", kEdl, 0x02, false, [](SoundUnit& u) { u.dsp.echo_length = 7; },
       [](SoundUnit& u) { return u.dsp.echo_length == 2048; }},
      {"GAIN", 0x17, 0x20, false, [](SoundUnit& u) { u.dsp.voices[1].envelope = 3; },
       [](SoundUnit& u) { return u.dsp.voices[1].envelope == 0x20; }},
      {"PITCHL", 0x12, 0x34, true, [](SoundUnit& u) { u.dsp.voices[1].pitch = 0; },
       [](SoundUnit& u) { return u.dsp.voices[1].pitch == 0x34u * 8; }},
      {"EFB", kEfb, 0x40, true, [](SoundUnit& u) { u.dsp.echo_feedback = 0; },
       [](SoundUnit& u) { return u.dsp.echo_feedback == 0x40; }},
      {"FIR3", 0x3F, 0x40, true, [](SoundUnit& u) { u.dsp.fir_taps[3] = 0; },
       [](SoundUnit& u) { return u.dsp.fir_taps[3] == 0x40; }},
  };
  for (const Case& c : cases) {
    auto fresh = MakeDspUnit();
    WriteDsp(*fresh, c.reg, c.value);
    // Without this check a register that never acts would pass the rows that expect no action on
    // the repeated write.
    ASSERT_TRUE(c.acted(*fresh)) << c.name << ": first write did not act";
    EXPECT_EQ(fresh->apu.dsp[c.reg], c.value) << c.name;
    c.disturb(*fresh);
    WriteDsp(*fresh, c.reg, c.value);
    EXPECT_EQ(c.acted(*fresh), c.actsWhenUnchanged) << c.name << ": repeated write";
  }
}

TEST_F(DspRegisters, PitchTakesFourteenBits) {
  // The top two bits of PITCHH are dropped, leaving 0x3FFF. The voice holds pitch times 8, here
  // 0x1FFF8, which no longer fits in 16 bits.
  WriteVoice(unit(), 4, kPitchL, 0xFF);
  WriteVoice(unit(), 4, kPitchH, 0xFF);
  EXPECT_EQ(unit().dsp.voices[4].pitch, 0x3FFFu * 8);
}

// A directory entry takes 4 bytes, and its first two are the start address, low byte first: 0x34,
// 0x12 gives 0x1234. The sum must wrap to 16 bits, or the lookup would leave the 64K address
// space.
TEST(DspDirectory, EntryAddressWrapsAt64K) {
  auto unit = MakeDspUnit();
  WriteDsp(*unit, kDir, 0xFF);
  unit->apu.ram[0x0000] = 0x34;  // (0xFF00 + 0x40 * 4) & 0xFFFF = 0x0000
  unit->apu.ram[0x0001] = 0x12;
  WriteVoice(*unit, 0, kSrcn, 0x40);
  WriteDsp(*unit, kKon, 0x01);
  EXPECT_EQ(unit->dsp.voices[0].block_address, 0x1234u);
  EXPECT_EQ(unit->dsp.voices[0].sample_number, 0x40);
}

// The unit is first brought out of its reset state, with FLG 0, a keyed voice and an echo voice,
// so the checks can fail if DspReset skips one of them. FLG 0x60 matches the decoded state: muted,
// with echo writes off.
TEST(DspReset, LeavesTheDspMutedAndSilent) {
  auto unit = MakeDspUnit();
  KeyOnHeldVoice(*unit, 2, 0, 0x1000, 0x40);
  WriteDsp(*unit, kEon, 0x04);
  DspReset(*unit);
  EXPECT_TRUE(unit->dsp.muted);
  EXPECT_EQ(unit->apu.dsp[kFlg], 0x60);
  EXPECT_EQ(unit->apu.dsp[kEndx], 0xFF);
  EXPECT_EQ(unit->apu.keyedVoices, 0);
  EXPECT_EQ(unit->dsp.voices[2].phase, kPhaseSilent);
  EXPECT_EQ(unit->dsp.echo_active_mask, 0);
  EXPECT_EQ(unit->dsp.echo_length, 1);
  EXPECT_EQ(unit->dsp.noise_generator, 1);
}

TEST(DspRebuild, DerivesStateFromTheRegisterImage) {
  auto unit = std::make_unique<SoundUnit>();
  SetDspOutputFormat(*unit, 32000, true, true);
  DspReset(*unit);
  PlaceSample(*unit, kTestDirPage, 1, kTestSampleStart, ConstantBrr(4, 12, 1, true), kTestSampleStart);
  // These assignments bypass DspWriteRegister, so nothing is decoded until DspRebuildFromRegisters
  // runs.
  uint8_t* regs = unit->apu.dsp;
  regs[kFlg] = 0x60;  // muted in the image: the rebuild unmutes anyway
  regs[kDir] = kTestDirPage;
  regs[kEvolL] = 0xF0;
  regs[kEvolR] = 0x10;
  regs[kEfb] = 0x80;
  regs[kEon] = 0x0C;
  regs[kEdl] = 2;
  regs[kPmon] = 0x84;
  regs[0x2F] = 0x90;  // FIR2
  regs[0x30] = 0x20;  // voice 3 VOLL
  regs[0x31] = 0xE0;
  regs[0x32] = 0x00;
  regs[0x33] = 0x10;
  regs[0x34] = 1;
  regs[0x35] = 0x8F;
  regs[0x36] = 0xE0;
  regs[kKon] = 0x08;
  // The main volume is not taken from the image; a wrong value here shows that the rebuild sets it
  // back to 300.
  unit->dsp.main_volume_left = 10;
  DspRebuildFromRegisters(*unit);

  const DspState& dsp = unit->dsp;
  EXPECT_FALSE(dsp.muted);
  EXPECT_EQ(dsp.echo_volume_left, -16);
  EXPECT_EQ(dsp.echo_volume_right, 16);
  EXPECT_EQ(dsp.echo_feedback, -127);
  EXPECT_EQ(dsp.echo_channel_mask, 0x0C);
  // The rebuild ignores the mute bit of FLG 0x60 but honours bit 5, so EON 0x0C reaches the
  // channel mask and not the active mask.
  EXPECT_EQ(dsp.echo_active_mask, 0) << "echo writes are disabled in the image";
  EXPECT_EQ(dsp.echo_length, 2048);
  EXPECT_EQ(dsp.pitch_mod_mask, 0x84);
  EXPECT_EQ(dsp.fir_taps[2], -112);
  EXPECT_EQ(dsp.main_volume_left, 300);
  EXPECT_EQ(unit->apu.keyedVoices, 0x08);
  const VoiceState& voice = dsp.voices[3];
  // The KON bit in the image starts voice 3 as a key-on would: ADSR1 0x8F skips the attack and
  // ADSR2 0xE0 holds level 7, so it is at once in sustain at 127.
  EXPECT_EQ(voice.phase, kPhaseSustain);
  EXPECT_EQ(voice.envelope, 127);
  EXPECT_EQ(voice.volume_left, 0x20);
  EXPECT_EQ(voice.volume_right, -32);
  EXPECT_EQ(voice.pitch, 0x1000u * 8);
  EXPECT_EQ(voice.block_address, kTestSampleStart);
  // This covers all voices, not just the keyed one, since no decoded samples may outlive a
  // rebuild.
  for (const VoiceState& v : dsp.voices) EXPECT_EQ(v.needs_decode, 1);
}

// 0xF0 and 0x10 are -16 and 16, a tie, so the left value goes to the right side. For voice 5, -64
// outweighs 5 and goes to the left. That voice is not keyed, so volumes are derived for silent
// voices too.
TEST(DspRebuild, MonoRuleAppliesToTheImage) {
  auto unit = std::make_unique<SoundUnit>();
  SetDspOutputFormat(*unit, 32000, false, true);
  DspReset(*unit);
  unit->apu.dsp[kEvolL] = 0xF0;
  unit->apu.dsp[kEvolR] = 0x10;
  unit->apu.dsp[0x50] = 0x05;
  unit->apu.dsp[0x51] = 0xC0;
  DspRebuildFromRegisters(*unit);
  EXPECT_EQ(unit->dsp.echo_volume_right, -16);
  EXPECT_EQ(unit->dsp.voices[5].volume_left, -64);
}

}  // namespace
}  // namespace sorvel::test
