// The processor status word and the live flags the processor keeps apart
// from it while it runs (C, Z and N, V), packed and unpacked.
#include "emulation/sound_unit.h"

namespace sorvel {

void PackStatus(ApuState& apu) {
  uint8_t psw = apu.psw & 0x3C;
  if (apu.carry) psw |= kFlagC;
  if (apu.zeroSign == 0) psw |= kFlagZ;
  if (apu.overflow) psw |= kFlagV;
  psw |= apu.zeroSign & kFlagN;
  apu.psw = psw;
}

void UnpackStatus(ApuState& apu) {
  apu.carry = apu.psw & kFlagC;
  apu.overflow = (apu.psw >> 6) & 1;
  // N and Z share one byte, so a word with both set unpacks to N set, Z clear.
  apu.zeroSign = static_cast<uint8_t>(((apu.psw & kFlagZ) ? 0 : 1) | (apu.psw & kFlagN));
}

}  // namespace sorvel
