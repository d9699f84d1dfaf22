/*
 * Converts pictures between BMP file bytes and an in-memory form that mirrors the file: padded
 * rows, bottom row first, plus a colour table or channel masks. Reading parses into local
 * variables and fills the members only after the last check, so a refused file leaves an empty
 * picture rather than a half-filled one. The pixel getters translate a top-based y into that
 * stored order, and conversion to RGB goes through them pixel by pixel. The two factories build
 * the same layout from indices or RGB pixels, which lets the writer copy the rows out unchanged.
 */
#include "skin/dib_image.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "skin/little_endian.h"
#include "skin_file_io.h"

namespace sorvel {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Rounds a row's bits up to whole 32-bit words, the row alignment BMP uses. Five pixels of 24 bits
// are 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes, of which the last is padding.
size_t StrideOf(int width, int bitsPerPixel) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
}

// One channel of a 16 or 32-bit pixel, scaled from its mask's width to 0-255.
uint8_t Channel(uint32_t value, uint32_t mask) {
  // A zero mask has no lowest set bit: the shift would be 32 and the division below would be by
  // zero.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t field = (value & mask) >> shift;
  const uint64_t max = mask >> shift;
  // Adding half of max rounds to nearest. With mask 0x7C00 a field of 16 out of 31 gives (4080 +
  // 15) / 31 = 132. The product is 64-bit because a wide mask can make the field too large to
  // multiply by 255 in 32 bits.
  return static_cast<uint8_t>((field * uint64_t{255} + max / 2) / max);
}

}  // namespace

// Destroy leaves the reason alone, so the text set here survives until the next ReadFromBytes
// clears it. Returning false lets each check end with a single return statement.
bool CDibImage::Fail(const char* reason) {
  Destroy();
  reason_ = reason;
  return false;
}

// A width of 0 is what IsValid tests, so this also marks the picture as empty.
void CDibImage::Destroy() {
  width_ = height_ = bitsPerPixel_ = 0;
  stride_ = 0;
  bits_.clear();
  bits_.shrink_to_fit();
  colorTable_.clear();
  masks_[0] = masks_[1] = masks_[2] = 0;
  readFromFile_ = false;
}

bool CDibImage::LoadFromFile(const std::filesystem::path& path) {
  SkinFileBytes file = ReadSkinFile(path, kMaxFileBytes);
  // Returns before anything is cleared, so the current picture survives a file that cannot be
  // opened. The failures below go through Fail and empty it.
  if (file.status == SkinFileStatus::kNotOpened) return false;
  if (file.status == SkinFileStatus::kTooLarge) return Fail(kFileTooLarge);
  if (!ReadFromBytes(file.bytes)) return false;
  // Must come after ReadFromBytes, whose call to Destroy resets the flag.
  readFromFile_ = true;
  return true;
}

