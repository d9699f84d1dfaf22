#include "song_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_io.h"

namespace sorvel {
namespace {

std::string CannotRead(int error) { return std::string("cannot be read (") + std::strerror(error) + ")"; }

}  // namespace

SongBytes ReadSongBytes(const std::string& path, size_t limit) {
  SongBytes result;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. The kind of file is
  // then taken from the open file itself, so nothing can swap it between a check and the read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = (errno == ENOENT || errno == ENOTDIR) ? std::strerror(errno) : CannotRead(errno);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.error = CannotRead(errno);
  } else if (S_ISDIR(info.st_mode)) {
    result.error = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    result.error = "not a regular file (a FIFO, device or socket is never read)";
  } else {
    // The size the file system reports is only a hint (files under /proc say 0), so the read
    // goes on to the end of the file or the limit, whichever comes first.
    std::vector<uint8_t> bytes(limit);
    size_t got = 0;
    if (ReadAt(fd, 0, bytes.data(), bytes.size(), &got)) {
      bytes.resize(got);
      result.bytes = std::move(bytes);
    } else {
      result.error = CannotRead(errno);
    }
  }
  ::close(fd);
  return result;
}

}  // namespace sorvel
