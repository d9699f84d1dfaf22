#include "playback/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace sorvel {

namespace {

void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A RIFF chunk of odd length is followed by one pad byte that its size leaves out.
uint32_t PaddedSize(uint64_t bytes) { return static_cast<uint32_t>(bytes + (bytes & 1)); }

// Names to try for the temporary file; a clash with an existing file just
// means another try.
constexpr int kTempNameAttempts = 64;
constexpr char kTempAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(const SoundFormat& format, uint32_t dataBytes) {
  std::array<uint8_t, kWavHeaderBytes> h{};
  uint8_t* p = h.data();
  std::memcpy(p, "RIFF", 4);
  PutU32(p + 4, static_cast<uint32_t>(kWavHeaderBytes - 8 + PaddedSize(dataBytes)));
  std::memcpy(p + 8, "WAVE", 4);
  std::memcpy(p + 12, "fmt ", 4);
  PutU32(p + 16, 16);
  PutU16(p + 20, format.format_tag);
  PutU16(p + 22, format.channels);
  PutU32(p + 24, format.sample_rate);
  PutU32(p + 28, format.bytes_per_second);
  PutU16(p + 32, format.block_align);
  PutU16(p + 34, format.bits);
  std::memcpy(p + 36, "data", 4);
  PutU32(p + 40, dataBytes);
  return h;
}

WavFileWriter::~WavFileWriter() { Abandon(); }

bool WavFileWriter::Fail(const std::string& reason) {
  error_ = reason;
  Abandon();
  return false;
}

bool WavFileWriter::WriteAll(const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd_, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(std::strerror(errno));
    }
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool WavFileWriter::Open(const std::filesystem::path& target, const SoundFormat& format) {
  Abandon();
  error_.clear();
  target_ = target;
  format_ = format;
  dataBytes_ = 0;

  std::random_device entropy;
  std::mt19937 pick(entropy());
  std::uniform_int_distribution<size_t> letter(0, sizeof kTempAlphabet - 2);
  for (int attempt = 0; attempt < kTempNameAttempts && fd_ < 0; ++attempt) {
    std::string suffix = ".tmp-";
    for (int i = 0; i < 6; ++i) suffix += kTempAlphabet[letter(pick)];
    std::filesystem::path candidate = target;
    candidate += suffix;
    // 0666 before the umask, as any newly created file; O_EXCL never follows
    // or reuses someone else's file.
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temp_ = candidate;
    } else if (errno != EEXIST) {
      error_ = std::strerror(errno);
      return false;
    }
  }
  if (fd_ < 0) {
    error_ = "no free temporary file name beside it";
    return false;
  }
  const auto header = MakeWavHeader(format_, 0);
  return WriteAll(header.data(), header.size());
}

bool WavFileWriter::Write(const void* data, size_t bytes) {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "not open";
    return false;
  }
  if (dataBytes_ + bytes > kWavMaxDataBytes) return Fail("too long for a WAV file (4 GiB)");
  if (!WriteAll(data, bytes)) return false;
  dataBytes_ += bytes;
  return true;
}

bool WavFileWriter::Finish() {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "not open";
    return false;
  }
  if (dataBytes_ & 1) {
    const uint8_t pad = 0;
    if (!WriteAll(&pad, 1)) return false;
  }
  const auto header = MakeWavHeader(format_, static_cast<uint32_t>(dataBytes_));
  if (::pwrite(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
    return Fail(std::strerror(errno));
  if (::fsync(fd_) != 0) return Fail(std::strerror(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error_ = std::strerror(errno);
    ::unlink(temp_.c_str());
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = std::strerror(errno);
    ::unlink(temp_.c_str());
    return false;
  }
  // Make the rename itself durable; a folder that cannot be synced changes nothing.
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void WavFileWriter::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
}

}  // namespace sorvel
