// The one sound unit the built-in core plays, made on first use and kept for
// the process.
#include <memory>

#include "emulation/sound_unit.h"

namespace sorvel {

SoundUnit& BuiltInUnit() {
  static const std::unique_ptr<SoundUnit> unit = std::make_unique<SoundUnit>();
  return *unit;
}

}  // namespace sorvel
