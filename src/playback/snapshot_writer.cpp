#include "playback/snapshot_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace sorvel {

namespace {

// SPC file layout.
constexpr char kSignature[] = "SNES-SPC700 Sound File Data v0.30";
constexpr size_t kFileSize = 66048;
constexpr size_t kMarkOffset = 33;       // 26 26
constexpr size_t kTagMarkOffset = 35;    // 26: an ID666 tag follows, 27: none
constexpr size_t kVersionOffset = 36;    // minor version, 30
constexpr size_t kRegistersOffset = 37;  // pc (2), a, x, y, psw, sp
constexpr size_t kRamOffset = 256;
constexpr size_t kDspOffset = 65792;
constexpr size_t kExtraRamOffset = 65984;

std::vector<uint8_t> SpcImage(const ApuSnapshot& s) {
  std::vector<uint8_t> image(kFileSize, 0);
  std::memcpy(image.data(), kSignature, sizeof kSignature - 1);
  image[kMarkOffset] = 26;
  image[kMarkOffset + 1] = 26;
  image[kTagMarkOffset] = 27;
  image[kVersionOffset] = 30;
  uint8_t* r = image.data() + kRegistersOffset;
  r[0] = static_cast<uint8_t>(s.pc & 0xFF);
  r[1] = static_cast<uint8_t>(s.pc >> 8);
  r[2] = s.a;
  r[3] = s.x;
  r[4] = s.y;
  r[5] = s.psw;
  r[6] = s.sp;
  std::memcpy(image.data() + kRamOffset, s.ram, sizeof s.ram);
  std::memcpy(image.data() + kDspOffset, s.dsp, sizeof s.dsp);
  std::memcpy(image.data() + kExtraRamOffset, s.extraRam, sizeof s.extraRam);
  return image;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteSnapshotAsSpc(const ApuSnapshot& snapshot, const std::string& path) {
  const std::filesystem::path target(path);
  std::error_code error;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  const bool written = WriteAll(fd, SpcImage(snapshot)) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

std::filesystem::path TempSpcPath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::filesystem::path base;
  if (cache && *cache == '/') {
    base = cache;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : "") / ".cache";
  }
  return base / "sorvel" / "temp.spc";
}

}  // namespace sorvel
