/*
 * Chooses a song file's loader from one character of its path, without looking at the contents.
 */
#include "songfiles/song_kind.h"

#include "songfiles/spc_loader.h"
#include "songfiles/state_loader.h"

namespace sorvel {

SongFileKind SongFileKindOf(std::string_view path) {
  // Keeps the index below from wrapping around on short paths.
  if (path.size() < 3) return SongFileKind::kOther;
  // No dot is looked for: "a.spc" and "disco" both give 's' and count as kSpc.
  switch (path[path.size() - 3]) {
    case 's':
    case 'S':
      return SongFileKind::kSpc;
    case 'z':
    case 'Z':
      return SongFileKind::kState;
    case 'r':
    case 'R':
      return SongFileKind::kArchive;
    default:
      return SongFileKind::kOther;
  }
}

bool LoadSongFile(SoundUnit& unit, const std::string& path) {
  switch (SongFileKindOf(path)) {
    case SongFileKind::kSpc:
      return LoadSpcFile(unit, path);
    case SongFileKind::kState:
      return LoadStateFile(unit, path);
    case SongFileKind::kArchive:
    case SongFileKind::kOther:
      break;
  }
  return false;
}

}  // namespace sorvel
