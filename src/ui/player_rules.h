// The player window's rules that need no window: where template 102 puts its
// controls in pixels, the format box's lines, placement and the drag clamp,
// the birthday greeting's date test, the classification of dropped files and
// the double-click areas. Kept free of wx so they are tested without a display.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "playback/core_kind.h"
#include "playback/sound_format.h"

namespace sorvel::ui {

// The window's size on screen; template 102 is 200 x 80 dialog units.
inline constexpr int kWindowWidth = 299;
inline constexpr int kWindowHeight = 138;

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
  bool operator==(const PixelRect&) const = default;
};

// Dialog units of 8-point MS Sans Serif to pixels: 1.5 horizontally, 1.625
// vertically (base units 6 x 13, a dialog unit being a quarter of the width
// and an eighth of the height). Edges are rounded down, so neighbouring
// controls that touch in dialog units touch in pixels too.
PixelRect DialogUnitsToPixels(int x, int y, int width, int height);

// The controls of template 102.
enum class ControlKind { kButton, kSlider, kStatic, kPicture };
struct TemplateControl {
  int id;
  ControlKind kind;
  int x, y, width, height;  // dialog units
  const char* text;         // the template's text ("" when none)
};
extern const std::array<TemplateControl, 20> kPlayerTemplate;
const TemplateControl* FindTemplateControl(int id);

// Three lines of the format box: channels, sample rate, sample width; "The",
// "ZSNES", "Core" when the ZSNES-slot core plays.
std::array<std::string, 3> FormatBoxLines(const SoundFormat& format, CoreKind core);

// Where a shown window goes: centred when both stored values are below 5,
// else at (left, top).
struct Placement {
  bool centre = true;
  int left = 0, top = 0;
};
Placement PlacementFromSettings(int32_t vertPos, int32_t horizPos);

// A proposed position while the window is dragged: left or top below 1 goes to 0.
void ClampDragPosition(int& left, int& top);

// The greeting's test: the C library's "%x" date in the "C" locale
// (mm/dd/yy), its first six characters, then "%Y", cut to five characters,
// equal to "11/09" without regard to case. The user's regional settings never
// count.
bool IsBirthdayGreetingDay(std::time_t when);
inline constexpr char kBirthdayText[] = "Happy Birthday Sorvel and Welkors Domain!!!!!";

// What a dropped file does.
enum class DropKind {
  kDirectory,   // no three- or four-letter extension: the "Directory" box
  kSkip,        // a four-letter extension: nothing, next file
  kPlay,        // any other three-letter extension: LoadAndPlay, next file
  kIniSkin,     // ends the drop
  kBitmapSkin,  // ends the drop
  kArchive,     // ends the drop
  kMessage,     // a box (DropMessage), ends the drop
};
DropKind ClassifyDroppedFile(std::string_view path);
struct DropBox {
  std::string text;
  std::string title;
};
// The box for kMessage files ("doc", "wav", "exe", "mid", "smc", "zip", "187").
DropBox DropMessage(std::string_view path);
inline constexpr char kDirectoryDropText[] = "Drag the directories into the Playlist.";
inline constexpr char kDirectoryDropTitle[] = "Directory";

// Double-click areas, client pixels.
enum class DoubleClickArea { kNone, kTitle, kFormatBox, kLowerRight };
DoubleClickArea DoubleClickAreaAt(int x, int y);

// The time display's toggle area (a click flips its colours).
inline constexpr PixelRect kTimeToggleArea{237, 41, 55, 21};

// The Play File dialog.
inline constexpr char kOpenDialogTitle[] = "Please select an SPC file.";
extern const char kOpenDialogFilter[];
// The playlist's Open RAR dialog: RAR sets are .rar or .rsn.
inline constexpr char kOpenRarFilter[] = "RAR Archive files|*.rar;*.rsn|All Files (*.*)|*.*";
// A dialog filter as the file chooser is to take it. GTK's chooser matches a pattern with the
// case of the name, while song and archive names count in any case: every letter of a pattern
// becomes the pair of its two cases ("*.spc" is "*.[sS][pP][cC]"); the descriptions are left as
// they are.
std::string CaseFreeWildcard(std::string_view wildcard);
// "Path" after a choice: the folder part of the chosen path (up to its last
// '/', excluded).
std::string FolderOfPath(std::string_view path);
// The first of a path's last three characters is "r" (any case): an archive.
bool IsArchivePath(std::string_view path);

}  // namespace sorvel::ui
