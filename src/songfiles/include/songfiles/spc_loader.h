// Loading an SPC file: a snapshot of the sound unit (registers, 64 KiB of RAM,
// the DSP registers and the RAM under the boot ROM) taken while a game played.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "emulation/sound_unit.h"

namespace sorvel {

// Copies an SPC image into unit.snapshot and restores the unit from it. Nothing in the bytes is
// checked: any bytes are taken as an SPC image, and the parts of the snapshot that bytes too short
// do not reach are zero.
void LoadSpcImage(SoundUnit& unit, std::span<const uint8_t> bytes);

// Reads the file (see ReadSongFile, whatever its name) and loads it as LoadSpcImage does. False,
// with unit and snapshot untouched, when the file cannot be opened or read or is not a regular
// file.
bool LoadSpcFile(SoundUnit& unit, const std::string& path);

}  // namespace sorvel
