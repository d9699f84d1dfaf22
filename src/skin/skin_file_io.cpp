#include "skin_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "files/file_io.h"
#include "files/output_file.h"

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
  // A file that shrank while it was read keeps what is there.
  ReadAt(fd, 0, result.bytes.data(), result.bytes.size(), &done);
  ::close(fd);
  result.bytes.resize(done);
  result.status = SkinFileStatus::kRead;
  return result;
}

bool WriteSkinFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  return ReplaceFileContents(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace sorvel
