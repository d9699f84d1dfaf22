// CDibImage: a device-independent picture read from a BMP file, with its colour table.
//
// Reading checks every size, offset and count against the file before anything is allocated or
// any pixel is read, so a damaged or hostile file is refused, never a crash or a read past the
// end. Accepted: the 40-byte info header (BITMAPINFOHEADER) with 1, 4, 8, 16, 24 or 32 bits per
// pixel, uncompressed (BI_RGB) or, for 16 and 32 bits, with channel masks (BI_BITFIELDS); rows
// stored bottom-up (positive height) or top-down (negative height). Refused: the 12-byte OS/2
// core header and every other header size, run-length compression, and pictures wider or taller
// than kMaxSide or holding more than kMaxPixels pixels.
//
// The header's file-size field is not trusted: the pixel rows are taken from the file itself and
// must all lie within it. Pixels of 1, 4 and 8 bits whose index is beyond the colour table show
// black.
//
// For drawing, ToRgb() gives the pixels as an RgbImage (top row first); pictures of 1 to 8 bits
// also give their colour table (ColorTable) and indices (IndexAt), which is what a palette-based
// drawing needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "skin/rgb_image.h"

namespace sorvel {

class CDibImage {
 public:
  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;
  static constexpr size_t kMaxFileBytes = size_t{256} << 20;

  // Reasons a read fails (Reason()); they are for logs and tests, never shown to the user.
  static constexpr char kNotADib[] = "Error:Unexpected file type, not a DIB\n";
  static constexpr char kOs2Header[] = "Error:OS2 PM BMP Format not supported\n";
  static constexpr char kTruncatedHeader[] = "Error:File ends inside its headers\n";
  static constexpr char kBadDepth[] = "Error:Unsupported bits per pixel\n";
  static constexpr char kCompressed[] = "Error:Compressed BMP not supported\n";
  static constexpr char kBadSize[] = "Error:Picture size out of range\n";
  static constexpr char kBadColorCount[] = "Error:Colour count out of range\n";
  static constexpr char kColorTableOutside[] = "Error:Colour table reaches beyond the file\n";
  static constexpr char kBadPixelOffset[] = "Error:Pixel data offset inside the headers\n";
  static constexpr char kPixelsOutside[] = "Error:Pixel rows reach beyond the file\n";
  static constexpr char kFileTooLarge[] = "Error:File too large for a picture\n";

  CDibImage() = default;

  // Reads the BMP file at `path`. A file that cannot be opened (missing, unreadable, not a
  // regular file) returns false and leaves the picture as it was; a file that opens but fails a
  // check empties the picture and returns false. Sets IsReadFromFile() on success.
  bool LoadFromFile(const std::filesystem::path& path);
  // Reads a whole BMP file's bytes. Any failure empties the picture and returns false.
  bool ReadFromBytes(std::span<const uint8_t> file);

  // A picture of 1, 4 or 8 bits per pixel from its colour table and one index per pixel (top row
  // first). Indices must be below 2^bitsPerPixel; the table holds at most that many colours.
  static CDibImage FromIndexed(int width, int height, int bitsPerPixel, std::vector<RgbColor> colorTable,
                               const std::vector<uint8_t>& indices);
  // A 24-bit picture of `image`.
  static CDibImage FromRgb(const RgbImage& image);

  // The picture as a BMP file: "BM" file header, 40-byte info header, the colour table of the
  // picture's colour count, bottom-up rows. Empty for an empty picture.
  std::vector<uint8_t> WriteToBytes() const;
  // Writes WriteToBytes() to `path` through a temporary file renamed over it, so a failed write
  // leaves no half-written file. False when the picture is empty or the file cannot be written.
  bool SaveToFile(const std::filesystem::path& path) const;

  void Destroy();
  bool IsValid() const { return width_ > 0; }
  bool IsReadFromFile() const { return readFromFile_; }
  // Why the last read failed; empty after a success.
  const std::string& Reason() const { return reason_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  // The colour table of a 1, 4 or 8-bit picture (the header's used-colour count, or 2^depth when
  // that is 0); empty for deeper pictures, which are drawn without a palette.
  const std::vector<RgbColor>& ColorTable() const { return colorTable_; }
  bool HasColorTable() const { return bitsPerPixel_ <= 8 && IsValid(); }

  // Colour-table index of pixel (x, y), y counted from the top; 1, 4 and 8-bit pictures only.
  uint8_t IndexAt(int x, int y) const;
  // Colour of pixel (x, y), y counted from the top, as 0x00RRGGBB.
  uint32_t PixelAt(int x, int y) const;
  RgbImage ToRgb() const;

 private:
  bool Fail(const char* reason);
  const uint8_t* Row(int y) const;  // y from the top

  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 0;
  size_t stride_ = 0;          // bytes per stored row, a multiple of 4
  std::vector<uint8_t> bits_;  // the rows, bottom row first
  std::vector<RgbColor> colorTable_;
  uint32_t masks_[3] = {0, 0, 0};  // red, green, blue channel masks of 16 and 32-bit pictures
  bool readFromFile_ = false;
  std::string reason_;
};

}  // namespace sorvel
