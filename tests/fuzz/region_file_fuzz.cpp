// The region file (the window outline cached between runs). A file that decodes is encoded
// again and must decode to the same rectangles.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "skin/region_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  const auto rects = DecodeRegionFile(std::span<const uint8_t>(data, size));
  if (!rects) return 0;
  const auto again = DecodeRegionFile(EncodeRegionFile(*rects));
  sorvel::fuzz::Check(again && *again == *rects, "an encoded region decodes differently");
  return 0;
}
