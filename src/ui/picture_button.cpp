/*
 * Draws button faces in code and runs a small push button that shows one of two bitmaps.
 * DrawButtonFace paints a face for one state and leaves the symbol to DrawIcon, while
 * CPictureButton displays whatever pair of pictures it was given. The mouse handlers share held_
 * and inside_: a press sets both, motion updates inside_, and a release or lost capture clears
 * them, with a repaint following each change. A release over the button queues a wxEVT_BUTTON to
 * the parent.
 */
#include "picture_button.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

#include <algorithm>

namespace sorvel::ui {

namespace {

// The transport buttons' colours: steel face, light and dark rim, cyan content.
const wxColour kFaceTop(74, 94, 136), kFaceBottom(30, 39, 64), kRimLight(147, 170, 214), kRimDark(5, 7, 12);
const wxColour kContent(127, 230, 248), kContentPressed(200, 248, 255);

void DrawIcon(wxDC& dc, FaceIcon icon, const wxRect& box, const wxColour& colour) {
  const int cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  // Half the shorter side less a margin of 2, but at least 2 so that tiny boxes still get a shape:
  // an 18 x 14 box gives 14 / 2 - 2 = 5.
  const int r = std::max(2, std::min(box.width, box.height) / 2 - 2);
  dc.SetPen(wxPen(colour, 1));
  dc.SetBrush(wxBrush(colour));
  switch (icon) {
    case FaceIcon::kBack: {
      const wxPoint arrow[] = {{cx - r, cy}, {cx + r - 1, cy - r}, {cx + r - 1, cy + r}};
      dc.DrawPolygon(3, arrow);
      break;
    }
    case FaceIcon::kForward: {
      const wxPoint arrow[] = {{cx + r, cy}, {cx - r + 1, cy - r}, {cx - r + 1, cy + r}};
      dc.DrawPolygon(3, arrow);
      break;
    }
    case FaceIcon::kStop: dc.DrawRectangle(cx - r + 1, cy - r + 1, 2 * r - 1, 2 * r - 1); break;
    case FaceIcon::kRefresh: {
      // Three quarters of a ring, open at the upper right, its arrowhead at the open end.
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawEllipticArc(cx - r, cy - r, 2 * r + 1, 2 * r + 1, 90, 360);
      dc.DrawEllipticArc(cx - r + 1, cy - r + 1, 2 * r - 1, 2 * r - 1, 90, 360);
      dc.SetBrush(wxBrush(colour));
      const wxPoint head[] = {{cx + r - 3, cy - 1}, {cx + r + 2, cy - 1}, {cx + r, cy + 2}};
      dc.DrawPolygon(3, head);
      break;
    }
    case FaceIcon::kClose:
      // DrawLine leaves out its end point, so both strokes stop one pixel short and the cross
      // stays symmetric.
      dc.DrawLine(box.x + 1, box.y + 1, box.GetRight(), box.GetBottom());
      dc.DrawLine(box.GetRight() - 1, box.y + 1, box.x, box.GetBottom());
      break;
    case FaceIcon::kCaption: break;
  }
}

}  // namespace

wxBitmap DrawButtonFace(const wxSize& size, FaceIcon icon, const wxString& caption, bool pressed) {
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  const wxRect face(0, 0, size.GetWidth(), size.GetHeight());
  // Pressed swaps the gradient's ends, with the lighter one darkened to 80 percent, so the face
  // looks sunk in.
  dc.GradientFillLinear(face, pressed ? kFaceBottom : kFaceTop, pressed ? kFaceTop.ChangeLightness(80) : kFaceBottom,
                        wxSOUTH);
  // The rim: light above and on the left, dark below and on the right; the other way pressed.
  const int right = size.GetWidth() - 1, bottom = size.GetHeight() - 1;
  dc.SetPen(wxPen(pressed ? kRimDark : kRimLight));
  dc.DrawLine(0, 0, right, 0);
  dc.DrawLine(0, 0, 0, bottom);
  dc.SetPen(wxPen(pressed ? kRimLight : kRimDark));
  // The end point is not drawn, hence right + 1 to fill the corner pixel.
  dc.DrawLine(0, bottom, right + 1, bottom);
  dc.DrawLine(right, 0, right, bottom);
  const wxColour content = pressed ? kContentPressed : kContent;
  wxRect inner(1, 1, size.GetWidth() - 2, size.GetHeight() - 2);
  if (pressed) inner.Offset(1, 1);
  if (icon == FaceIcon::kCaption) {
    dc.SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS).Bold());
    dc.SetTextForeground(content);
    const wxSize extent = dc.GetTextExtent(caption);
    // A caption wider than the face gets a negative offset and is cut off equally at both sides.
    dc.DrawText(caption, inner.x + (inner.width - extent.GetWidth()) / 2,
                inner.y + (inner.height - extent.GetHeight()) / 2);
  } else {
    DrawIcon(dc, icon, inner, content);
  }
  // The bitmap must be released from the DC before it is used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

CPictureButton::CPictureButton(wxWindow* parent, int id, const wxRect& rect, const wxBitmap& normal,
                               const wxBitmap& pressed)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      normal_(normal),
      pressed_(pressed) {
  // wxAutoBufferedPaintDC requires this style; the paint handler then has to cover the whole area
  // itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPictureButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CPictureButton::OnLeftDown, this);
  // The second press of a quick pair arrives as a double click; without this binding its release
  // would find held_ false and the click would be lost.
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
  // With the capture, motion and the release still arrive when the pointer has left the button.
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
    // Queued rather than handled at once, so the parent's handler runs after this method has
    // returned.
    GetParent()->GetEventHandler()->AddPendingEvent(command);
  }
}

void CPictureButton::OnMotion(wxMouseEvent& event) {
  if (!held_) return;
  const bool now = GetClientRect().Contains(event.GetPosition());
  // Repaints only when the pointer crosses the edge, not on each motion.
  if (now != inside_) {
    inside_ = now;
    Refresh();
  }
}

// wxWidgets expects a window that captures the mouse to handle this. The press is dropped without
// a click, and a later release is ignored because held_ is false.
void CPictureButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  held_ = inside_ = false;
  Refresh();
}

}  // namespace sorvel::ui
