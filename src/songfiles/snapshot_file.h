// The part the SPC and save-state loaders share: reset the unit, copy the image's pieces into a
// cleared snapshot and restore the unit from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "emulation/sound_unit.h"

namespace sorvel {

// A song file's bytes, read by absolute offset.
class SnapshotBytes {
 public:
  explicit SnapshotBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Copies up to size bytes at offset into destination and returns how many there were: bytes
  // that end early give fewer, and the rest of destination is left alone.
  size_t ReadAt(size_t offset, void* destination, size_t size) const;

 private:
  std::span<const uint8_t> bytes_;
};

// Copies one file kind's pieces into the (already cleared) snapshot.
using SnapshotReader = void (*)(const SnapshotBytes& file, ApuSnapshot& snapshot);

// Resets the unit, clears the snapshot, runs read and restores the unit from the snapshot, so
// the parts of the snapshot the bytes do not reach are zero.
void LoadSnapshotImage(SoundUnit& unit, std::span<const uint8_t> bytes, SnapshotReader read);

}  // namespace sorvel
