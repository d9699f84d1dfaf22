/*
 * Builds small BMP files in memory, lets CDibImage read them and compares the result pixel by
 * pixel. BmpFields describes a file, BmpBytes turns it into bytes, and ReadFromBytes either
 * accepts them or gives a reason for refusing. The refusal cases start from one valid picture and
 * change a few fields, so the reason can be tied to the change. Other tests write pictures out and
 * read them again, or load real files from a scratch folder. Each test makes its own pictures, so
 * their order does not matter.
 */
#include "skin/dib_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "unit/skin/bmp_bytes.h"

namespace sorvel {
namespace {

using test::BmpBytes;
using test::BmpFields;

// A 2 x 2 24-bit picture, bottom-up: bottom row blue, green; top row red, white.
BmpFields Small24() {
  BmpFields f;
  f.width = 2;
  f.height = 2;
  // Two pixels take 6 bytes, and rows are padded to a multiple of 4, so each takes 8. Bytes run
  // blue, green, red. The whole file is 54 header bytes plus 16, 70 in all; the cut positions in
  // the refusal cases count on that.
  f.pixels = {0xFF, 0, 0,    0,    0xFF, 0,    0, 0,   // bottom row, padded to 8 bytes
              0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};  // top row
  return f;
}

TEST(DibImage, ReadsEveryDepthTopDownAndBottomUp) {
  // The same 3 x 2 picture in every depth: top row red, green, blue; bottom row white, black, grey.
  const RgbImage expected = [] {
    RgbImage image(3, 2);
    // Pixels are 0xRRGGBB with the top row first, whatever order the file stores its rows in.
    image.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    return image;
  }();
  // The table lists the colours in the same order as the expected pixels, so the top row is
  // indices 0, 1, 2 and the bottom row 3, 4, 5.
  const std::vector<uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  const std::vector<uint8_t> indices = {0, 1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    BmpFields fields;  // bottom-up
  };
  std::vector<Case> cases;
  {
    // 1 bit holds two colours: a black-and-white picture of its own.
    BmpFields f;
    f.width = 3, f.height = 2, f.bitsPerPixel = 1, f.colorTable = {0x000000, 0xFFFFFF};
    // The highest bit is the leftmost pixel: 0b010 gives indices 0, 1, 0. Three bits still take a
    // 4-byte row.
    f.pixels = {0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0};  // bottom: black white black; top: white black white
    cases.push_back({"1 bit", f});
  }
  {
    BmpFields f;
    f.width = 3, f.height = 2, f.bitsPerPixel = 4, f.colorTable = table, f.usedColors = 6;
    // The high half of a byte is the left pixel, so 0x34 0x50 reads as 3, 4, 5 and the last half
    // byte is padding.
    f.pixels = {0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0};
    cases.push_back({"4 bits", f});
  }
  {
    BmpFields f;
    f.width = 3, f.height = 2, f.bitsPerPixel = 8, f.colorTable = table;
    // The 250 added entries are black; the pixels use only the first six.
    f.colorTable.resize(256);  // no used-colour count: the full table
    f.pixels = {3, 4, 5, 0, 0, 1, 2, 0};
    cases.push_back({"8 bits, full table", f});
  }
  {
    BmpFields f;
    f.width = 3, f.height = 2, f.bitsPerPixel = 16;  // x1r5g5b5; grey 0x808080 is 16 of 31 -> 132
    // Grey is the stored pair 0x10 0x42, the value 0x4210, which holds 16 in each of its three
    // 5-bit fields.
    f.pixels = {0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0};
    cases.push_back({"16 bits, 5-5-5", f});
  }
  {
    BmpFields f;
    // The masks are in the order red, green, blue and push the pixels 12 bytes further, to offset
    // 66.
    f.width = 3, f.height = 2, f.bitsPerPixel = 16, f.compression = 3, f.masks = {0xF800, 0x07E0, 0x001F};
    // Grey is 0x8410 here: 16 in red, 32 in the 6-bit green and 16 in blue, so green reads back
    // differently from the other two.
    f.pixels = {0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0};
    cases.push_back({"16 bits, 5-6-5 masks", f});
  }
  {
    BmpFields f;
    f.width = 3, f.height = 2, f.bitsPerPixel = 24;
    // Three pixels take 9 bytes, and 3 zero bytes pad the row to 12.
    f.pixels = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0};
    cases.push_back({"24 bits, padded rows", f});
  }
  {
    BmpFields f;
    f.width = 3, f.height = 2, f.bitsPerPixel = 32;
    f.pixels = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    cases.push_back({"32 bits", f});
  }
  {
    BmpFields f;
    // These masks put red in the lowest byte, the reverse of the case above. A reader that ignored
    // them would swap red and blue.
    f.width = 3, f.height = 2, f.bitsPerPixel = 32, f.compression = 3, f.masks = {0xFF, 0xFF00, 0xFF0000};
    f.pixels = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0};
    cases.push_back({"32 bits, masks", f});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbImage want = expected;
    if (c.fields.bitsPerPixel == 1) want.pixels = {0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0};
    // Grey 0x80 in 5 bits is 16 of 31, which reads back as 0x84; in 6 bits 32 of 63, 0x82.
    if (c.fields.bitsPerPixel == 16) want.At(2, 1) = c.fields.masks.empty() ? 0x848484 : 0x848284;
    CDibImage dib;
    ASSERT_TRUE(dib.ReadFromBytes(BmpBytes(c.fields))) << dib.Reason();
    EXPECT_EQ(dib.Width(), 3);
    EXPECT_EQ(dib.Height(), 2);
    EXPECT_EQ(dib.BitsPerPixel(), c.fields.bitsPerPixel);
    EXPECT_EQ(dib.ToRgb().pixels, want.pixels);
    EXPECT_EQ(dib.HasColorTable(), c.fields.bitsPerPixel <= 8);

