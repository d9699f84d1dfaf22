// A sound unit of its own for each test: reset, then RAM cleared so every I/O
// byte starts at a known 0 (a reset leaves RAM at $FF).
#pragma once

#include <cstring>
#include <memory>

#include "emulation/memory_map.h"
#include "emulation/sound_unit.h"

namespace sorvel::test {

inline std::unique_ptr<SoundUnit> MakeClearedUnit() {
  auto unit = std::make_unique<SoundUnit>();
  ResetApu(*unit);
  std::memset(unit->apu.ram, 0, sizeof unit->apu.ram);
  return unit;
}

}  // namespace sorvel::test
