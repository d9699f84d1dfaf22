// Reading a song file's bytes: the one place the song-file library opens a file for reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvel {

struct SongBytes {
  std::optional<std::vector<uint8_t>> bytes;
  std::string error;  // when there are no bytes: why (see ReadSongFile)
};

// Opens path without waiting, refuses what is not a regular file, and reads at most `limit`
// bytes from its start (fewer when the file is shorter).
SongBytes ReadSongBytes(const std::string& path, size_t limit);

}  // namespace sorvel
