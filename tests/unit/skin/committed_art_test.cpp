// The committed pictures and example skins read back as the program needs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "skin/dib_image.h"
#include "skin/ini_skin.h"
#include "skin/led_glyphs.h"
#include "skin/region_file.h"
#include "skin/skin_set.h"
#include "skin/skin_file_io.h"

namespace sorvel {
namespace {

const std::string kArt = SORVEL_ART_DIR;
// The example skins live beside the art folder, so the path climbs one level out of it.
const std::string kSkins = std::string(SORVEL_ART_DIR) + "/../skins";

// EXPECT_TRUE records a failed load but does not stop the test, so the picture is returned either
// way and the caller's own checks still run on it. The name and the reader's reason go into the
// message.
CDibImage Picture(const std::string& name) {
  CDibImage dib;
  EXPECT_TRUE(dib.LoadFromFile(kArt + "/bitmaps/" + name + ".bmp")) << name << ": " << dib.Reason();
  return dib;
}

TEST(CommittedArt, BackgroundsHaveTheirSizesAndColourCounts) {
  for (const BuiltInSkin& skin : kBuiltInSkins) {
    const CDibImage dib = Picture(std::to_string(skin.backgroundBitmap));
    EXPECT_EQ(dib.Width(), skin.width) << skin.menuText;
    EXPECT_EQ(dib.Height(), skin.height) << skin.menuText;
    // Sixteen colours fit in 4 bits, as 2 to the power 4 is 16; a skin with another colour count
    // must be stored at 8 bits.
    EXPECT_EQ(dib.BitsPerPixel(), skin.colors == 16 ? 4 : 8) << skin.menuText;
  }
}

TEST(CommittedArt, TiledBackgroundsTileWithoutASeam) {
  // Across the tile's edges (last column to first, last row to first) the picture changes no
  // more than it does between neighbouring pixels inside it.
  for (const BuiltInSkin& skin : kBuiltInSkins) {
    // Width alone marks a background as a tile. The loops below use 144 for the height as well, so
    // a tile has to be 144 x 144.
    if (skin.width != 144) continue;
    const RgbImage tile = Picture(std::to_string(skin.backgroundBitmap)).ToRgb();
    // The distance between two pixels is the sum of the three channel differences: 0x102030 to
    // 0x112233 gives 1 + 2 + 3 = 6.
    auto step = [&](int x0, int y0, int x1, int y1) {
      const RgbColor a = RgbColor::FromPixel(tile.At(x0, y0)), b = RgbColor::FromPixel(tile.At(x1, y1));
      return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };
    double inside = 0, across = 0, insideRows = 0, acrossRows = 0;
    for (int i = 0; i < 144; ++i) {
      // Each sum collects 143 neighbouring pairs in each of 144 lines, 20592 in all, hence the
      // divisor 143 * 144 below. The second sum swaps the coordinates to walk down the columns.
      for (int j = 0; j + 1 < 144; ++j) inside += step(j, i, j + 1, i), insideRows += step(i, j, i, j + 1);
      // Only one pair per line crosses an edge, so these sums are divided by 144.
      across += step(143, i, 0, i), acrossRows += step(i, 143, i, 0);
    }
    // The mean step over the edge may be twice the mean step inside plus 4. With an inside mean of
    // 3 the limit is 10; the added 4 leaves a flat tile, whose inside mean is 0, a little room.
    EXPECT_LE(across / 144, 2.0 * inside / (143 * 144) + 4) << skin.menuText << ": a seam between the columns";
    EXPECT_LE(acrossRows / 144, 2.0 * insideRows / (143 * 144) + 4) << skin.menuText << ": a seam between the rows";
  }
}

TEST(CommittedArt, ButtonPicturesHoldThreeStateRowsWithAColourTable) {
  for (const BuiltInSkin& skin : kBuiltInSkins) {
    for (const SkinPicture& picture : SkinSet::ButtonPictures(skin.buttons)) {
      const int bitmap = picture.bitmap;
      const CDibImage dib = Picture(std::to_string(bitmap));
      EXPECT_EQ(dib.Width(), kButtonPictureWidth) << bitmap;
      EXPECT_EQ(dib.Height(), kButtonPictureHeight) << bitmap;
      EXPECT_TRUE(dib.HasColorTable()) << bitmap << ": a button picture needs at most 256 colours";
    }
  }
}

TEST(CommittedArt, WindowPicturesHaveTheControlsSizes) {
  // clang-format off
  const struct {
    const char* name;
    int width, height;
  } pictures[] = {{"TitleBar", 253, 12}, {"TitleBar1", 253, 12}, {"A", 10, 10}, {"ADOWN", 10, 10},
                  {"B", 12, 10},         {"BDOWN", 12, 10},      {"sorvelPopupMenu", 13, 14}, {"303", 1, 30},
                  {"305", 1, 30},        {"140", 16, 16},        {"354", 16, 16}};
  // clang-format on
  for (const auto& p : pictures) {
    // The top row comes in every built-in skin's version, each the size of the Default's.
    const bool topRow =
        std::find(std::begin(kTopRowPictures), std::end(kTopRowPictures), p.name) != std::end(kTopRowPictures);
    // The top row pictures are looked up for skins 1 to 5, the others once as skin 1.
    for (int skin = 1; skin <= (topRow ? 5 : 1); ++skin) {
      const std::string name = TopRowPicture(p.name, skin);
      const CDibImage dib = Picture(name);
      EXPECT_EQ(dib.Width(), p.width) << name;
      EXPECT_EQ(dib.Height(), p.height) << name;
    }
  }
  // These are not BMP files, so the test checks only that they can be read, not their size in
  // pixels.
  for (const char* file : {"/icons/128-32.png", "/icons/128-48.png", "/icons/170-32.png", "/cursors/261.cur"}) {
    EXPECT_EQ(ReadSkinFile(kArt + file, 1 << 20).status, SkinFileStatus::kRead) << file;
  }
}

TEST(CommittedArt, ExampleSkinsNameFilesThatExist) {
  const IniSkin aurora = IniSkin::Read(kSkins + "/aurora/aurora.ini");
  // The index is cast to the key, so the enum has to count from 0 in the same order as
  // kIniSkinKeyNames.
  for (size_t k = 0; k < kIniSkinKeyCount; ++k) {
    EXPECT_FALSE(aurora.Value(static_cast<IniSkinKey>(k)).empty()) << kIniSkinKeyNames[k] << ": Aurora sets every key";
  }
  SkinSet skin;
  // The values end up in two places: buttons, title bar and LED are written into the skin, while
  // background, region and cursor come back in the settings.
  const IniSkinSettings settings = ApplyIniSkinValues(skin, aurora, IniSkinPass::kApply);
  for (const SkinPicture& button : skin.buttons) {
    ASSERT_EQ(button.source, SkinPicture::Source::kFile);
    CDibImage dib;
    EXPECT_TRUE(dib.LoadFromFile(button.path)) << button.path;
    EXPECT_TRUE(dib.HasColorTable()) << button.path;
    // Only the height is held to the built-in size; the width is left unchecked.
    EXPECT_EQ(dib.Height(), kButtonPictureHeight) << button.path;
  }
  CDibImage background;
  EXPECT_TRUE(background.LoadFromFile(*settings.backgroundFile));
  EXPECT_TRUE(LoadRegionFile(*settings.region).has_value());
  EXPECT_EQ(ReadSkinFile(*settings.mouseCursor, 1 << 20).status, SkinFileStatus::kRead);
  EXPECT_FALSE(skin.titleBarShown);
  EXPECT_NE(skin.led.name, "red");

  const IniSkin graphite = IniSkin::Read(kSkins + "/graphite/graphite.ini");
  SkinSet plain;
  const IniSkinSettings minimal = ApplyIniSkinValues(plain, graphite, IniSkinPass::kApply);
  // Graphite ends with the default built-in buttons, where Aurora's all came from files.
  EXPECT_EQ(plain.buttons, SkinSet::ButtonPictures(ButtonSet::kDefault));
  EXPECT_TRUE(background.LoadFromFile(*minimal.backgroundFile));
  EXPECT_EQ(background.BitsPerPixel(), 24) << "a 24-bit background is accepted";
  EXPECT_EQ(plain.led.name, "white");
}

}  // namespace
}  // namespace sorvel
