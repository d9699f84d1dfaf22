#include <gtest/gtest.h>

#include <cstdint>

#include "emulation/sound_unit.h"

namespace sorvel {
namespace {

TEST(StatusWordTest, UnpackSplitsTheLiveFlagsAndPackRebuildsThem) {
  struct Case {
    uint8_t psw;
    uint8_t carry;
    uint8_t overflow;
    bool zero;
    bool negative;
    uint8_t repacked;
  };
  const Case cases[] = {
      {0x00, 0, 0, false, false, 0x00},
      {0x01, 1, 0, false, false, 0x01},
      {0x02, 0, 0, true, false, 0x02},
      {0x40, 0, 1, false, false, 0x40},
      {0x80, 0, 0, false, true, 0x80},
      // N and Z share one byte, which cannot be zero and negative at once: N wins.
      {0x82, 0, 0, false, true, 0x80},
      {0xFF, 1, 1, false, true, 0xFD},
      {0x3C, 0, 0, false, false, 0x3C},  // P, B, H, I pass through untouched
      {0x7F, 1, 1, true, false, 0x7F},
  };
  for (const Case& c : cases) {
    ApuState apu;
    apu.psw = c.psw;
    UnpackStatus(apu);
    EXPECT_EQ(apu.carry, c.carry) << "psw $" << std::hex << int(c.psw);
    EXPECT_EQ(apu.overflow, c.overflow) << "psw $" << std::hex << int(c.psw);
    EXPECT_EQ(apu.zeroSign == 0, c.zero) << "psw $" << std::hex << int(c.psw);
    EXPECT_EQ((apu.zeroSign & 0x80) != 0, c.negative) << "psw $" << std::hex << int(c.psw);
    PackStatus(apu);
    EXPECT_EQ(apu.psw, c.repacked) << "psw $" << std::hex << int(c.psw);
  }
}

TEST(StatusWordTest, PackTakesNZCVFromTheLiveFlagsOnly) {
  ApuState apu;
  apu.psw = 0xC3;  // stale N, V, Z, C
  apu.carry = 0;
  apu.overflow = 0;
  apu.zeroSign = 0x01;
  PackStatus(apu);
  EXPECT_EQ(apu.psw, 0x00);
  apu.zeroSign = 0x00;
  apu.carry = 1;
  PackStatus(apu);
  EXPECT_EQ(apu.psw, kFlagZ | kFlagC);
}

}  // namespace
}  // namespace sorvel
