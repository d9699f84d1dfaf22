#include "playback/song_length.h"

#include "songfiles/id666_tag.h"
#include "songfiles/song_kind.h"

namespace sorvel {

SongLength DecideSongLength(SettingsStore& settings, const std::string& path) {
  const bool isStateFile = SongFileKindOf(path) == SongFileKind::kState;
  SongLength length;
  length.last_second = ReadPlayLength(settings, path, isStateFile);
  if (isStateFile) {
    length.kind = SongLengthKind::kStateFile;
  } else if (length.PlaySeconds() == kUnlimitedPlayLength) {
    // No tag length reaches this value: the text field holds three digits and
    // the binary form at most 65535.
    length.kind = SongLengthKind::kNoLength;
  } else {
    length.kind = SongLengthKind::kTagged;
  }
  return length;
}

}  // namespace sorvel
