// Whole reads and writes on open file descriptors: the loops that retry interrupted and short
// system calls, so no caller writes them again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvel {

// Writes every byte (retrying short writes and EINTR); false with errno set on the first error.
bool WriteAll(int fd, const void* data, size_t size);
inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// Writes every byte at offset, as WriteAll does, without moving the file position.
bool WriteAllAt(int fd, uint64_t offset, const void* data, size_t size);

// Reads up to size bytes at offset into destination and stores how many it got in *got: a file
// that ends early gives fewer, and the rest of destination is left alone. False (errno set) only
// on a read error.
bool ReadAt(int fd, uint64_t offset, void* destination, size_t size, size_t* got = nullptr);

// What tells one version of a file from another without reading it: the file (device, inode),
// its size and its modification time. A missing file has exists == false.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtimeSeconds = 0;
  int64_t mtimeNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file path names (symbolic links followed); exists == false when there is none.
FileIdentity IdentityOf(const std::filesystem::path& path);
FileIdentity IdentityOf(int fd);

// The whole file, or nullopt when it cannot be opened or read (errno set); *identity, when given,
// is the identity of the file that was read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, FileIdentity* identity = nullptr);

}  // namespace sorvel
