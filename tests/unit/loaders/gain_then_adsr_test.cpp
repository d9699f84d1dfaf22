// A driver that keys a note on under GAIN and sets ADSR a few instructions
// later hears the note, as on the chip, which reads the envelope registers on
// every sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_song.h"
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
)" + keyOn + R"(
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
    ASSERT_TRUE(
        LoadSpcFile(unit(), Write("late.spc", DriverSongImage(NoteLoopDriver(late)).Dsp(0x06, 0xE0).Bytes())));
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

}  // namespace
}  // namespace sorvel::test