    // The same rows stored top row first under a negative height read the same.
    BmpFields topDown = c.fields;
    // The data holds exactly two rows with their padding, so half of it is one row: 24 bytes at 24
    // bits give 12. Swapping the halves reverses the row order and leaves the padding in place.
    const size_t stride = topDown.pixels.size() / 2;
    std::vector<uint8_t> swapped(topDown.pixels.begin() + static_cast<ptrdiff_t>(stride), topDown.pixels.end());
    swapped.insert(swapped.end(), topDown.pixels.begin(), topDown.pixels.begin() + static_cast<ptrdiff_t>(stride));
    topDown.pixels = swapped;
    topDown.height = -2;
    CDibImage flipped;
    ASSERT_TRUE(flipped.ReadFromBytes(BmpBytes(topDown))) << flipped.Reason();
    EXPECT_EQ(flipped.Height(), 2);
    EXPECT_EQ(flipped.ToRgb().pixels, want.pixels);
  }
}

TEST(DibImage, RefusesDamagedAndHostileFiles) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // Applies one change to a fresh copy of the valid picture, so no case sees another's damage.
  auto with = [](auto change) {
    BmpFields f = Small24();
    change(f);
    return BmpBytes(f);
  };
  // Cuts are counted in the 70-byte file: 54 + 12 leaves 12 of the 16 pixel bytes. With masks, a
  // cut at 60 leaves 6 of their 12 bytes.
  const std::vector<Case> cases{
      {"empty file", {}, CDibImage::kNotADib},
      {"shorter than the file header", {'B', 'M', 0, 0}, CDibImage::kNotADib},
      {"not BM", with([](BmpFields& f) { f.type = 0x5A4D; }), CDibImage::kNotADib},
      {"ends before the header size", with([](BmpFields& f) { f.cutTo = 16; }), CDibImage::kTruncatedHeader},
      {"12-byte OS/2 core header", with([](BmpFields& f) { f.headerSize = 12; }), CDibImage::kOs2Header},
      {"124-byte header", with([](BmpFields& f) { f.headerSize = 124; }), CDibImage::kOs2Header},
      {"ends inside the info header", with([](BmpFields& f) { f.cutTo = 40; }), CDibImage::kTruncatedHeader},
      {"2 bits per pixel", with([](BmpFields& f) { f.bitsPerPixel = 2; }), CDibImage::kBadDepth},
      {"0 bits per pixel", with([](BmpFields& f) { f.bitsPerPixel = 0; }), CDibImage::kBadDepth},
      {"run-length compressed", with([](BmpFields& f) { f.bitsPerPixel = 8, f.compression = 1, f.colorTable = {0}; }),
       CDibImage::kCompressed},
      {"masks on 24 bits", with([](BmpFields& f) { f.compression = 3; }), CDibImage::kCompressed},
      {"zero width", with([](BmpFields& f) { f.width = 0; }), CDibImage::kBadSize},
      {"negative width", with([](BmpFields& f) { f.width = -2; }), CDibImage::kBadSize},
      {"zero height", with([](BmpFields& f) { f.height = 0; }), CDibImage::kBadSize},
      {"huge width", with([](BmpFields& f) { f.width = std::numeric_limits<int32_t>::max(); }), CDibImage::kBadSize},
      {"most negative height", with([](BmpFields& f) { f.height = std::numeric_limits<int32_t>::min(); }),
       CDibImage::kBadSize},
      {"too many pixels", with([](BmpFields& f) { f.width = 16384, f.height = 16384; }), CDibImage::kBadSize},
      {"two planes", with([](BmpFields& f) { f.planes = 2; }), CDibImage::kBadSize},
      {"more than 256 colours", with([](BmpFields& f) { f.bitsPerPixel = 8, f.usedColors = 257; }),
       CDibImage::kBadColorCount},
      {"colour count far beyond the file", with([](BmpFields& f) {
         // 200 entries would need 800 bytes after the headers, up to offset 854, but this file has
         // only 82 bytes.
         f.bitsPerPixel = 8, f.usedColors = 200, f.colorTable = {0, 0, 0};
       }),
       CDibImage::kColorTableOutside},
      {"full 8-bit table missing", with([](BmpFields& f) { f.bitsPerPixel = 8, f.pixels.clear(); }),
       CDibImage::kColorTableOutside},
      {"masks beyond the file", with([](BmpFields& f) { f.bitsPerPixel = 32, f.compression = 3, f.cutTo = 60; }),
       CDibImage::kColorTableOutside},
      {"pixel offset inside the headers", with([](BmpFields& f) { f.pixelOffset = 20; }), CDibImage::kBadPixelOffset},
      {"pixel offset inside the colour table", with([](BmpFields& f) {
         // The two table entries occupy bytes 54 to 61, so 58 points at the second entry.
         f.bitsPerPixel = 1, f.colorTable = {0, 0xFFFFFF}, f.pixelOffset = 58;
       }),
       CDibImage::kBadPixelOffset},
      {"pixel offset beyond the file", with([](BmpFields& f) { f.pixelOffset = 0xFFFFFFF0; }),
       CDibImage::kPixelsOutside},
      {"rows cut short", with([](BmpFields& f) { f.cutTo = 54 + 12; }), CDibImage::kPixelsOutside},
      {"lying file size and rows cut short", with([](BmpFields& f) { f.fileSize = 0x7FFFFFFF, f.cutTo = 54 + 10; }),
       CDibImage::kPixelsOutside},
      {"height beyond the rows", with([](BmpFields& f) { f.height = 4000; }), CDibImage::kPixelsOutside},
      {"width beyond the rows", with([](BmpFields& f) { f.width = 16000; }), CDibImage::kPixelsOutside},
  };
  for (const Case& c : cases) {
    CDibImage dib;
    // A good picture is loaded first; otherwise the object would be empty anyway and the IsValid
    // check below would prove nothing.
    ASSERT_TRUE(dib.ReadFromBytes(BmpBytes(Small24())));
    EXPECT_FALSE(dib.ReadFromBytes(c.bytes)) << c.name;
    EXPECT_EQ(dib.Reason(), c.reason) << c.name;
    EXPECT_FALSE(dib.IsValid()) << c.name << ": a refused file leaves no picture";
  }
}

