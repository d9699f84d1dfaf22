// A driver that keys a note on under GAIN and sets ADSR a few instructions
// later hears the note, as on the chip, which reads the envelope registers on
// every sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_song.h"
#include "emulation/dsp_internal.h"
#include "loader_test_support.h"
#include "songfiles/spc_loader.h"

namespace sorvel::test {
namespace {

// Plays voice 0 again and again. Each note is cut first with ADSR1 bit 7
// clear and GAIN 0, as drivers silence a voice at once; keyOn is the note's
// start (its KON and envelope writes in the order the case gives).
std::string NoteLoopDriver(const std::string& keyOn) {
  return R"(
  MOV DSPADDR,#$00 ; MOV DSPDATA,#$7F     // VOLL
  MOV DSPADDR,#$01 ; MOV DSPDATA,#$7F     // VOLR
  MOV DSPADDR,#$03 ; MOV DSPDATA,#$10     // PITCHH
note:
  MOV DSPADDR,#$05 ; MOV DSPDATA,#$00     // ADSR1 off: GAIN rules
  MOV DSPADDR,#$07 ; MOV DSPDATA,#$00     // GAIN: direct, 0
)" + keyOn +
         R"(
  MOV Y,#0                                // about 60 ms
wait:
  MOV X,#0
spin:
  DEC X
  BNE spin
  DEC Y
  BNE wait
  BRA note
)";
}

constexpr const char* kKeyOn = "MOV DSPADDR,#$4C ; MOV DSPDATA,#$01\n";

std::string AdsrWrites(int attack) {
  return "MOV DSPADDR,#$05 ; MOV DSPDATA,#$" + std::string(attack == 15 ? "8F" : "8A") +
         "\nMOV DSPADDR,#$06 ; MOV DSPDATA,#$E0\n";
}

using GainThenAdsrTest = LoaderTest;

TEST_F(GainThenAdsrTest, TheNoteSoundsAsWhenAdsrCameBeforeTheKeyOn) {
  for (int attack : {10, 15}) {
    const std::string adsr = AdsrWrites(attack);
    // A few instructions between the key-on and the ADSR writes.
    const std::string late = kKeyOn + std::string("NOP\nNOP\nMOV A,#0\n") + adsr;
    const std::string early = adsr + kKeyOn;

    // ADSR2 already holds the driver's value, so its write changes nothing:
    // a changed ADSR2 acts on a running phase only from its next phase.
    ASSERT_TRUE(LoadSpcFile(unit(), Write("late.spc", DriverSongImage(NoteLoopDriver(late)).Dsp(0x06, 0xE0).Bytes())));
    const std::vector<int16_t> lateSound = RenderChunks(unit(), 100);
    ASSERT_TRUE(
        LoadSpcFile(unit(), Write("early.spc", DriverSongImage(NoteLoopDriver(early)).Dsp(0x06, 0xE0).Bytes())));
    const std::vector<int16_t> earlySound = RenderChunks(unit(), 100);

    ASSERT_GT(Peak(earlySound), 1000) << "attack " << attack << ": ADSR before the key-on plays";
    EXPECT_GT(Peak(lateSound), 1000) << "attack " << attack << ": ADSR after the key-on is silent";
    // The chunk runs its instructions before it mixes, so both orders meet the
    // first sample with the same envelope: the same sound.
    EXPECT_TRUE(lateSound == earlySound) << "attack " << attack;
  }
}

// The shape of drivers that take a note over: key on under GAIN 0 with ADSR1 bit 7 clear, then
// ADSR1 and ADSR2 a few instructions later, ADSR2 changing from what the image held. Attack 15
// (skipped), sustain level 7 (no decay) and sustain rate 3 (24 s): the note starts full and
// sustains, as when the registers came before the key-on and as the accurate core plays it (it
// lets the note die away over about 28 s), not a decay toward the old sustain level within
// seconds.
TEST_F(GainThenAdsrTest, AdsrWrittenAfterATakeoverSetsUpItsPhase) {
  const std::string takeOver =
      kKeyOn + std::string("NOP\nNOP\n") + "MOV DSPADDR,#$05 ; MOV DSPDATA,#$FF\nMOV DSPADDR,#$06 ; MOV DSPDATA,#$E3\n";
  const std::string forever = R"(
  MOV DSPADDR,#$00 ; MOV DSPDATA,#$7F
  MOV DSPADDR,#$01 ; MOV DSPDATA,#$7F
  MOV DSPADDR,#$03 ; MOV DSPDATA,#$10
  MOV DSPADDR,#$05 ; MOV DSPDATA,#$00
  MOV DSPADDR,#$07 ; MOV DSPDATA,#$00
)" + takeOver + "hold:\n  BRA hold\n";
  ASSERT_TRUE(LoadSpcFile(unit(), Write("takeover.spc", DriverSongImage(forever).Dsp(0x06, 0x00).Bytes())));
  const VoiceState& voice = unit().dsp.voices[0];
  RenderChunks(unit(), 1);
  ASSERT_EQ(voice.phase, kPhaseSustain) << "sustain level 7 skips the decay";
  EXPECT_EQ(voice.envelope_target, 0);
  EXPECT_EQ(voice.envelope_direction, -1);
  const uint32_t rate = EnvelopeRateFor(24000, unit().dsp.output_rate);
  EXPECT_EQ(voice.envelope_rate, rate);

  // The sustain rule step by step: one step down each time the 14-bit error passes a whole
  // step, from the full height the takeover set (127 at the first frame).
  int frames = unit().dsp.output_rate / 100;
  for (int seconds : {1, 4, 10, 20, 30}) {
    const int chunks = seconds * 100 - frames / (unit().dsp.output_rate / 100);
    RenderChunks(unit(), chunks);
    frames += chunks * (unit().dsp.output_rate / 100);
    const int32_t expected = 127 - static_cast<int32_t>(int64_t{frames} * rate / 16384);
    EXPECT_EQ(voice.envelope, expected) << "after " << seconds << " s";
    EXPECT_EQ(voice.phase, kPhaseSustain) << "after " << seconds << " s";
  }
  EXPECT_GT(voice.envelope, 0) << "the note still sounds after 30 s";

  // The same sound as with the registers written before the key-on.
  const std::string early = R"(
  MOV DSPADDR,#$00 ; MOV DSPDATA,#$7F
  MOV DSPADDR,#$01 ; MOV DSPDATA,#$7F
  MOV DSPADDR,#$03 ; MOV DSPDATA,#$10
  MOV DSPADDR,#$05 ; MOV DSPDATA,#$FF
  MOV DSPADDR,#$06 ; MOV DSPDATA,#$E3
)" + std::string(kKeyOn) + "hold:\n  BRA hold\n";
  ASSERT_TRUE(LoadSpcFile(unit(), Write("takeover.spc", DriverSongImage(forever).Dsp(0x06, 0x00).Bytes())));
  const std::vector<int16_t> lateSound = RenderChunks(unit(), 400);
  ASSERT_TRUE(LoadSpcFile(unit(), Write("early.spc", DriverSongImage(early).Dsp(0x06, 0x00).Bytes())));
  const std::vector<int16_t> earlySound = RenderChunks(unit(), 400);
  EXPECT_GT(Peak(std::span(lateSound).last(lateSound.size() / 4)), 20000) << "the note is still loud at 3-4 s";
  EXPECT_EQ(FirstDifference(lateSound, earlySound), earlySound.size());
}

}  // namespace
}  // namespace sorvel::test
