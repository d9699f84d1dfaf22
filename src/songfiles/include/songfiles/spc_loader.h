// Loading an SPC file: a snapshot of the sound unit (registers, 64 KiB of RAM,
// the DSP registers and the RAM under the boot ROM) taken while a game played.
#pragma once

#include <string>

#include "emulation/sound_unit.h"

namespace sorvel {

// Reads the file into unit.snapshot and restores the unit from it. Nothing in
// the file is checked: any file is taken as an SPC image, and the parts of the
// snapshot a short file does not reach are zero. False when the file cannot be
// opened or names a folder (unit and snapshot untouched), or when a read fails
// (the unit is then reset and the snapshot zeroed, so nothing of the half-read
// file plays).
bool LoadSpcFile(SoundUnit& unit, const std::string& path);

}  // namespace sorvel
