// SkinSet: the player window's current skin, the five built-in skins and the two button sets,
// and what each way of applying a skin (built-in, BMP file, INI file, start-up) changes in them.
//
// A SkinSet says which picture each element shows (a built-in bitmap by number, or a file by
// path) and which colours apply; the window loads and draws the pictures, writes the settings
// the operations return, repaints and runs the outline step where `outlineDirty` is set.
// Built-in bitmaps are the files "<number>.bmp" (and "<name>.bmp" for the named ones) of the
// artwork folder, resources/art/bitmaps.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "skin/ini_skin.h"
#include "skin/led_colors.h"
#include "skin/rgb_image.h"

namespace sorvel {

// The seven picture buttons, in SkinSet order.
enum class SkinButton { kPlay, kPrev, kPause, kStop, kNext, kEject, kPlaylist };
inline constexpr size_t kSkinButtonCount = 7;

struct SkinButtonInfo {
  SkinButton button;
  std::string_view name;  // also its key in an INI skin
  int control;            // the player window's control id
  int defaultBitmap;      // picture in the default set
  int flaredBitmap;       // picture in the Flared set
  IniSkinKey iniKey;
};
extern const std::array<SkinButtonInfo, kSkinButtonCount> kSkinButtons;

// A button picture: 22 x 54, three 18-pixel state rows (normal, focused, pressed).
inline constexpr int kButtonPictureWidth = 22;
inline constexpr int kButtonPictureHeight = 54;
inline constexpr int kButtonStateRows = 3;

// The transport buttons' sets. Default and Flared hold the resources of their tables; Slime,
// Geared and Water Wave bring their own sets, in their palettes, numbered from their first picture
// in SkinSet order (each built-in skin reads as one object, so none wears another's buttons).
enum class ButtonSet { kDefault, kSlime, kGeared, kWater, kFlared };
inline constexpr int kSlimeButtonsFirst = 361;
inline constexpr int kGearedButtonsFirst = 371;
inline constexpr int kWaterButtonsFirst = 381;
// The picture of button `index` (SkinSet order) in `set`.
int ButtonBitmap(ButtonSet set, size_t index);

// The top row of the player window: title strip (active and inactive), the minimise and close
// buttons (normal and pressed) and the menu button. The Default skin's pictures are the named
// resources; every other built-in skin has its own, named "<name>-<skin number>".
inline constexpr std::string_view kTopRowPictures[] = {"TitleBar", "TitleBar1",      "A", "ADOWN", "B",
                                                       "BDOWN",    "sorvelPopupMenu"};
// The name of the top-row picture `name` for built-in skin `skin` (1 to 5).
std::string TopRowPicture(std::string_view name, int skin);

struct SkinPicture {
  enum class Source { kNone, kBitmap, kFile };
  Source source = Source::kNone;
  int bitmap = 0;    // with kBitmap
  std::string path;  // with kFile

  static SkinPicture Bitmap(int number) { return {Source::kBitmap, number, {}}; }
  static SkinPicture File(std::string path) { return {Source::kFile, 0, std::move(path)}; }
  friend bool operator==(const SkinPicture&, const SkinPicture&) = default;
};

struct BuiltInSkin {
  int number;                 // the "BMPFile" digit, 1 to 5
  std::string_view menuText;  // item of the "Skin &Memory" menu
  int command;
  int backgroundBitmap;
  int width, height;  // of the background picture
  int colors;         // of the background picture: 16 or 256
  ButtonSet buttons;
};
extern const std::array<BuiltInSkin, 5> kBuiltInSkins;
// The built-in skin with that number, or nullptr.
const BuiltInSkin* BuiltInSkinByNumber(int number);

inline constexpr int kDefaultBackgroundBitmap = 148;  // also the outline template
inline constexpr RgbColor kDefaultTextColor{88, 250, 0};
inline constexpr RgbColor kDefaultThumbColor{150, 150, 150};  // after a built-in or BMP skin
inline constexpr RgbColor kIniDefaultThumbColor{255, 0, 0};   // an INI skin's empty slider key, and at start-up

struct SkinSet {
  SkinPicture background = SkinPicture::Bitmap(kDefaultBackgroundBitmap);
  std::array<SkinPicture, kSkinButtonCount> buttons = ButtonPictures(ButtonSet::kDefault);
  bool titleBarShown = true;
  RgbColor volumeThumb = kIniDefaultThumbColor;
  RgbColor balanceThumb = kIniDefaultThumbColor;
  RgbColor textColor = kDefaultTextColor;
  LedColorScheme led = *LedSchemeByName("red");
  // The built-in skin (1 to 5) whose top row the window shows: the title strip, the menu,
  // minimise and close buttons. BMP and INI skins, which carry no pictures for it, show the
  // Default skin's.
  int topRow = 1;
  // Empty until a skin other than the start-up default is applied; while empty, every paint
  // runs the outline step.
  std::string appliedMarker;
  bool outlineDirty = true;

