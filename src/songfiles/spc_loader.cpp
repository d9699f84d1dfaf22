#include "songfiles/spc_loader.h"

#include "songfiles/snapshot_file.h"

namespace sorvel {
namespace {

// SPC file layout. The header text, the version bytes and the ID666 tag
// ($2E-$FF) are not part of the sound unit and are not read here.
constexpr uint64_t kRegistersOffset = 37;   // pc (2), a, x, y, psw, sp
constexpr uint64_t kRamOffset = 256;        // 64 KiB, $0000-$FFFF
constexpr uint64_t kDspOffset = 65792;      // 128 DSP registers
constexpr uint64_t kExtraRamOffset = 65984; // $FFC0-$FFFF under the boot ROM; 64 unused bytes lie before it

bool ReadSpcImage(SnapshotFile& file, ApuSnapshot& snapshot) {
  uint8_t registers[7] = {};
  if (!file.ReadAt(kRegistersOffset, registers, sizeof registers)) return false;
  snapshot.pc = static_cast<uint16_t>(registers[0] | (registers[1] << 8));
  snapshot.a = registers[2];
  snapshot.x = registers[3];
  snapshot.y = registers[4];
  snapshot.psw = registers[5];
  snapshot.sp = registers[6];
  return file.ReadAt(kRamOffset, snapshot.ram, sizeof snapshot.ram) &&
         file.ReadAt(kDspOffset, snapshot.dsp, sizeof snapshot.dsp) &&
         file.ReadAt(kExtraRamOffset, snapshot.extraRam, sizeof snapshot.extraRam);
}

}  // namespace

bool LoadSpcFile(SoundUnit& unit, const std::string& path) {
  return LoadSnapshotFile(unit, path, ReadSpcImage);
}

}  // namespace sorvel
