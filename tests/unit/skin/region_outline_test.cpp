/*
 * Checks the two halves of the window shape: finding it from pixels and keeping it in a region
 * file. ScanWindowOutline turns white pixels into holes in a large square of rectangles,
 * ComputeWindowOutline does so for a background drawn over a skin, and WindowShapeOf cuts the
 * result to the window or refuses it when too little is left. The file cases fix the byte layout
 * and require DecodeRegionFile to answer nullopt for contents whose sizes disagree. An empty list
 * of rectangles is a valid result and differs from nullopt.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "skin/dib_image.h"
#include "skin/region_file.h"
#include "skin/window_outline.h"
#include "support/scratch_home.h"
#include "unit/skin/bmp_bytes.h"

namespace sorvel {
namespace {

SORVEL_USE_SCRATCH_HOME();

// Right and bottom are exclusive: the first rectangle covers columns 0 to 9, so columns 10 and 11
// of row 0 are outside the region.
const std::vector<RegionRect> kSomeRects = {{0, 0, 10, 1}, {12, 0, 1200, 1}, {0, 1, 1200, 1200}};

TEST(RegionFile, RoundTripsWithTheLayoutOtherReadersExpect) {
  const std::vector<uint8_t> bytes = EncodeRegionFile(kSomeRects);
  // A header of 32 bytes, three rectangles of 16 and a trailer of 36 make 116. The magic and this
  // count itself are not included, so the file has 124 bytes.
  const uint32_t n = 32 + 16 * 3 + 36;
  ASSERT_EQ(bytes.size(), 8u + n);
  // The length is given because the fourth byte is a NUL, at which a plain C string would end.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("rgn\0", 4));
  EXPECT_EQ(bytes[4] | (bytes[5] << 8), static_cast<int>(n));
  EXPECT_EQ(bytes[8], 32);                        // header size
  EXPECT_EQ(bytes[12], 1);                        // rectangles
  EXPECT_EQ(bytes[16], 3);                        // count
  EXPECT_EQ(bytes[20], 48);                       // bytes of rectangles
  // Numbers are little-endian: 1200 is 0x04B0 and is stored as B0 04.
  EXPECT_EQ(bytes[32] | (bytes[33] << 8), 1200);  // bounding right
  for (size_t i = bytes.size() - 36; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << "trailer byte " << i;
  EXPECT_EQ(DecodeRegionFile(bytes), kSomeRects);

  test::ScratchFolder folder;
  // The folder "sub" does not exist yet, so saving has to create it.
  const std::filesystem::path path = folder / "sub" / kRegionFileName;
  ASSERT_TRUE(SaveRegionFile(path, kSomeRects));
  EXPECT_EQ(LoadRegionFile(path), kSomeRects);
  ASSERT_TRUE(SaveRegionFile(path, {}));  // replaced, not appended
  // No rectangles reads back as an empty list, not as nullopt, which stands for a file that could
  // not be used.
  EXPECT_EQ(LoadRegionFile(path), std::vector<RegionRect>{});
}

TEST(RegionFile, RefusesFilesWhoseCountsDoNotAddUp) {
  const std::vector<uint8_t> good = EncodeRegionFile(kSomeRects);
  // Overwrites one 32-bit field in a copy of the valid file, so each case has a single wrong
  // value. The offset must leave four bytes before the end.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    std::vector<uint8_t> field;
    PutLe32(field, value);
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Some values sit at the edge of a check. The wrong magic differs by a capital R alone. An n of
  // 124 is the size of the whole file, though 116 bytes follow the count. Nine rectangles need 144
  // bytes, more than n holds. 0x10000000 times 16 is 2 to the power 32, which wraps to 0 in 32-bit
  // arithmetic and would slip past a size check made that way. The inverted rectangle gets a right
  // edge of -16, and the cut at byte 60 falls within the second rectangle.
  const std::vector<Case> cases{
      {"empty", {}},
      {"only the magic", {'r', 'g', 'n', 0}},
      {"wrong magic", patched(0, 0x006E6752)},
      {"n beyond the file", patched(4, static_cast<uint32_t>(good.size()))},
      {"n huge", patched(4, 0xFFFFFFFF)},
      {"n below the region header", patched(4, 16)},
      {"header size not 32", patched(8, 40)},
      {"type not rectangles", patched(12, 2)},
      {"count lying beyond n", patched(16, 9)},
      {"count huge", patched(16, 0x10000000)},
      {"inverted rectangle", patched(40 + 8, 0xFFFFFFF0)},
      {"cut inside the rectangles", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeRegionFile(c.bytes), std::nullopt) << c.name;
  // A count below what n holds is fine: readers use the header's count.
  EXPECT_EQ(DecodeRegionFile(patched(16, 2)), std::vector<RegionRect>(kSomeRects.begin(), kSomeRects.begin() + 2));
}

TEST(RegionFile, MissingFilesAndTheDefaultPlace) {
  test::ScratchFolder folder;
  EXPECT_EQ(LoadRegionFile(folder / "none.rgn"), std::nullopt);
  // A folder exists but is not a region file, and it must give the same answer as a missing one.
  EXPECT_EQ(LoadRegionFile(folder.Path()), std::nullopt);
  // XDG_CONFIG_HOME must be set when this runs, because a path cannot be built from the null
  // pointer that getenv returns for an unset variable.
  const std::filesystem::path expected =
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "sorvel" / "sorvel16.rgn";
  EXPECT_EQ(DefaultRegionFilePath(), expected);
  // An empty setting means the default place; other text is used as it stands, whether or not the
  // file exists.
  EXPECT_EQ(RegionFileToRead(""), expected);
  EXPECT_EQ(RegionFileToRead("/skins/a.rgn"), std::filesystem::path("/skins/a.rgn"));
}

TEST(WindowOutline, CutsTheWhitePixelsOutOfTheSquare) {
  RgbImage window(299, 138, 0x203040);
  window.At(0, 0) = window.At(1, 0) = window.At(0, 1) = 0xFFFFFF;
  window.At(298, 137) = 0xFFFFFF;
  window.At(5, 5) = 0xFEFFFF;  // nearly white stays
  const auto outline = ScanWindowOutline(window);
  ASSERT_TRUE(outline.has_value());
  // The square runs to 1200 in both directions, far beyond the 299 x 138 image, so points such as
  // (299, 0) count as inside although no pixel was looked at there.
  for (auto [x, y, inside] : std::vector<std::tuple<int, int, bool>>{{0, 0, false},
                                                                     {1, 0, false},
                                                                     {0, 1, false},
                                                                     {298, 137, false},
                                                                     {2, 0, true},
                                                                     {1, 1, true},
                                                                     {5, 5, true},
                                                                     {150, 70, true},
                                                                     {299, 0, true},
                                                                     {1199, 1199, true},
                                                                     {1200, 0, false},
                                                                     {0, 1200, false}}) {
    EXPECT_EQ(RegionContains(*outline, x, y), inside) << x << ", " << y;
  }
  // Equal neighbouring rows share one band.
  EXPECT_LE(outline->size(), 8u);
  // An image without white gives nullopt, not a full square, so callers can tell that there was
  // nothing to cut.
  EXPECT_EQ(ScanWindowOutline(RgbImage(299, 138, 0x000000)), std::nullopt);
}

TEST(WindowOutline, WhiteOutsideTheScannedArea) {
  RgbImage window(400, 200, 0);
  window.At(300, 10) = 0xFFFFFF;  // column 300 is not scanned
  window.At(10, 139) = 0xFFFFFF;  // nor row 139
  EXPECT_EQ(ScanWindowOutline(window), std::nullopt);
}

TEST(WindowOutline, TransparentDrawingKeepsKeyPixelsAndPixelsOutsideTheSource) {
  RgbImage target(4, 1, 0x111111);
  RgbImage source(3, 1);
  source.pixels = {0x000000, 0xABCDEF, 0x123456};
  // Target column 0 takes source column 1 and target column 1 takes source column 2. Source
  // columns 3 and 4 do not exist, so the last two target pixels keep 0x111111.
  DrawTransparentImage(target, 0, 0, 4, 1, source, 1, 0, 0x000000);  // columns 1..4 of a 3-wide source
  EXPECT_EQ(target.pixels, (std::vector<uint32_t>{0xABCDEF, 0x123456, 0x111111, 0x111111}));
}

TEST(WindowOutline, DefaultBackgroundGivesRoundedCorners) {
  CDibImage background;
  ASSERT_TRUE(background.LoadFromFile(std::string(SORVEL_ART_DIR) + "/bitmaps/148.bmp")) << background.Reason();
  ASSERT_EQ(background.Width(), 300);
  ASSERT_EQ(background.Height(), 140);
  const RgbImage pixels = background.ToRgb();
  // White only in the corner rows.
  for (int y = 6; y < 134; ++y) {
    // One white pixel in these rows would become a hole or a notch in the window, since the scan
    // treats pure white as outside.
    for (int x = 0; x < 300; ++x) ASSERT_NE(pixels.At(x, y), 0xFFFFFFu) << x << ", " << y;
  }
  // Over any skin the outline is the same: the template has no black to let the skin through.
  for (uint32_t under : {0x000000u, 0xFFFFFFu}) {
    const auto outline = ComputeWindowOutline(RgbImage(299, 138, under), pixels);
    ASSERT_TRUE(outline.has_value());
    for (auto [x, y, inside] : std::vector<std::tuple<int, int, bool>>{{0, 0, false},
                                                                       {298, 0, false},
                                                                       {0, 137, false},
                                                                       {298, 137, false},
                                                                       {6, 0, true},
                                                                       {0, 6, true},
                                                                       {150, 70, true},
                                                                       {292, 0, true},
                                                                       {150, 137, true}}) {
      EXPECT_EQ(RegionContains(*outline, x, y), inside) << x << ", " << y << " over " << under;
    }
    // A real outline has to come back from the file format unchanged, which also means that it
    // stays within the limit on rectangles.
    EXPECT_EQ(DecodeRegionFile(EncodeRegionFile(*outline)), *outline);
  }
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

TEST(RegionFile, SurvivesEveryHeaderByteChanged) {
  const std::vector<uint8_t> good = EncodeRegionFile(kSomeRects);
  // The range covers the 8 bytes in front, the 32-byte header and the first rectangle, 56 bytes in
  // all.
  for (size_t at = 0; at < 8 + 32 + 16; ++at) {
    for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<uint8_t> bytes = good;
      bytes[at] = value;
      const auto rects = DecodeRegionFile(bytes);
      if (rects) {
        // Either answer is acceptable, a refusal or a result, but the file holds three rectangles,
        // so a longer list would mean that bytes beyond them were read as rectangles.
        EXPECT_LE(rects->size(), 4u) << "byte " << at;
      }
    }
  }
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

TEST(RegionFile, AFileOfMoreRectanglesThanAWindowShapeNeedsIsRefused) {
  // 160,000 one-pixel rectangles: far more than any outline of the window holds.
  std::vector<RegionRect> many;
  // The squares fill a 400 x 400 grid row by row: i = 401 gives column 1 of row 1, {1, 1, 2, 2}.
  for (int i = 0; i < 160000; ++i) many.push_back({i % 400, i / 400, i % 400 + 1, i / 400 + 1});
  EXPECT_EQ(DecodeRegionFile(EncodeRegionFile(many)), std::nullopt);
  test::ScratchFolder folder;
  // The limit applies when reading; encoding and saving accept the long list.
  ASSERT_TRUE(SaveRegionFile(folder / "many.rgn", many));
  EXPECT_EQ(LoadRegionFile(folder / "many.rgn"), std::nullopt);
  // The most a shape of the window can need still reads.
  many.resize(kMaxRegionRects);
  // A refusal becomes an empty list, so the test then reports size 0 instead of dereferencing an
  // empty optional.
  EXPECT_EQ(DecodeRegionFile(EncodeRegionFile(many)).value_or(std::vector<RegionRect>{}).size(), kMaxRegionRects);
}

TEST(WindowOutline, TheWindowShapeIsTheOutlineCutToTheWindowInBands) {
  const int w = 299, h = 138;
  // The default outline: corners cut, the rest reaching to (1200, 1200).
  RgbImage corners(w, h, 0x203040);
  corners.At(0, 0) = corners.At(298, 0) = corners.At(0, 137) = 0xFFFFFF;
  const auto outline = ScanWindowOutline(corners);
  ASSERT_TRUE(outline.has_value());
  const auto shape = WindowShapeOf(*outline, w, h);
  ASSERT_TRUE(shape.has_value());
  for (const RegionRect& r : *shape) {
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h) << r.left << "," << r.top;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Inside the window both shapes must agree at each pixel, so cutting and merging may change
      // how the rectangles are divided but not what they cover.
      ASSERT_EQ(RegionContains(*shape, x, y), RegionContains(*outline, x, y)) << x << ", " << y;
    }
  }
  // Three are enough for this outline: row 0 without both corners, rows 1 to 136 in full, and row
  // 137 without its left corner.
  EXPECT_LE(shape->size(), 5u) << "rows with the same runs share one band";

  struct Case {
    const char* name;
    std::vector<RegionRect> outline;
    bool usable;
  };
  std::vector<RegionRect> overlapping;
  for (int i = 0; i < 20000; ++i) overlapping.push_back({-5, -5, 2000, 2000});  // all the same
  std::vector<RegionRect> stripes;  // every other column: half the window exactly
  // Starting at column 0 takes 150 of the 299 columns, as many as "the left half and a column"
  // below.
  for (int x = 0; x < w; x += 2) stripes.push_back({x, 0, x + 1, h});
  // A shape is usable when it covers at least half the window. Half of 299 columns is 149.5, so
  // 149 full columns are refused and 150 are accepted. Rectangles without width or height add
  // nothing, nor do those that begin at column 300 or row 139, past the last column 298 and row
  // 137.
  const Case cases[] = {
      {"a 3 x 3 dot", {{0, 0, 3, 3}}, false},
      {"nothing", {}, false},
      {"empty and inverted rectangles", {{5, 5, 5, 100}, {10, 10, 300, 10}}, false},
      {"the left half less a column", {{0, 0, 149, h}}, false},
      {"the left half and a column", {{0, 0, 150, h}}, true},
      {"every other column", stripes, true},
      {"the same square many times", overlapping, true},
      {"all outside the window", {{300, 0, 1200, 1200}, {0, 139, 1200, 1200}}, false},
  };
  for (const Case& c : cases) {
    const auto cut = WindowShapeOf(c.outline, w, h);
    EXPECT_EQ(cut.has_value(), c.usable) << c.name;
    if (cut) {
      // A row of 299 pixels can hold at most 150 separate runs, with every other pixel set, which
      // bounds the list at 150 rectangles for each row.
      EXPECT_LE(cut->size(), static_cast<size_t>(h) * (w / 2 + 1)) << c.name;
    }
  }
  // The 20,000 copies must collapse into one: the size of the result depends on the area covered,
  // not on how many rectangles came in.
  EXPECT_EQ(WindowShapeOf(overlapping, w, h)->size(), 1u) << "one rectangle for the whole window";
}

}  // namespace
}  // namespace sorvel
