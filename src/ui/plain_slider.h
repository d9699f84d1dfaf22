// A slider drawn by the program: a groove and a thumb at exactly the size the
// template gives it (the theme's slider needs more height than the window has).
// Dragging or clicking moves the thumb and sends wxEVT_SLIDER to the parent.
#pragma once

#include <wx/window.h>

namespace sorvel::ui {

class CPlainSlider : public wxWindow {
 public:
  CPlainSlider(wxWindow* parent, int id, const wxRect& rect, int value, int maximum);
  int GetValue() const { return value_; }
  void SetValue(int value);
  void SetThumbColour(const wxColour& colour);
  bool AcceptsFocus() const override { return false; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void MoveTo(int x);

  int value_;
  int maximum_;
  wxColour thumb_{150, 150, 150};
};

}  // namespace sorvel::ui