  SkinPicture& Button(SkinButton b) { return buttons[static_cast<size_t>(b)]; }
  const SkinPicture& Button(SkinButton b) const { return buttons[static_cast<size_t>(b)]; }
  static std::array<SkinPicture, kSkinButtonCount> ButtonPictures(ButtonSet set);
};

// What applying a skin changes outside the SkinSet: the settings it writes ("BMPFile",
// "INISkin", "MouseCursor", "Region"), and the background file the window should load. nullopt
// leaves a setting or the background alone; an empty string empties the setting.
struct SkinSettingsChanges {
  std::optional<std::string> bmpFile;
  std::optional<std::string> iniSkin;
  std::optional<std::string> mouseCursor;
  std::optional<std::string> region;
  // The file to load as the background, tiled. One that cannot be opened leaves the background
  // as it was; one that opens but is not a valid BMP leaves no background picture. The window
  // sets SkinSet::background to SkinPicture::File(path) when the file opened.
  std::optional<std::string> backgroundFile;
};
using IniSkinSettings = SkinSettingsChanges;

enum class IniSkinPass {
  kApply,    // every key, in table order (the skin chosen or dropped)
  kRestore,  // start-up: all keys but "MouseCursor", "Region" and "BackBMP", whose effect the
             // settings already hold
};

// Applies the keys of `ini` to `skin` in table order: button keys give that button the named file
// or, when empty, its default-set picture; "TitleBar" not empty hides the title-bar strip;
// colour keys take a known colour name, red (text: green) when empty, and keep the colour for
// an unknown name; "Timer" takes a known scheme name and is otherwise ignored. The top row is the
// Default skin's. With kApply the applied marker becomes "1" and the outline is marked dirty.
// With kApply, "INISkin" takes the INI's path as well.
//
// An empty "BackBMP" keeps the background the window shows and leaves "BMPFile" as it is (which
// still names that background), so that the next start shows what the user saw; storing the
// skin's folder there instead, which never opens as a picture, would lose it at every restart.
IniSkinSettings ApplyIniSkinValues(SkinSet& skin, const IniSkin& ini, IniSkinPass pass);

// The "Region" value the built-in and BMP skins write: the default region file.
std::string DefaultRegionSetting();

// The SkinSet side of the window's skin operations. Each marks the outline dirty where the window
// must run its outline step afterwards, and returns the settings to write.
//
// A built-in skin, 1 to 5 (other numbers change nothing): its background, applied marker "1",
// "BMPFile" its digit, "INISkin" emptied. Skins 1-4 then reset the extras (below); the Flared
// skin gives the Flared buttons, shows the title strip, default text colour, grey thumbs, empties
// "MouseCursor", sets "Region" to the default and leaves the LED scheme alone.
SkinSettingsChanges ApplyBuiltInSkinToSet(SkinSet& skin, int number, std::string_view timeBmp);
// A BMP skin: the background from `path`, "BMPFile" the path, "INISkin" emptied, applied marker
// "1", then the extras reset. (The skin selector also gives the default buttons first, which the
// reset does anyway.)
SkinSettingsChanges ApplyBitmapSkinToSet(SkinSet& skin, const std::string& path, std::string_view timeBmp);
// What every built-in and BMP skin gives the elements it does not carry itself: the buttons of
// `buttons`, title strip shown, default text colour, grey thumbs, "MouseCursor" emptied, "Region"
// the default, outline dirty. The LED scheme is not touched.
void GiveBuiltInExtras(SkinSet& skin, ButtonSet buttons, SkinSettingsChanges& changes);
// With `iniSkinEmpty`: GiveBuiltInExtras with the default buttons. In every case the LED scheme
// then follows "TimeBMP".
void ResetSkinExtrasOfSet(SkinSet& skin, bool iniSkinEmpty, std::string_view timeBmp, SkinSettingsChanges& changes);

// Start-up, from the settings "BMPFile", "INISkin" and "TimeBMP". With an INI skin in use, a
// built-in skin's digit in "BMPFile" (kept there by an INI skin without "BackBMP") restores that
// skin's background alone: applying the whole built-in skin would drop the INI skin.
struct SkinRestoreSteps {
  // Run the outline step once before anything else is applied (every case but an empty
  // "BMPFile", where the first paint builds the outline).
  bool outlineStepFirst = false;
  SkinSettingsChanges changes;
};
SkinRestoreSteps RestoreSkinSet(SkinSet& skin, std::string_view bmpFile, std::string_view iniSkin,
                                std::string_view timeBmp);

}  // namespace sorvel
