// Reading and writing the small files a skin names (pictures, region files, INI skins, cursors).
//
// A skin is outside input: its INI file may name any path. Only regular files are read (a FIFO or
// a device would block or never end), the file is opened without blocking, and a file larger than
// the caller's limit is refused before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace sorvel {

enum class SkinFileStatus {
  kRead,       // the whole file is in `bytes`
  kNotOpened,  // missing, unreadable, or not a regular file
  kTooLarge,   // larger than the limit; nothing was read
};

struct SkinFileBytes {
  SkinFileStatus status = SkinFileStatus::kNotOpened;
  std::vector<uint8_t> bytes;
};

SkinFileBytes ReadSkinFile(const std::filesystem::path& path, size_t maxBytes);

// Replaces the file at `path` with `bytes` through a temporary file in the same folder, flushed
// and renamed over it: a failed write leaves the old file (or none), never a half-written one.
bool WriteSkinFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace sorvel