bool CDibImage::ReadFromBytes(std::span<const uint8_t> file) {
  Destroy();
  reason_.clear();
  if (file.size() < kFileHeaderSize || Le16(file.data()) != 0x4D42) return Fail(kNotADib);
  const uint32_t pixelOffset = Le32(file.data() + 10);
  // The header size comes first; a file that ends before it is as foreign as a wrong size.
  if (file.size() < kFileHeaderSize + 4) return Fail(kTruncatedHeader);
  // Tested before the full header length, so a short file with a different header size is reported
  // as an unsupported header and not as a truncated one.
  if (Le32(file.data() + kFileHeaderSize) != kInfoHeaderSize) return Fail(kOs2Header);
  if (file.size() < kFileHeaderSize + kInfoHeaderSize) return Fail(kTruncatedHeader);

  const uint8_t* info = file.data() + kFileHeaderSize;
  const int32_t width = static_cast<int32_t>(Le32(info + 4));
  const int32_t rawHeight = static_cast<int32_t>(Le32(info + 8));
  const uint16_t planes = Le16(info + 12);
  const uint16_t depth = Le16(info + 14);
  const uint32_t compression = Le32(info + 16);
  const uint32_t usedColors = Le32(info + 32);

  // Later steps rely on this list: the default colour count shifts 1 by the depth, and the pixel
  // getters handle just these depths.
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return Fail(kBadDepth);
  const bool bitfields = compression == kBiBitfields && (depth == 16 || depth == 32);
  if (compression != kBiRgb && !bitfields) return Fail(kCompressed);
  // A top-down picture stores a negative height; INT32_MIN has no positive counterpart.
  const bool topDown = rawHeight < 0;
  // Widened to 64 bits before negating, so that INT32_MIN becomes 2147483648 and is then refused
  // by the side limit.
  const int64_t height = topDown ? -int64_t{rawHeight} : int64_t{rawHeight};
  // The side limits alone do not bound the area: 16384 x 16384 is 2^28 pixels, four times
  // kMaxPixels. 8192 x 8192 is exactly 2^26 and passes.
  if (planes != 1 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxPixels) {
    return Fail(kBadSize);
  }

  size_t tableOffset = kFileHeaderSize + kInfoHeaderSize;
  uint32_t masks[3] = {0, 0, 0};
  // The three masks sit directly after the info header, at bytes 54 to 65, so the earliest
  // permitted pixel offset moves to 66.
  if (bitfields) {
    if (file.size() < tableOffset + 12) return Fail(kColorTableOutside);
    for (int i = 0; i < 3; ++i) masks[i] = Le32(file.data() + tableOffset + 4 * i);
    tableOffset += 12;
  } else if (depth == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (depth == 32) {
    masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
  }

  std::vector<RgbColor> table;
  size_t tableEnd = tableOffset;
  if (depth <= 8) {
    const uint32_t count = usedColors != 0 ? usedColors : (uint32_t{1} << depth);
    // The limit is 256 for every indexed depth, so a 4-bit file may carry more than 16 entries;
    // its indices cannot reach the extra ones. The cap also bounds the allocation below.
    if (count > 256) return Fail(kBadColorCount);
    tableEnd = tableOffset + size_t{count} * 4;
    if (tableEnd > file.size()) return Fail(kColorTableOutside);
    table.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = file.data() + tableOffset + 4 * i;  // blue, green, red, reserved
      table.push_back({entry[2], entry[1], entry[0]});
    }
  }

  // A gap between the table and the pixels is accepted; only an overlap is refused.
  if (pixelOffset < tableEnd) return Fail(kBadPixelOffset);
  const size_t stride = StrideOf(width, depth);
  const uint64_t pixelBytes = uint64_t{stride} * static_cast<uint64_t>(height);
  // The offset is compared first so that the unsigned subtraction cannot wrap. Every row must be
  // present in full, including the last row's padding.
  if (pixelOffset > file.size() || pixelBytes > file.size() - pixelOffset) return Fail(kPixelsOutside);

  width_ = width;
  height_ = static_cast<int>(height);
  bitsPerPixel_ = depth;
  stride_ = stride;
  colorTable_ = std::move(table);
  std::copy(std::begin(masks), std::end(masks), masks_);
  const uint8_t* pixels = file.data() + pixelOffset;
  bits_.assign(pixels, pixels + pixelBytes);
  // Swaps rows from both ends towards the middle. With 5 rows, 0 and 4 then 1 and 3 change places,
  // and row 2 stays.
  if (topDown) {
    // Rows are kept bottom row first, as the bitmap's own layout has them.
    for (int y = 0; y < height_ / 2; ++y) {
      std::swap_ranges(bits_.begin() + static_cast<ptrdiff_t>(y * stride_),
                       bits_.begin() + static_cast<ptrdiff_t>((y + 1) * stride_),
                       bits_.begin() + static_cast<ptrdiff_t>((height_ - 1 - y) * stride_));
    }
  }
  return true;
}

// With a height of 3, y = 0 is stored row 2. Nothing here or in the getters checks the range, so
// callers must keep x and y inside the picture.
const uint8_t* CDibImage::Row(int y) const { return bits_.data() + static_cast<size_t>(height_ - 1 - y) * stride_; }

// The leftmost pixel occupies the highest bits of its byte. At 1 bit, x = 10 is byte 1 shifted
// right by 5; at 4 bits, x = 5 is the low half of byte 2.
uint8_t CDibImage::IndexAt(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (bitsPerPixel_) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    default: return 0;
  }
}

uint32_t CDibImage::PixelAt(int x, int y) const {
  if (bitsPerPixel_ <= 8) {
    const uint8_t index = IndexAt(x, y);
    // A file's table may be shorter than its depth allows, so an index can be valid for the depth
    // and still lie past the end.
    return index < colorTable_.size() ? colorTable_[index].Pixel() : 0;
  }
  const uint8_t* row = Row(y);
  if (bitsPerPixel_ == 24) {
    const uint8_t* p = row + static_cast<size_t>(x) * 3;
    return RgbColor{p[2], p[1], p[0]}.Pixel();
  }
  // Bits outside the three masks are ignored, so with the default 32-bit masks the top byte has no
  // effect on the colour.
  const uint32_t value =
      bitsPerPixel_ == 16 ? Le16(row + static_cast<size_t>(x) * 2) : Le32(row + static_cast<size_t>(x) * 4);
  return RgbColor{Channel(value, masks_[0]), Channel(value, masks_[1]), Channel(value, masks_[2])}.Pixel();
}

RgbImage CDibImage::ToRgb() const {
  RgbImage image(width_, height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) image.At(x, y) = PixelAt(x, y);
  }
  return image;
}

