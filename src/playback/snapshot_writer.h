// Where the loaded sound-unit image goes as an SPC file, so that a plug-in core that only reads
// SPC files can play the music of a save state (songfiles/spc_writer.h writes it).
#pragma once

#include <filesystem>

#include "songfiles/spc_writer.h"

namespace sorvel {

// $XDG_CACHE_HOME/sorvel/temp.spc (default ~/.cache/sorvel/temp.spc, files/user_folders.h); empty
// when no absolute cache folder can be found, so that nothing is written relative to wherever
// the program was started.
std::filesystem::path TempSpcPath();

}  // namespace sorvel
