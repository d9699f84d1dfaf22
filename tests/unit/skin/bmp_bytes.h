// Hand-made BMP files for the reader's tests: a header whose every field can be set to any value,
// lies included, followed by whatever bytes the test wants.
#pragma once

#include <cstdint>
#include <vector>

#include "skin/little_endian.h"

namespace sorvel::test {

struct BmpFields {
  uint16_t type = 0x4D42;
  int64_t fileSize = -1;     // -1: the real size
  int64_t pixelOffset = -1;  // -1: right after the headers, masks and colour table
  uint32_t headerSize = 40;
  int32_t width = 4;
  int32_t height = 2;
  uint16_t planes = 1;
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  uint32_t usedColors = 0;
  std::vector<uint32_t> masks;       // written after the header (BI_BITFIELDS)
  std::vector<uint32_t> colorTable;  // 0x00RRGGBB entries
  std::vector<uint8_t> pixels;       // the stored rows as given
  size_t cutTo = SIZE_MAX;           // the file ends after this many bytes
};

using sorvel::PutLe16;
using sorvel::PutLe32;

inline std::vector<uint8_t> BmpBytes(const BmpFields& f) {
  const size_t offset = 14 + 40 + f.masks.size() * 4 + f.colorTable.size() * 4;
  std::vector<uint8_t> out;
  PutLe16(out, f.type);
  PutLe32(out, static_cast<uint32_t>(f.fileSize >= 0 ? f.fileSize : static_cast<int64_t>(offset + f.pixels.size())));
  PutLe32(out, 0);
  PutLe32(out, static_cast<uint32_t>(f.pixelOffset >= 0 ? f.pixelOffset : static_cast<int64_t>(offset)));
  PutLe32(out, f.headerSize);
  PutLe32(out, static_cast<uint32_t>(f.width));
  PutLe32(out, static_cast<uint32_t>(f.height));
  PutLe16(out, f.planes);
  PutLe16(out, f.bitsPerPixel);
  PutLe32(out, f.compression);
  PutLe32(out, static_cast<uint32_t>(f.pixels.size()));
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, f.usedColors);
  PutLe32(out, 0);
  for (uint32_t m : f.masks) PutLe32(out, m);
  for (uint32_t c : f.colorTable) PutLe32(out, c);
  out.insert(out.end(), f.pixels.begin(), f.pixels.end());
  if (f.cutTo < out.size()) out.resize(f.cutTo);
  return out;
}

}  // namespace sorvel::test
