// The SPC file: a 66,048-byte snapshot of the sound unit, laid out as every dumping tool writes
// it. Offsets in bytes from the start of the file; multi-byte values are little-endian.
#pragma once

#include <cstddef>

namespace sorvel {

inline constexpr size_t kSpcFileSize = 66048;

// Header: the signature text, two bytes 26, then 26 when an ID666 tag follows (27: none), and
// the minor version.
inline constexpr char kSpcSignature[] = "SNES-SPC700 Sound File Data v0.30";
// The part of the signature every dumper writes alike (the version digits after it vary).
inline constexpr size_t kSpcSignatureTextLength = 27;
inline constexpr size_t kSpcMarkOffset = 33;       // 26 26
inline constexpr size_t kSpcTagMarkOffset = 35;    // 26: an ID666 tag follows, 27: none
inline constexpr size_t kSpcVersionOffset = 36;    // minor version, 30
inline constexpr size_t kSpcRegistersOffset = 37;  // pc (2), a, x, y, psw, sp
inline constexpr size_t kSpcRegistersSize = 7;
// $2C-$2D are reserved; the ID666 tag lies at $2E-$FF (songfiles/id666_tag.h).
inline constexpr size_t kSpcTagOffset = 0x2E;
inline constexpr size_t kSpcRamOffset = 0x100;         // 64 KiB, $0000-$FFFF
inline constexpr size_t kSpcDspOffset = 0x10100;       // the 128 DSP registers
inline constexpr size_t kSpcUnusedOffset = 0x10180;    // 64 bytes no loader reads
inline constexpr size_t kSpcExtraRamOffset = 0x101C0;  // $FFC0-$FFFF, the RAM under the boot ROM

}  // namespace sorvel
