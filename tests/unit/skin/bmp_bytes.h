// Hand-made BMP files for the reader's tests: a header whose every field can be set to any value,
// lies included, followed by whatever bytes the test wants.
#pragma once

#include <cstdint>
#include <vector>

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

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

inline std::vector<uint8_t> BmpBytes(const BmpFields& f) {
  const size_t offset = 14 + 40 + f.masks.size() * 4 + f.colorTable.size() * 4;
  std::vector<uint8_t> out;
  Put16(out, f.type);
  Put32(out, static_cast<uint32_t>(f.fileSize >= 0 ? f.fileSize : static_cast<int64_t>(offset + f.pixels.size())));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(f.pixelOffset >= 0 ? f.pixelOffset : static_cast<int64_t>(offset)));
  Put32(out, f.headerSize);
  Put32(out, static_cast<uint32_t>(f.width));
  Put32(out, static_cast<uint32_t>(f.height));
  Put16(out, f.planes);
  Put16(out, f.bitsPerPixel);
  Put32(out, f.compression);
  Put32(out, static_cast<uint32_t>(f.pixels.size()));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, f.usedColors);
  Put32(out, 0);
  for (uint32_t m : f.masks) Put32(out, m);
  for (uint32_t c : f.colorTable) Put32(out, c);
  out.insert(out.end(), f.pixels.begin(), f.pixels.end());
  if (f.cutTo < out.size()) out.resize(f.cutTo);
  return out;
}

}  // namespace sorvel::test
