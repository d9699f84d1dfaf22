// What the player window's source files share: text conversions, the pixel
// rectangles of template 102, the tooltips, and the scope that counts the
// handlers running playback.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <string>

#include "player_rules.h"

namespace sorvel::ui {

inline wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
inline std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }

// A control's rectangle of template 102, in pixels.
inline wxRect RectOf(int id) {
  const TemplateControl* c = FindTemplateControl(id);
  const PixelRect r = DialogUnitsToPixels(c->x, c->y, c->width, c->height);
  return wxRect(r.x, r.y, r.width, r.height);
}

struct Tip {
  int id;
  const char* text;
};
// clang-format off
inline constexpr Tip kTooltips[] = {
    {1013, "Play"},    {1012, "Prev Track"},  {1014, "Pause"},       {1015, "Stop"},
    {1021, "Load File"}, {1025, "Volume Bar"}, {1026, "Panning Bar"}, {1023, "Close"},
    {1024, "Minimize to the SystemTray. The SpeedKey is ` or ~"},      {1043, "Playlist"},
    {1070, "Next Track"},
};
// clang-format on

// The small picture buttons of the template: minimise, close, menu.
struct PictureButtonArt {
  int id;
  const char* normal;
  const char* pressed;
};
inline constexpr PictureButtonArt kBitmapButtons[] = {
    {1024, "A", "ADOWN"}, {1023, "B", "BDOWN"}, {1061, "sorvelPopupMenu", "sorvelPopupMenu"}};

// Keeps track of handlers that run playback control, so a close asked for
// inside one of them (through a nested event pump) waits until it returns.
class HandlerScope {
 public:
  explicit HandlerScope(int& depth) : depth_(depth) { ++depth_; }
  ~HandlerScope() { --depth_; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  int& depth_;
};

}  // namespace sorvel::ui
