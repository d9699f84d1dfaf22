// The built-in pictures, each made by one function from the drawing primitives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art_canvas.h"

namespace sorvel::art {

struct ArtFile {
  std::string path;  // below the resources folder
  std::vector<uint8_t> bytes;
};

// Where the player window's controls sit, in pixels of the 299 x 138 window.
struct Box {
  int x0, y0, x1, y1;  // x1, y1 exclusive
};
inline constexpr Box kTitleWell{8, 18, 290, 36};
inline constexpr Box kLedWell{221, 39, 291, 68};
inline constexpr Box kFormatWell{24, 42, 76, 89};
inline constexpr Box kLevelWell{10, 37, 28, 95};
inline constexpr Box kVolumeGroove{86, 77, 194, 82};
inline constexpr Box kBalanceGroove{226, 77, 287, 82};
inline constexpr Box kButtonTray{30, 101, 171, 128};
inline constexpr Box kPlaylistTray{195, 67, 224, 94};
inline constexpr Box kHeaderBand{2, 2, 297, 17};

// The look of a set of transport buttons.
struct ButtonLook {
  Color surround;  // outside the rounded face
  Color faceTop, faceBottom;
  Color rimLight, rimDark;
  Color glyph, glyphFocused, glow;
};
// Button `index` in SkinSet order (Play, Prev, Pause, Stop, Next, Eject, Playlist).
CDibImage DrawButtonPicture(const ButtonLook& look, int index);

// The backgrounds of the two example INI skins.
CDibImage AuroraBackground();
CDibImage GraphiteTile();

void AddBackgrounds(std::vector<ArtFile>& files);
void AddButtons(std::vector<ArtFile>& files);
void AddSmallPictures(std::vector<ArtFile>& files);
void AddLedTemplates(std::vector<ArtFile>& files);
void AddExampleSkins(std::vector<ArtFile>& files);

std::vector<uint8_t> BmpBytes(const CDibImage& dib);

}  // namespace sorvel::art
