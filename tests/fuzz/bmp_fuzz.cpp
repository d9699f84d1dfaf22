// BMP reading. A picture that reads is drawn (every pixel, and as RGB), written out and read
// again: the copy must have the same size and the same pixels.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "skin/dib_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  CDibImage image;
  if (!image.ReadFromBytes(std::span<const uint8_t>(data, size))) {
    fuzz::Check(!image.IsValid() && !image.Reason().empty(), "a failed read leaves a picture or no reason");
    return 0;
  }
  // Big pictures are read, but drawn only when small, so each run stays quick.
  if (static_cast<int64_t>(image.Width()) * image.Height() > 4096) return 0;
  const RgbImage rgb = image.ToRgb();
  const CDibImage copy = [&] {
    CDibImage again;
    fuzz::Check(again.ReadFromBytes(image.WriteToBytes()), "a written picture does not read");
    return again;
  }();
  fuzz::Check(copy.Width() == image.Width() && copy.Height() == image.Height(), "the copy has another size");
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      fuzz::Check(copy.PixelAt(x, y) == image.PixelAt(x, y), "the copy has another pixel");
      if (image.HasColorTable()) (void)image.IndexAt(x, y);
    }
  }
  (void)rgb;
  return 0;
}