TEST(DibImage, FileSizeFieldIsNotTrusted) {
  // Writers get this field wrong; the rows themselves decide.
  for (int64_t lie : {int64_t{0}, int64_t{10}, int64_t{0xFFFFFFFF}}) {
    BmpFields f = Small24();
    f.fileSize = lie;
    CDibImage dib;
    EXPECT_TRUE(dib.ReadFromBytes(BmpBytes(f))) << "file size " << lie << ": " << dib.Reason();
    // The top left pixel comes from the second stored row, so red here also shows that the rows
    // were found in the right place.
    EXPECT_EQ(dib.PixelAt(0, 0), 0xFF0000u);
  }
}

TEST(DibImage, IndexBeyondTheColourTableShowsBlack) {
  BmpFields f;
  f.width = 2, f.height = 1, f.bitsPerPixel = 8, f.usedColors = 1, f.colorTable = {0x123456};
  // Index 0 is the single table entry, 200 lies far past it, and the last two bytes are padding.
  f.pixels = {0, 200, 0, 0};
  CDibImage dib;
  ASSERT_TRUE(dib.ReadFromBytes(BmpBytes(f))) << dib.Reason();
  EXPECT_EQ(dib.ColorTable().size(), 1u);
  EXPECT_EQ(dib.PixelAt(0, 0), 0x123456u);
  EXPECT_EQ(dib.PixelAt(1, 0), 0u);
}

