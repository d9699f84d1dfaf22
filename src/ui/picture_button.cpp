/*
 * Shows one of two pictures and turns a press and release into a button event. The handlers share
 * held_ and inside_: OnLeftDown sets both, OnMotion updates inside_ during a hold, and OnLeftUp or
 * OnCaptureLost clears them. OnPaint picks the pressed picture only while both are set.
 */
#include "picture_button.h"

#include <wx/dcbuffer.h>

namespace sorvel::ui {

CPictureButton::CPictureButton(wxWindow* parent, int id, const wxRect& rect, const wxBitmap& normal,
                               const wxBitmap& pressed)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      normal_(normal),
      pressed_(pressed) {
  // wxAutoBufferedPaintDC in OnPaint requires this background style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPictureButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CPictureButton::OnLeftDown, this);
  // The second press of a double click arrives as this event, so without it fast clicking would
  // lose presses.
  Bind(wxEVT_LEFT_DCLICK, &CPictureButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CPictureButton::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CPictureButton::OnMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPictureButton::OnCaptureLost, this);
}

void CPictureButton::SetPictures(const wxBitmap& normal, const wxBitmap& pressed) {
  normal_ = normal;
  pressed_ = pressed;
  Refresh();
}

void CPictureButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Draw(dc, Pressed());
}

void CPictureButton::Draw(wxDC& dc, bool pressed) {
  const wxBitmap& picture = pressed ? pressed_ : normal_;
  if (picture.IsOk()) {
    dc.DrawBitmap(picture, 0, 0);
  } else {
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
  }
}

void CPictureButton::OnLeftDown(wxMouseEvent&) {
  held_ = inside_ = true;
  if (!HasCapture()) CaptureMouse();
  Refresh();
}

void CPictureButton::OnLeftUp(wxMouseEvent& event) {
  if (!held_) return;
  const bool click = GetClientRect().Contains(event.GetPosition());
  held_ = inside_ = false;
  if (HasCapture()) ReleaseMouse();
  Refresh();
  if (click) {
    wxCommandEvent command(wxEVT_BUTTON, GetId());
    command.SetEventObject(this);
    // Queued, so the parent's handler runs after this mouse event is finished.
    GetParent()->GetEventHandler()->AddPendingEvent(command);
  }
}

void CPictureButton::OnMotion(wxMouseEvent& event) {
  if (!held_) return;
  const bool now = GetClientRect().Contains(event.GetPosition());
  if (now != inside_) {
    inside_ = now;
    Refresh();
  }
}

// wx expects a window that captures the mouse to handle losing it. The hold ends here without a
// click.
void CPictureButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  held_ = inside_ = false;
  Refresh();
}

}  // namespace sorvel::ui
