/*
 * Flattens pixels into packed red, green, blue bytes without row padding, so 0x58FA00 becomes 58
 * FA 00.
 */
#include "skin/rgb_image.h"

namespace sorvel {

std::vector<uint8_t> RgbBytes(const RgbImage& image) {
  std::vector<uint8_t> bytes;
  bytes.reserve(image.pixels.size() * 3);
  for (uint32_t pixel : image.pixels) {
    bytes.push_back(static_cast<uint8_t>(pixel >> 16));
    bytes.push_back(static_cast<uint8_t>(pixel >> 8));
    bytes.push_back(static_cast<uint8_t>(pixel));
  }
  return bytes;
}

}  // namespace sorvel
