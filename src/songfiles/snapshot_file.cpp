/*
 * Feeds a song file's bytes to the sound unit through a cleared snapshot; the loader passed in as
 * read decides which offsets go where.
 */
#include "snapshot_file.h"

#include <algorithm>
#include <cstring>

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

size_t SnapshotBytes::ReadAt(size_t offset, void* destination, size_t size) const {
  // Checked first because the unsigned subtraction below would wrap to a huge count if offset lay
  // past the end.
  if (offset >= bytes_.size()) return 0;
  const size_t got = std::min(size, bytes_.size() - offset);
  std::memcpy(destination, bytes_.data() + offset, got);
  return got;
}

void LoadSnapshotImage(SoundUnit& unit, std::span<const uint8_t> bytes, SnapshotReader read) {
  ResetApu(unit);
  ClearSnapshot(unit.snapshot);
  read(SnapshotBytes(bytes), unit.snapshot);
  RestoreApu(unit);
}

}  // namespace sorvel
