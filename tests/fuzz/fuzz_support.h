// Shared pieces of the fuzz targets: the input as a file the loaders can open, a private scratch
// folder, and a failure that libFuzzer reports as a crash with the reason.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace sorvel::fuzz {

// Stops the run as a crash: libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const std::string& why) {
  std::fprintf(stderr, "fuzz check failed: %s\n", why.c_str());
  std::abort();
}

inline void Check(bool condition, const char* why) {
  if (!condition) Fail(why);
}

// A file in memory (memfd) that the loaders open by its /proc path like any other file, so a run
// never touches the disk.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("sorvel-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) Fail("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // The file holds `size` bytes of `data` at `offset`, zero before them.
  void Set(const uint8_t* data, size_t size, size_t offset = 0) {
    if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, static_cast<off_t>(offset + size)) != 0) Fail("ftruncate");
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
      if (n <= 0) Fail("pwrite");
      done += static_cast<size_t>(n);
    }
  }
  const std::string& Path() const { return path_; }
  int Fd() const { return fd_; }

 private:
  int fd_;
  std::string path_;
};

// A folder of this process's own under /dev/shm (or the temporary folder), emptied by Clear().
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error)) base = std::filesystem::temp_directory_path();
    path_ = base / ("sorvel-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_, error);
    std::filesystem::create_directories(path_, error);
    if (error) Fail("scratch folder " + path_.string() + ": " + error.message());
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  void Clear() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
      std::filesystem::remove_all(entry.path(), error);
    }
  }

 private:
  std::filesystem::path path_;
};

// Reads the input front to back: bytes, little-endian numbers and the rest; past the end every
// read gives zero, so a short input is still a valid one.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t Long() { return Word() | (static_cast<uint32_t>(Word()) << 16); }
  // Up to `count` bytes as text.
  std::string Text(size_t count) {
    const size_t n = count < size_ - at_ ? count : size_ - at_;
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }
  const uint8_t* Rest() const { return data_ + at_; }
  size_t Left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace sorvel::fuzz
