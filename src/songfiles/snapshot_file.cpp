#include "snapshot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "files/file_io.h"

namespace sorvel {
namespace {

void ClearSnapshot(ApuSnapshot& snapshot) {
  std::memset(snapshot.ram, 0, sizeof snapshot.ram);
  std::memset(snapshot.dsp, 0, sizeof snapshot.dsp);
  std::memset(snapshot.extraRam, 0, sizeof snapshot.extraRam);
  snapshot.psw = snapshot.a = snapshot.y = snapshot.x = snapshot.sp = 0;
  snapshot.pc = 0;
}

}  // namespace

bool SnapshotFile::ReadAt(uint64_t offset, void* destination, size_t size, size_t* got) {
  return sorvel::ReadAt(fd_, offset, destination, size, got);
}

bool LoadSnapshotFile(SoundUnit& unit, const std::string& path, SnapshotReader read) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A folder opens for reading on Linux but holds no song: treat it as a file
  // that cannot be opened, so the loaded song stays.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }

  ResetApu(unit);
  ClearSnapshot(unit.snapshot);
  SnapshotFile file(fd);
  const bool ok = read(file, unit.snapshot);
  ::close(fd);
  if (!ok) {
    // Nothing of a half-read file may play: the unit stays reset.
    ClearSnapshot(unit.snapshot);
    return false;
  }
  RestoreApu(unit);
  return true;
}

}  // namespace sorvel
