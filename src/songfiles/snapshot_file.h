// The part the SPC and save-state loaders share: open a song file, reset the
// unit, read the file's pieces into a cleared snapshot and restore from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "emulation/sound_unit.h"

namespace sorvel {

// A song file open for reading by absolute offset.
class SnapshotFile {
 public:
  explicit SnapshotFile(int fd) : fd_(fd) {}
  SnapshotFile(const SnapshotFile&) = delete;
  SnapshotFile& operator=(const SnapshotFile&) = delete;

  // Reads up to size bytes at offset into destination and stores how many it
  // got in *got; a file that ends early gives fewer (the rest of destination
  // is left alone). False only on a read error.
  bool ReadAt(uint64_t offset, void* destination, size_t size, size_t* got = nullptr);

 private:
  int fd_;
};

// Reads one file kind's pieces into the (already cleared) snapshot.
using SnapshotReader = bool (*)(SnapshotFile& file, ApuSnapshot& snapshot);

// Opens path (false, with unit and snapshot untouched, when it cannot be opened
// or names a folder), resets the unit, clears the snapshot, runs read and
// restores the unit from the snapshot. When read fails the snapshot is cleared
// again and the unit stays reset, and the result is false.
bool LoadSnapshotFile(SoundUnit& unit, const std::string& path, SnapshotReader read);

}  // namespace sorvel
