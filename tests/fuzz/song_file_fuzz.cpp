// SPC and ZSNES state loading, then a few chunks of sound from what was loaded.
//
// Input: one byte of choices, then the file. Bit 0 picks the kind: an SPC file as it is, or a
// ZSNES state whose bytes from the RAM on (RAM, register block, DSP registers, the RAM under the
// boot ROM, at the state's own offsets) are the rest of the input, so that short inputs already
// reach every part the loader reads. Bits 1-3 pick the speed of the chunks.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "emulation/sound_unit.h"
#include "fuzz_support.h"
#include "songfiles/spc_loader.h"
#include "songfiles/state_loader.h"
#include "tools/spc_image_builder.h"

namespace {

constexpr int kChunks = 4;
constexpr int kSamples = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  static fuzz::MemoryFile file;
  static auto unit = std::make_unique<SoundUnit>();
  if (size < 1) return 0;
  const uint8_t choices = data[0];
  const bool state = choices & 1;
  const int speed = 1 + ((choices >> 1) & 7);
  file.Set(data + 1, size - 1, state ? test::kZstRamOffset : 0);
  const bool loaded = state ? LoadStateFile(*unit, file.Path()) : LoadSpcFile(*unit, file.Path());
  fuzz::Check(loaded, "a file that opens always loads");
  static int16_t sound[kSamples * 2 + 2];
  for (int chunk = 0; chunk < kChunks; ++chunk) RunChunk(*unit, sound, kSamples, speed);
  return 0;
}
