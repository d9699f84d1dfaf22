// Writing a sound-unit snapshot out as an SPC file, the inverse of the SPC loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulation/apu_state.h"

namespace sorvel {

// The 66,048 bytes of an SPC file holding the snapshot's registers, RAM, DSP registers and the
// RAM under the boot ROM, with the header of version 0.30 and no tag.
std::vector<uint8_t> SpcImageBytes(const ApuSnapshot& snapshot);

// Writes SpcImageBytes(snapshot) to path, making its folder when missing. The file is replaced
// as files/output_file.h says, so a reader never sees a half-written file; false (and the old
// file, if any, kept) on failure.
bool WriteSnapshotAsSpc(const ApuSnapshot& snapshot, const std::string& path);

}  // namespace sorvel
