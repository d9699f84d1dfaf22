// The processor status word and the live flags the processor keeps apart
// from it while it runs (C, Z and N, V), packed and unpacked.
#include "emulation/sound_unit.h"
#include "spc700_algorithms.h"

namespace sorvel {

void PackStatus(ApuState& apu) { spc700::PackStatus(apu); }

void UnpackStatus(ApuState& apu) { spc700::UnpackStatus(apu); }

}  // namespace sorvel
