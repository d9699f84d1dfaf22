// A BRR encoder for code-made fixtures and the demo song, with a reference
// decoder and a helper that lays a sample into a sound unit's RAM.
//
// BRR: blocks of 9 bytes, a header (shift in bits 4-7, filter in bits 2-3,
// loop in bit 1, end in bit 0) and 8 bytes of 4-bit signed nibbles, high
// nibble first, each decoding to (nibble << shift) plus a filter of the last
// two decoded samples, clamped to 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "emulation/sound_unit.h"

namespace sorvel::test {

inline constexpr size_t kBrrBlockBytes = 9;
inline constexpr size_t kBrrBlockSamples = 16;
inline constexpr uint8_t kBrrEndFlag = 0x01;
inline constexpr uint8_t kBrrLoopFlag = 0x02;

// Encodes pcm (padded with zeros to whole 16-sample blocks) as BRR blocks. The
// last block carries the end flag, and with loop also the loop flag. For each
// block every shift 0-12 and all four filters are tried against the decoder's
// own arithmetic and the choice with the least squared error is kept. The first block, and with
// loop the block holding loopStartSample (rounded down to a block), use
// filter 0, so a jump to them decodes the same whatever came before; the loop
// address for PlaceSample is then start + (loopStartSample / 16) * 9. An
// empty pcm gives one silent end block.
std::vector<uint8_t> EncodeBrr(std::span<const int16_t> pcm, bool loop, size_t loopStartSample = 0);

// Decodes blocks until the end flag (or the data runs out), 16 samples a
// block, the way the S-DSP does: filter history from the previous decoded
// samples, shifts 13-15 applied as they stand, results clamped to 16 bits.
std::vector<int16_t> DecodeBrrForTest(std::span<const uint8_t> brr);

// Writes directory entry srcn at dirPage*256 (start address, loop address)
// and copies brr to startAddress in the unit's RAM.
void PlaceSample(SoundUnit& unit, uint8_t dirPage, uint8_t srcn, uint16_t startAddress, std::span<const uint8_t> brr,
                 uint16_t loopAddress);

}  // namespace sorvel::test