TEST(DibImage, WritesWhatItReads) {
  const std::vector<RgbColor> table = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
  // Five columns by three rows, top row first. A width of 5 needs padding at every depth tried:
  // the rows are 4, 4 and 8 bytes long at 1, 4 and 8 bits.
  const std::vector<uint8_t> indices = {0, 1, 2, 2, 1, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0};
  for (int depth : {1, 4, 8}) {
    std::vector<uint8_t> clipped = indices;
    // One bit cannot hold index 2, so only the lowest bit is kept and 2 becomes 0. The table is
    // cut to two colours to match.
    if (depth == 1)
      for (uint8_t& i : clipped) i &= 1;
    std::vector<RgbColor> usedTable = depth == 1 ? std::vector<RgbColor>(table.begin(), table.begin() + 2) : table;
    const CDibImage made = CDibImage::FromIndexed(5, 3, depth, usedTable, clipped);
    ASSERT_TRUE(made.IsValid()) << depth;
    CDibImage read;
    ASSERT_TRUE(read.ReadFromBytes(made.WriteToBytes())) << depth << ": " << read.Reason();
    EXPECT_EQ(read.BitsPerPixel(), depth);
    EXPECT_EQ(read.ColorTable(), usedTable);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(read.IndexAt(x, y), clipped[static_cast<size_t>(y * 5 + x)]) << depth;
    }
    // Writing the picture that was read must give identical bytes, which covers the headers and
    // padding that the pixel checks do not look at.
    EXPECT_EQ(read.WriteToBytes(), made.WriteToBytes());
  }
  RgbImage image(3, 2);
  // The channels differ within the first five colours, so red and blue swapped on the way out or
  // back would show.
  image.pixels = {1, 2, 3, 0xABCDEF, 0x102030, 0xFFFFFF};
  CDibImage read;
  ASSERT_TRUE(read.ReadFromBytes(CDibImage::FromRgb(image).WriteToBytes()));
  EXPECT_EQ(read.ToRgb().pixels, image.pixels);
}

// Two kinds of failure are told apart: a path that cannot be opened as a file leaves the old
// picture alone, while a file that opens with bad contents clears it. The steps share one object,
// so the bad file has to come after the checks that the picture is kept.
TEST(DibImage, FilesThatCannotBeOpenedKeepThePicture) {
  test::ScratchFolder folder;
  CDibImage dib;
  ASSERT_TRUE(dib.ReadFromBytes(BmpBytes(Small24())));
  EXPECT_FALSE(dib.LoadFromFile(folder / "missing.bmp"));
  EXPECT_TRUE(dib.IsValid());
  EXPECT_FALSE(dib.LoadFromFile(folder.Path()));  // a folder
  EXPECT_TRUE(dib.IsValid());
  // Opening a pipe for reading normally blocks until someone writes to it. The ASSERT matters
  // because without the pipe the load would fail merely for a missing file.
  ASSERT_EQ(::mkfifo((folder / "pipe.bmp").c_str(), 0600), 0);
  EXPECT_FALSE(dib.LoadFromFile(folder / "pipe.bmp"));  // returns at once instead of waiting for a writer
  EXPECT_TRUE(dib.IsValid());

  // Starts with the right two letters but stops after 5 bytes, short of the 14-byte file header.
  const std::vector<uint8_t> bad = {'B', 'M', 1, 2, 3};
  ASSERT_TRUE(test::WriteText(folder / "bad.bmp", std::string(bad.begin(), bad.end())));
  EXPECT_FALSE(dib.LoadFromFile(folder / "bad.bmp"));
  EXPECT_FALSE(dib.IsValid()) << "a file that opens but fails a check empties the picture";

  ASSERT_TRUE(CDibImage::FromRgb(RgbImage(4, 4, 0x00FF00)).SaveToFile(folder / "good.bmp"));
  // The object was emptied by the bad file, so this also shows that it can be used again after a
  // refusal.
  EXPECT_TRUE(dib.LoadFromFile(folder / "good.bmp"));
  EXPECT_TRUE(dib.IsReadFromFile());
  EXPECT_EQ(dib.PixelAt(3, 3), 0x00FF00u);
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

// Every byte of the headers and the colour table, set to values that break sizes and offsets:
// the reader either refuses the file or yields a picture whose every pixel can be read.
TEST(DibImage, SurvivesEveryHeaderByteChanged) {
  test::BmpFields f;
  f.width = 5, f.height = 3, f.bitsPerPixel = 4, f.usedColors = 3, f.colorTable = {0x112233, 0x445566, 0x778899};
  // Five 4-bit pixels take 3 bytes, padded to 4, and three rows make 12. Each 0x12 holds indices 1
  // and 2, both inside the three-colour table.
  f.pixels.assign(12, 0x12);
  const std::vector<uint8_t> good = test::BmpBytes(f);
  // The loop covers 14 + 40 header bytes and 12 table bytes, 66 positions with five values each,
  // and leaves the pixel data alone.
  for (size_t at = 0; at < 14 + 40 + 12; ++at) {
    // In the top byte of a signed 32-bit field 0x7F makes a huge positive number, while 0x80 and
    // 0xFF make it negative.
    for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<uint8_t> bytes = good;
      bytes[at] = value;
      CDibImage dib;
      // A refusal is a good outcome and needs no check. If the file is accepted, ToRgb has to
      // convert the whole picture, which would bring out a wrong size or offset.
      if (dib.ReadFromBytes(bytes)) {
        const RgbImage pixels = dib.ToRgb();
        EXPECT_EQ(pixels.pixels.size(), size_t(dib.Width()) * size_t(dib.Height()));
      }
    }
  }
}

}  // namespace
}  // namespace sorvel
