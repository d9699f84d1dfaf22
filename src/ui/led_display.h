// CLedDisplay: a text control that paints its text as a row of 14-segment display cells,
// stretched over the whole control, in the colours of an LED scheme. The cell arithmetic and the
// glyph pictures come from the model (skin/led_glyphs.h); this control only draws them.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "skin/led_glyphs.h"

namespace sorvel::ui {

class CLedDisplay : public wxWindow {
 public:
  CLedDisplay(wxWindow* parent, int id, const wxRect& rect);

  const std::string& Text() const { return model_.Text(); }
  const LedColors& Colors() const { return model_.Colors(); }
  void SetText(std::string_view text);
  // Never repaints by itself: the caller redraws the control afterwards.
  void SetSegmentColors(RgbColor unlit, RgbColor lit);
  void SetBackgroundColor(RgbColor background);
  // The scheme's colours on black, redrawn at once.
  void ApplyScheme(const LedColorScheme& scheme);
  bool AcceptsFocus() const override { return false; }

 private:
  void OnPaint(wxPaintEvent& event);
  // Shows a new text or colours: drawn straight onto the control when it is on screen (the
  // clock changes once a second, and a repaint through the window system would redraw the
  // player window's face beneath it as well), else left to the next paint.
  void Redraw();
  // The whole control for the model's text and colours, at the control's size.
  const wxBitmap& Face();

  LedDisplayModel model_;
  LedTemplates templates_;
  // Each glyph stretched to the size of its cell, in the current colours; a face is copied
  // together from them. Both are dropped when the colours change.
  std::map<std::tuple<int, int, int>, wxBitmap> cellPictures_;
  wxBitmap face_;
  std::string faceText_;
};

// The data exchange of a display: moving data into the controls (`saveAndValidate` false)
// formats the arguments into at most 255 characters and shows them in the CLedDisplay with id
// `id` of `dialog`; saving does nothing.
void DDX_LedText(bool saveAndValidate, wxWindow* dialog, int id, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace sorvel::ui
