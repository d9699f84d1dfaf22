// Loading the sound unit's part of a ZSNES save state or movie (both keep the
// SPC700 and DSP state at the same offsets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "emulation/sound_unit.h"

namespace sorvel {

// Where the sound unit's part of a save state ends: the RAM under the boot ROM is its last piece.
// A movie's recorded input follows; the loader never needs it.
inline constexpr size_t kStateImageEnd = 266879;

// Copies the SPC700 registers, RAM, DSP registers and the RAM under the boot ROM of a save state's
// bytes into unit.snapshot and restores the unit from it. Nothing is validated; the parts that
// bytes too short do not reach are zero.
void LoadStateImage(SoundUnit& unit, std::span<const uint8_t> bytes);

// Reads the file (see ReadSongFile, whatever its name) and loads it as LoadStateImage does.
// False, with unit and snapshot untouched, when the file cannot be opened or read or is not a
// regular file.
bool LoadStateFile(SoundUnit& unit, const std::string& path);

}  // namespace sorvel
