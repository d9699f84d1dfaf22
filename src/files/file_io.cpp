/*
 * Wraps the system's read, write and stat calls so that interrupted and partial transfers carry on
 * where they stopped, and errno tells the caller why a transfer failed. The functions share no
 * state and work on the caller's descriptor, except ReadWholeFile, which opens its own and closes
 * it on every way out.
 */
#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sorvel {
namespace {

FileIdentity IdentityFromStat(const struct stat& info) {
  FileIdentity identity;
  identity.exists = true;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.mtimeSeconds = info.st_mtim.tv_sec;
  identity.mtimeNanoseconds = info.st_mtim.tv_nsec;
  return identity;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress and no error: give up rather than spin
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAllAt(int fd, uint64_t offset, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    // Pointer and offset move together: if 4 of 10 bytes at offset 100 are written, the next call
    // writes 6 at 104.
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAt(int fd, uint64_t offset, void* destination, size_t size, size_t* got) {
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      break;  // end of file: a short file simply gives less
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  // Stored on failure too, so the caller knows how many bytes arrived before the error.
  if (got) *got = done;
  return ok;
}

FileIdentity IdentityOf(const std::filesystem::path& path) {
  struct stat info {};
  // Any failure of stat, such as a folder that may not be searched, also reads as exists == false.
  if (::stat(path.c_str(), &info) != 0) return {};
  return IdentityFromStat(info);
}

FileIdentity IdentityOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  return IdentityFromStat(info);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, FileIdentity* identity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // Finding a folder sets no errno, so EISDIR is supplied. The value is saved because close may
    // overwrite it.
    const int saved = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = saved;
    return std::nullopt;
  }
  std::string text;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      text.append(block, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return std::nullopt;
    }
  }
  // This was taken before the first read, so if the file changes during the reading, a later
  // comparison can still notice.
  if (identity) *identity = IdentityFromStat(info);
  ::close(fd);
  return text;
}

}  // namespace sorvel
