/*
 * Holds the player window's decisions as plain functions over numbers and strings, apart from the
 * widgets that act on them. Layout starts from one constant table: a control is looked up by id
 * and its dialog units are turned into pixels, which is how RectOf places the window's controls. A
 * dropped path is classified first, and its message text is fetched only for the message kind. The
 * Play File command uses the filter on the way into the dialog, and the folder and archive tests
 * on the path that comes out. The functions keep no state between calls and need no set order.
 */
#include "player_rules.h"

#include <locale.h>

#include <cctype>
#include <cstring>

namespace sorvel::ui {

namespace {

// The size test comes first because the loop indexes b by a's length. The casts matter: tolower is
// undefined for negative char values, which UTF-8 bytes can be.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Shorter paths come back whole, since size() - 3 would wrap around and make substr throw. The
// result is a view into the caller's text.
std::string_view LastThree(std::string_view path) { return path.size() >= 3 ? path.substr(path.size() - 3) : path; }

// Formats `when` with `pattern` in the "C" locale, whatever the process's locale is.
std::string FormatCDate(const char* pattern, std::time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  char text[64] = {};
  // In other locales %x may put the day first or use other separators. The locale is passed to
  // strftime_l directly, so the process's own setting is untouched.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c == static_cast<locale_t>(0)) return {};
  strftime_l(text, sizeof text, pattern, &parts, c);
  freelocale(c);
  return text;
}

}  // namespace

// Columns are id, kind, x, y, width, height in dialog units, then text. 1022 and 1098 overlap
// because they are the still and the scrolling title, of which CreateControls hides the second.
const std::array<TemplateControl, 20> kPlayerTemplate = {{
    {1012, ControlKind::kButton, 23, 61, 14, 11, "<<"},
    {1013, ControlKind::kButton, 37, 61, 14, 11, ">"},
    {1014, ControlKind::kButton, 51, 61, 14, 11, "| |"},
    {1015, ControlKind::kButton, 65, 61, 15, 11, "#"},
    {1070, ControlKind::kButton, 79, 61, 14, 11, ">>"},
    {1021, ControlKind::kButton, 97, 61, 14, 11, ".^."},
    {1043, ControlKind::kButton, 133, 41, 14, 11, "PL"},
    {1025, ControlKind::kSlider, 56, 40, 74, 12, ""},
    {1026, ControlKind::kSlider, 150, 40, 43, 12, ""},
    {1027, ControlKind::kStatic, 9, 23, 8, 30, ""},
    {1063, ControlKind::kStatic, 150, 24, 43, 14, ""},
    {1022, ControlKind::kStatic, 8, 11, 184, 9, "No File Loaded."},
    {1098, ControlKind::kStatic, 7, 11, 185, 9, "No File Loaded."},
    {1032, ControlKind::kStatic, 18, 26, 30, 8, ""},
    {1004, ControlKind::kStatic, 18, 34, 30, 8, ""},
    {1033, ControlKind::kStatic, 18, 42, 30, 8, ""},
    {1053, ControlKind::kPicture, 13, 3, 169, 7, ""},
    {1024, ControlKind::kPicture, 183, 3, 7, 6, ""},
    {1023, ControlKind::kPicture, 190, 3, 8, 6, ""},
    {1061, ControlKind::kPicture, 2, 2, 9, 8, "P"},
}};

// Gives null for an id without a row; RectOf dereferences the result, so the ids passed there must
// be in the table.
const TemplateControl* FindTemplateControl(int id) {
  for (const TemplateControl& control : kPlayerTemplate) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

PixelRect DialogUnitsToPixels(int x, int y, int width, int height) {
  // Both edges are converted, then the size taken between them.
  const int left = x * 3 / 2;
  const int top = y * 13 / 8;
  // Rounding edges keeps neighbours flush: button 1015 (x 65, width 15) runs from 97 to 120, 23
  // pixels wide, where 15 * 3 / 2 alone would give 22.
  const int right = (x + width) * 3 / 2;
  const int bottom = (y + height) * 13 / 8;
  return {left, top, right - left, bottom - top};
}

// The three strings go top to bottom into labels 1032, 1004 and 1033. Rates are matched exactly,
// so an unlisted value such as 22050 leaves the middle line empty.
std::array<std::string, 3> FormatBoxLines(const SoundFormat& format, CoreKind core) {
  if (core == CoreKind::kZsnes) return {"The", "ZSNES", "Core"};
  std::array<std::string, 3> lines;
  lines[0] = format.channels == 1 ? "Mono" : format.channels == 2 ? "Stereo" : "";
  switch (format.sample_rate) {
    case 8000: lines[1] = "8 kHz"; break;
    case 16000: lines[1] = "16 kHz"; break;
    case 23900: lines[1] = "23.9 kHz"; break;
    case 32000: lines[1] = "32 kHz"; break;
    case 44100: lines[1] = "44.1 kHz"; break;
    case 48000: lines[1] = "48 kHz"; break;
    default: break;
  }
  lines[2] = format.bits == 8 ? "8 Bit" : format.bits == 16 ? "16 Bit" : "";
  return lines;
}

Placement PlacementFromSettings(int32_t vertPos, int32_t horizPos) {
  // Both values must be below 5 to drop the saved position; 3 and 200 are still used as stored.
  // PlaceWindow reads absent settings as 0, which lands here.
  if (vertPos < 5 && horizPos < 5) return {};
  return {false, horizPos, vertPos};
}

// Only the left and top edges stop the window; it may be dragged past the right and bottom ones.
void ClampDragPosition(int& left, int& top) {
  if (left < 1) left = 0;
  if (top < 1) top = 0;
}

bool IsBirthdayGreetingDay(std::time_t when) {
  std::string date = FormatCDate("%x", when).substr(0, 6) + FormatCDate("%Y", when);
  // In the "C" locale %x is month/day/year, so 9 November local time begins "11/09". If no locale
  // could be made the date is empty and the answer is false.
  return EqualNoCase(std::string_view(date).substr(0, 5), "11/09");
}

// Judges by the name alone and never asks the file system.
DropKind ClassifyDroppedFile(std::string_view path) {
  const size_t n = path.size();
  if (n >= 4 && path[n - 4] == '.') {
    const std::string_view ext = path.substr(n - 3);
    if (EqualNoCase(ext, "ini")) return DropKind::kIniSkin;
    if (EqualNoCase(ext, "bmp")) return DropKind::kBitmapSkin;
    // Song sets are RAR archives, named .rar or .rsn.
    if (EqualNoCase(ext, "rar") || EqualNoCase(ext, "rsn")) return DropKind::kArchive;
    // Each extension listed here needs its own text in DropMessage, or the box comes up with an
    // empty result.
    for (const char* boxed : {"doc", "wav", "exe", "mid", "smc", "zip", "187"}) {
      if (EqualNoCase(ext, boxed)) return DropKind::kMessage;
    }
    // Any other three-character extension counts as a song and is left to the engine to load.
    return DropKind::kPlay;
  }
  if (n >= 5 && path[n - 5] == '.') return DropKind::kSkip;
  return DropKind::kDirectory;
}

DropBox DropMessage(std::string_view path) {
  const std::string_view ext = LastThree(path);
  if (EqualNoCase(ext, "doc")) {
    return {
        "Hmmm, interesting... I never read such a good piece of shit.  But I would rather play an SPC,  "
        "wouldnt you?",
        "Cool..."};
  }
  if (EqualNoCase(ext, "wav")) {
    return {
        "Is this program called Sorvel-wav ?!?!?  NO! Then why did you drag a wav file in here?!  Leave me "
        "alone.",
        "wtf?"};
  }
  if (EqualNoCase(ext, "exe")) {
    return {"Ehhh, yeah. ok there happy.  I'm gonna open an executable.. yeah, right.  Try explorer next time.",
            "wtf?"};
  }
  if (EqualNoCase(ext, "mid")) {
    return {"GOD DAMMIT! WHAT IS WITH YOU!|?!  THIS IS AN SPC (NOT MID) PLAYER! !@#$%^&* GO AWAY PLEASE!", "...."};
  }
  if (EqualNoCase(ext, "smc")) {
    return {
        "Emulation error: your brain hasn't matured yet!  This is an SPC player, not a SNES emulator, go to "
        "https://bsnes.org, or https://www.snes9x.com for one... prick.",
        "wtf?"};
  }
  if (EqualNoCase(ext, "zip")) return {"ZIP support not implemented yet... : (", ":-\\"};
  if (EqualNoCase(ext, "187")) return {"What a find this is...", "Easter Egg"};
  return {};
}

// Takes client pixels, bounds included. The title ends at row 31 and the format box starts at 32,
// so the areas never overlap and the order of the tests is free.
DoubleClickArea DoubleClickAreaAt(int x, int y) {
  if (x >= 10 && x <= 290 && y >= 17 && y <= 31) return DoubleClickArea::kTitle;
  if (x >= 10 && x <= 75 && y >= 32 && y <= 87) return DoubleClickArea::kFormatBox;
  if (x >= 230 && x <= 290 && y >= 90 && y <= 125) return DoubleClickArea::kLowerRight;
  return DoubleClickArea::kNone;
}

// wx's filter form is the same "text|pattern|..." as the common dialog's; the
// common dialog's closing "||" has no counterpart there.
const char kOpenDialogFilter[] =
    "SPC Music Files|*.rar;*.rsn;*.zst;*.zs1;*.zs2;*.zs3;*.zs4;*.zs5;*.zs6;*.zs7;*.zs8;*.zs9;*.zmv;*.zm1;*.zm2;*.zm3;"
    "*.zm4;*.zm5;*.zm6;*.zm7;*.zm8;*.zm9;*.spc;*.sp1;*.sp2;*.sp3;*.sp4;*.sp5;*.sp6;*.sp7;*.sp8;*.sp9;*.zst;*.zs1;"
    "*.zs2;*.zs3;*.zs4;*.zs5;*.zs6;*.zs7;*.zs8;*.zs9;|SPC Files|*.spc;*.sp1;*.sp2;*.sp3;*.sp4;*.sp5;*.sp6;*.sp7;"
    "*.sp8;*.sp9;|ZST Files|*.zst;*.zs1;*.zs2;*.zs3;*.zs4;*.zs5;*.zs6;*.zs7;*.zs8;*.zs9;|ZMV Files|*.zmv;*.zm1;"
    "*.zm2;*.zm3;*.zm4;*.zm5;*.zm6;*.zm7;*.zm8;*.zm9;|RAR Archives (*.rar, *.rsn)|*.rar;*.rsn|All Files (*.*)|*.*";

// Turns "*.sp1" into "*.[sS][pP]1" for file dialogs whose patterns are case-sensitive, leaving
// descriptions readable. Apply it once only: a second pass would bracket the letters inside the
// brackets.
std::string CaseFreeWildcard(std::string_view wildcard) {
  std::string out;
  bool inPattern = false;  // the parts alternate: description, patterns, description, ...
  for (char c : wildcard) {
    if (c == '|') {
      inPattern = !inPattern;
      out += c;
    } else if (inPattern && std::isalpha(static_cast<unsigned char>(c))) {
      out += '[';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::string FolderOfPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  // "/music/a.spc" gives "/music"; a bare name and a file directly under "/" both give an empty
  // string.
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

bool IsArchivePath(std::string_view path) {
  return path.size() >= 3 && std::tolower(static_cast<unsigned char>(path[path.size() - 3])) == 'r';
}

}  // namespace sorvel::ui
