// Loading the sound unit's part of a ZSNES save state or movie (both keep the
// SPC700 and DSP state at the same offsets).
#pragma once

#include <string>

#include "emulation/sound_unit.h"

namespace sorvel {

// Reads the SPC700 registers, RAM, DSP registers and the RAM under the boot ROM
// into unit.snapshot and restores the unit from it. Nothing is validated; the
// parts a short file does not reach are zero. False when the file cannot be
// opened (unit and snapshot untouched) or a read fails (the unit is then reset
// and the snapshot zeroed).
bool LoadStateFile(SoundUnit& unit, const std::string& path);

}  // namespace sorvel
