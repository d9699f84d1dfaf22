#include "skin/skin_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sorvel {

SkinFileBytes ReadSkinFile(const std::filesystem::path& path, size_t maxBytes) {
  SkinFileBytes result;
  // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return result;
  }
  if (static_cast<uintmax_t>(info.st_size) > maxBytes) {
    ::close(fd);
    result.status = SkinFileStatus::kTooLarge;
    return result;
  }
  result.bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < result.bytes.size()) {
    const ssize_t got = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the file shrank while it was read: keep what is there
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  result.bytes.resize(done);
  result.status = SkinFileStatus::kRead;
  return result;
}

bool WriteSkinFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ok = false;
    else done += static_cast<size_t>(put);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace sorvel
