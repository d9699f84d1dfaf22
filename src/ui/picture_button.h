// A button that is only its picture: exactly the size the template gives it,
// no theme frame around it, a second picture while it is held down. A click
// (press and release over it) sends wxEVT_BUTTON with its id to the parent.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/window.h>

namespace sorvel::ui {

// What a drawn button face carries: its caption, or one of the browser's icons.
enum class FaceIcon { kCaption, kBack, kForward, kStop, kRefresh, kClose };

// The program's drawn button face, in the look of the player's transport buttons: a steel face
// with a bevel and its caption or icon in cyan; pressed, the face sinks and the content moves
// down and right and brightens. The About box and the browser window draw their buttons so.
wxBitmap DrawButtonFace(const wxSize& size, FaceIcon icon, const wxString& caption, bool pressed);

class CPictureButton : public wxWindow {
 public:
  CPictureButton(wxWindow* parent, int id, const wxRect& rect, const wxBitmap& normal, const wxBitmap& pressed);
  void SetPictures(const wxBitmap& normal, const wxBitmap& pressed);
  bool AcceptsFocus() const override { return false; }

 protected:
  // Draws the button's face; `pressed` while it is held down with the pointer over it.
  virtual void Draw(wxDC& dc, bool pressed);
  bool Pressed() const { return held_ && inside_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  wxBitmap normal_;
  wxBitmap pressed_;
  bool held_ = false;    // the mouse button went down on us and is not yet up
  bool inside_ = false;  // the pointer is over us while held
};

}  // namespace sorvel::ui
