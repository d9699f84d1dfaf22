#include "songfiles/spc_loader.h"

#include "snapshot_file.h"
#include "song_bytes.h"
#include "songfiles/song_file.h"
#include "songfiles/spc_layout.h"

namespace sorvel {
namespace {

// The header text, the version bytes, the ID666 tag and the 64 unused bytes before the extra RAM
// are not part of the sound unit and are not read here.
void ReadSpcImage(const SnapshotBytes& file, ApuSnapshot& snapshot) {
  uint8_t registers[kSpcRegistersSize] = {};
  file.ReadAt(kSpcRegistersOffset, registers, sizeof registers);
  snapshot.pc = static_cast<uint16_t>(registers[0] | (registers[1] << 8));
  snapshot.a = registers[2];
  snapshot.x = registers[3];
  snapshot.y = registers[4];
  snapshot.psw = registers[5];
  snapshot.sp = registers[6];
  file.ReadAt(kSpcRamOffset, snapshot.ram, sizeof snapshot.ram);
  file.ReadAt(kSpcDspOffset, snapshot.dsp, sizeof snapshot.dsp);
  file.ReadAt(kSpcExtraRamOffset, snapshot.extraRam, sizeof snapshot.extraRam);
}

}  // namespace

void LoadSpcImage(SoundUnit& unit, std::span<const uint8_t> bytes) { LoadSnapshotImage(unit, bytes, ReadSpcImage); }

bool LoadSpcFile(SoundUnit& unit, const std::string& path) {
  const SongBytes read = ReadSongBytes(path, kSpcFileSize);
  if (!read.bytes) return false;
  LoadSpcImage(unit, *read.bytes);
  return true;
}

}  // namespace sorvel
