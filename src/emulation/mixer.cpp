// Placeholder mixer: silence until the voice engine lands.
#include <cstring>

#include "emulation/sound_unit.h"

namespace sorvel {

void MixSamples(SoundUnit& unit, void* buffer, int count) {
  if (unit.dsp.sixteen_bit)
    std::memset(buffer, 0, static_cast<size_t>(count) * 2);
  else
    std::memset(buffer, 0x80, static_cast<size_t>(count));
}

}  // namespace sorvel
