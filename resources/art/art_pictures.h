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
// Each well holds its control with a small margin: the title (1022) at 10-288 x 17-32, the
// time display (1063) at 225-289 x 39-61, the format box (1032, 1004, 1033) at 27-72 x 42-81,
// the level display (1027) at 13-25 x 37-86; the trays hold the transport buttons (34-166 x
// 99-117) and the playlist button (199-220 x 66-84); ticks run under the sliders (84-195 and
// 225-289 x 65-84).
inline constexpr Box kTitleWell{8, 16, 291, 34};
inline constexpr Box kLedWell{222, 36, 292, 64};
inline constexpr Box kFormatWell{24, 39, 75, 84};
inline constexpr Box kLevelWell{10, 34, 28, 89};
inline constexpr Box kVolumeTicks{90, 85, 190, 90};
inline constexpr Box kBalanceTicks{231, 85, 284, 90};
inline constexpr Box kButtonTray{30, 96, 170, 121};
inline constexpr Box kPlaylistTray{195, 63, 224, 88};
inline constexpr Box kHeaderBand{2, 2, 297, 15};

// The look of a set of transport buttons.
struct ButtonLook {
  Color surround;  // outside the rounded face
  Color faceTop, faceBottom;
  Color rimLight, rimDark;
  Color glyph, glyphFocused, glow;
};
// Button `index` in SkinSet order (Play, Prev, Pause, Stop, Next, Eject, Playlist).
CDibImage DrawButtonPicture(const ButtonLook& look, int index);

// The look of a top row (title strip, minimise, close and menu buttons).
struct ChromeLook {
  Color ink;                          // behind everything
  Color top, bottom;                  // the strip while its window is active
  Color inactiveTop, inactiveBottom;  // and while it is not
  Color line, inactiveLine;           // the ribs beside the name
  Color text, inactiveText;
  Color faceTop, bevelLight, bevelDark;  // the small buttons
  Color symbol, symbolPressed, cross, crossPressed;
};

// What each built-in skin (1 to 5) wears beyond its background.
struct SkinLook {
  ButtonLook buttons;
  ChromeLook chrome;
};
const SkinLook& LookOfSkin(int number);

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
