// Writing the loaded sound-unit image back out as an SPC file, so that a plug-in
// core that only reads SPC files can play the music of a save state.
#pragma once

#include <filesystem>
#include <string>

#include "emulation/apu_state.h"

namespace sorvel {

// Writes a 66,048-byte SPC file holding the snapshot's registers, RAM, DSP
// registers and the RAM under the boot ROM, with an empty tag. The file is
// written beside its final name and renamed over it, so a reader never sees a
// half-written file; false (and the old file, if any, kept) on failure.
bool WriteSnapshotAsSpc(const ApuSnapshot& snapshot, const std::string& path);

// Where a save state goes for a plug-in core: $XDG_CACHE_HOME/sorvel/temp.spc
// (default ~/.cache/sorvel/temp.spc).
std::filesystem::path TempSpcPath();

}  // namespace sorvel