CDibImage CDibImage::FromIndexed(int width, int height, int bitsPerPixel, std::vector<RgbColor> colorTable,
                                 const std::vector<uint8_t>& indices) {
  CDibImage dib;
  // Unusable arguments give an empty picture, which callers can detect with IsValid. The signs are
  // tested first, so the casts to size_t see positive numbers only.
  if (width <= 0 || height <= 0 || (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) ||
      colorTable.size() > (size_t{1} << bitsPerPixel) ||
      indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return dib;
  }
  dib.width_ = width;
  dib.height_ = height;
  dib.bitsPerPixel_ = bitsPerPixel;
  dib.stride_ = StrideOf(width, bitsPerPixel);
  dib.colorTable_ = std::move(colorTable);
  // The rows must start at zero because the loop below ORs pixels into shared bytes; it also
  // leaves the padding zero.
  dib.bits_.assign(dib.stride_ * static_cast<size_t>(height), 0);
  const int perByte = 8 / bitsPerPixel;
  const int mask = (1 << bitsPerPixel) - 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib.bits_.data() + static_cast<size_t>(height - 1 - y) * dib.stride_;
    for (int x = 0; x < width; ++x) {
      // The mask keeps an oversized index from spilling into the neighbouring pixels of the same
      // byte.
      const int value = indices[static_cast<size_t>(y) * width + x] & mask;
      // Puts the leftmost pixel in the highest bits, matching IndexAt. At 4 bits, x = 2 is shifted
      // by 4 and x = 3 by 0, both in byte 1.
      const int shift = (perByte - 1 - x % perByte) * bitsPerPixel;
      row[x / perByte] = static_cast<uint8_t>(row[x / perByte] | (value << shift));
    }
  }
  return dib;
}

CDibImage CDibImage::FromRgb(const RgbImage& image) {
  CDibImage dib;
  if (image.Empty()) return dib;
  dib.width_ = image.width;
  dib.height_ = image.height;
  dib.bitsPerPixel_ = 24;
  dib.stride_ = StrideOf(image.width, 24);
  dib.bits_.assign(dib.stride_ * static_cast<size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = dib.bits_.data() + static_cast<size_t>(image.height - 1 - y) * dib.stride_;
    for (int x = 0; x < image.width; ++x) {
      const RgbColor c = RgbColor::FromPixel(image.At(x, y));
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return dib;
}

std::vector<uint8_t> CDibImage::WriteToBytes() const {
  std::vector<uint8_t> out;
  if (!IsValid()) return out;
  // These are the masks ReadFromBytes assumes for uncompressed 16 and 32-bit files, so such
  // pictures need no mask block. Any other masks must be written out or the colours would change
  // on reading back.
  const bool defaultMasks = (bitsPerPixel_ == 16 && masks_[0] == 0x7C00 && masks_[1] == 0x03E0 && masks_[2] == 0x1F) ||
                            (bitsPerPixel_ == 32 && masks_[0] == 0xFF0000 && masks_[1] == 0xFF00 && masks_[2] == 0xFF);
  const bool bitfields = (bitsPerPixel_ == 16 || bitsPerPixel_ == 32) && !defaultMasks;
  const size_t tableBytes = colorTable_.size() * 4 + (bitfields ? 12 : 0);
  const size_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + tableBytes;
  out.reserve(pixelOffset + bits_.size());
  out.push_back('B');
  out.push_back('M');
  PutLe32(out, static_cast<uint32_t>(pixelOffset + bits_.size()));
  PutLe32(out, 0);
  PutLe32(out, static_cast<uint32_t>(pixelOffset));
  PutLe32(out, kInfoHeaderSize);
  PutLe32(out, static_cast<uint32_t>(width_));
  // The height is written as positive even for a picture read from a top-down file, since its rows
  // were reversed on loading.
  PutLe32(out, static_cast<uint32_t>(height_));
  PutLe16(out, 1);
  PutLe16(out, static_cast<uint32_t>(bitsPerPixel_));
  PutLe32(out, bitfields ? kBiBitfields : kBiRgb);
  PutLe32(out, static_cast<uint32_t>(bits_.size()));
  PutLe32(out, 2835);  // 72 dots per inch, as pixels per metre
  PutLe32(out, 2835);
  PutLe32(out, static_cast<uint32_t>(colorTable_.size()));
  PutLe32(out, 0);
  if (bitfields) {
    for (uint32_t mask : masks_) PutLe32(out, mask);
  }
  for (const RgbColor& c : colorTable_) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  // The stored rows already have the file's order and padding, so they are appended as they are.
  out.insert(out.end(), bits_.begin(), bits_.end());
  return out;
}

bool CDibImage::SaveToFile(const std::filesystem::path& path) const {
  // Without this check an empty picture would be written as a file of zero bytes.
  if (!IsValid()) return false;
  const std::vector<uint8_t> bytes = WriteToBytes();
  return WriteSkinFile(path, bytes);
}

}  // namespace sorvel
