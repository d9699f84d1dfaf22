// A song image keeps the in-port bytes its driver reads the song number from,
// whatever its control byte's port-clear bits say; a program's own write of
// those bits still clears the ports.
#include <gtest/gtest.h>

#include <string>

#include "driver_song.h"
#include "loader_test_support.h"
#include "songfiles/spc_loader.h"

namespace sorvel::test {
namespace {

// Plays voice 0 only when in-port 0 holds song number 5, as song-set drivers
// pick their tune from what the game left in the ports. prologue runs first.
std::string SongNumberDriver(const std::string& prologue) {
  return prologue + R"(
  MOV A,$F4
  CMP A,#5
  BNE idle
  MOV DSPADDR,#$00 ; MOV DSPDATA,#$7F     // VOLL
  MOV DSPADDR,#$01 ; MOV DSPDATA,#$7F     // VOLR
  MOV DSPADDR,#$03 ; MOV DSPDATA,#$10     // PITCHH: the sample's own rate
  MOV DSPADDR,#$05 ; MOV DSPDATA,#$8F     // ADSR1: no attack
  MOV DSPADDR,#$06 ; MOV DSPDATA,#$E0     // ADSR2: held
  MOV DSPADDR,#$4C ; MOV DSPDATA,#$01     // KON voice 0
idle:
  BRA idle
)";
}

using RestorePortsTest = LoaderTest;

TEST_F(RestorePortsTest, TheDriverFindsItsSongNumberInAnImageWhoseControlByteClearsPorts) {
  struct Case {
    const char* name;
    uint8_t control;
    std::string prologue;
    bool sounds;
  };
  const Case cases[] = {
      {"control $31 in the image", 0x31, "", true},
      {"control $10 in the image", 0x10, "", true},
      {"control $01 in the image", 0x01, "", true},
      {"the driver writes control $31 itself", 0x01, "MOV $F1,#$31", false},
      {"the driver writes control $21 (ports 2-3 only)", 0x01, "MOV $F1,#$21", true},
  };
  for (const Case& c : cases) {
    const auto bytes = DriverSongImage(SongNumberDriver(c.prologue)).RamByte(0xF1, c.control).RamByte(0xF4, 5).Bytes();
    ASSERT_TRUE(LoadSpcFile(unit(), Write("set.spc", bytes))) << c.name;
    EXPECT_EQ(unit().apu.ram[0xF4], 5) << c.name << ": the load keeps the in-port";
    const std::vector<int16_t> sound = RenderChunks(unit(), 10);
    if (c.sounds)
      EXPECT_GT(Peak(sound), 1000) << c.name << ": the song is silent";
    else
      EXPECT_EQ(Peak(sound), 0) << c.name << ": the cleared port still reached the driver";
  }
}

}  // namespace
}  // namespace sorvel::test
