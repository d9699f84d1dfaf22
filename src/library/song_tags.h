// A song's kind, tags and soundness, from its bytes in memory, through the one song-file reader.
#pragma once

#include <string>
#include <string_view>

#include "library/song_record.h"

namespace sorvel::library {

struct SongBytesRead {
  SongKind kind = SongKind::kSpc;
  SongTags tags;
  std::string problem;  // non-empty: the song is not taken, for this reason
};

// `name` tells the kind (by its extension), `bytes` are the whole file or entry.
SongBytesRead ReadSongBytes(std::string_view name, std::string_view bytes);

}  // namespace sorvel::library
