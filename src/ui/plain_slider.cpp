/*
 * Paints a groove and thumb, and maps the pointer's x to a value between 0 and maximum_. OnMouse
 * captures the mouse on a press and passes positions to MoveTo, which stores the value, repaints
 * and queues a slider event. SetValue stores and repaints without an event, so code that sets the
 * slider does not hear its own change.
 */
#include "plain_slider.h"

#include <wx/dcbuffer.h>

#include <algorithm>

#include "bitmap_dialog.h"

namespace sorvel::ui {

namespace {
constexpr int kThumbWidth = 7;
}

CPlainSlider::CPlainSlider(wxWindow* parent, int id, const wxRect& rect, int value, int maximum)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE),
      value_(std::clamp(value, 0, maximum)),
      maximum_(std::max(1, maximum)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPlainSlider::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CPlainSlider::OnMouse, this);
  Bind(wxEVT_MOTION, &CPlainSlider::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &CPlainSlider::OnMouse, this);
}

void CPlainSlider::SetValue(int value) {
  value_ = std::clamp(value, 0, maximum_);
  Refresh();
}

void CPlainSlider::SetThumbColour(const wxColour& colour) {
  thumb_ = colour;
  Refresh(false);
}

void CPlainSlider::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  // The groove lies on the window's own background.
  if (auto* owner = dynamic_cast<CBitmapDialog*>(GetParent())) {
    owner->DrawBackground(dc, GetPosition(), size);
  } else {
    dc.SetBackground(wxBrush(wxColour(44, 52, 60)));
    dc.Clear();
  }
  const int groove = size.y / 2;
  dc.SetPen(wxPen(wxColour(16, 20, 24)));
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.DrawRectangle(kThumbWidth / 2, groove - 2, size.x - kThumbWidth + 1, 4);
  const int span = size.x - kThumbWidth;
  // maximum_ is at least 1, so the division is defined. At width 107 the span is 100, and value 50
  // of 200 puts the thumb at x = 25.
  const int x = span * value_ / maximum_;
  dc.SetPen(wxPen(wxColour(16, 20, 24)));
  dc.SetBrush(wxBrush(IsEnabled() ? thumb_ : wxColour(92, 104, 116)));
  dc.DrawRectangle(x, 2, kThumbWidth, size.y - 4);
}

void CPlainSlider::OnMouse(wxMouseEvent& event) {
  if (event.LeftDown()) {
    if (!HasCapture()) CaptureMouse();
    MoveTo(event.GetX());
  } else if (event.Dragging() && HasCapture()) {
    MoveTo(event.GetX());
  } else if (event.LeftUp() && HasCapture()) {
    ReleaseMouse();
  }
}

void CPlainSlider::MoveTo(int x) {
  const int span = std::max(1, GetClientSize().x - kThumbWidth);
  // Taking off half the thumb centres it on the pointer. At width 107 with maximum 200, x = 53
  // gives 50 * 200 / 100 = 100; a drag beyond either end is clamped.
  const int value = std::clamp((x - kThumbWidth / 2) * maximum_ / span, 0, maximum_);
  // Pointer moves that leave the value as it was send no event.
  if (value == value_) return;
  value_ = value;
  Refresh();
  wxCommandEvent changed(wxEVT_SLIDER, GetId());
  changed.SetInt(value_);
  changed.SetEventObject(this);
  GetParent()->GetEventHandler()->AddPendingEvent(changed);
}

}  // namespace sorvel::ui
