#include "songfiles/state_loader.h"

#include "snapshot_file.h"
#include "song_bytes.h"

namespace sorvel {
namespace {

// Where a ZSNES save state (and a movie, which starts with one) keeps the sound unit.
constexpr size_t kRamOffset = 199699;        // 64 KiB, $0000-$FFFF
constexpr size_t kRegistersOffset = 265251;  // 26-byte block, below
constexpr size_t kDspOffset = 266623;        // 128 DSP registers
constexpr size_t kExtraRamOffset = 266815;   // $FFC0-$FFFF under the boot ROM; 64 unused bytes lie before it
static_assert(kExtraRamOffset + 64 == kStateImageEnd);

// The register block keeps each register in a 32-bit slot: pc at 0, A at 4,
// X at 8, Y at 12, the status word at 16 and the stack pointer at 24. ZSNES
// keeps N and Z apart from the status word, as one byte at 20 that is zero
// for Z and carries N in bit 7.
constexpr size_t kRegisterBlockSize = 26;
constexpr size_t kNzByte = 20;

void ReadStateImage(const SnapshotBytes& file, ApuSnapshot& snapshot) {
  uint8_t block[kRegisterBlockSize] = {};
  const size_t got = file.ReadAt(kRegistersOffset, block, sizeof block);
  snapshot.pc = static_cast<uint16_t>(block[0] | (block[1] << 8));
  snapshot.a = block[4];
  snapshot.x = block[8];
  snapshot.y = block[12];
  snapshot.psw = block[16];
  snapshot.sp = block[24];
  // A file that ends before the N/Z byte leaves the status word as read.
  if (got > kNzByte) {
    const uint8_t nz = block[kNzByte];
    snapshot.psw = static_cast<uint8_t>(snapshot.psw & ~(kFlagN | kFlagZ));
    if (nz == 0) snapshot.psw |= kFlagZ;
    snapshot.psw |= nz & kFlagN;
  }
  file.ReadAt(kRamOffset, snapshot.ram, sizeof snapshot.ram);
  file.ReadAt(kDspOffset, snapshot.dsp, sizeof snapshot.dsp);
  file.ReadAt(kExtraRamOffset, snapshot.extraRam, sizeof snapshot.extraRam);
}

}  // namespace

void LoadStateImage(SoundUnit& unit, std::span<const uint8_t> bytes) { LoadSnapshotImage(unit, bytes, ReadStateImage); }

bool LoadStateFile(SoundUnit& unit, const std::string& path) {
  const SongBytes read = ReadSongBytes(path, kStateImageEnd);
  if (!read.bytes) return false;
  LoadStateImage(unit, *read.bytes);
  return true;
}

}  // namespace sorvel
