/*
 * Sorts paths by a single letter, without opening the file.
 */
#include "songfiles/song_kind.h"

namespace sorvel {

SongFileKind SongFileKindOf(std::string_view path) {
  if (path.size() < 3) return SongFileKind::kOther;
  // The last two characters are not looked at, so "game.sfc" gives kSpc too.
  switch (path[path.size() - 3]) {
    case 's':
    case 'S': return SongFileKind::kSpc;
    case 'z':
    case 'Z': return SongFileKind::kState;
    case 'r':
    case 'R': return SongFileKind::kArchive;
    default: return SongFileKind::kOther;
  }
}

}  // namespace sorvel
