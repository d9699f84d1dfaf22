// The About box (template 100): the program's icon and version, the credits, a
// logo strip, the fire control, a web-site button and OK, on a caption-less,
// black, draggable dialog. Its timer steps and draws the fire every 33 ms.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include "extras/fire_model.h"

class wxAnimationCtrl;

namespace sorvel {
class SettingsStore;
}

namespace sorvel::ui {

// The fire (control 1079): a CFireModel shown through its 256-colour table.
class CFireCtrl : public wxWindow {
 public:
  CFireCtrl(wxWindow* parent, int id, const wxRect& rect);
  // Builds the colour table and sets the picture up at the client size.
  void Start();
  void Step() { fire_.Step(); }
  // Draws the picture now.
  void Draw();
  CFireModel& Model() { return fire_; }

 private:
  void OnPaint(wxPaintEvent& event);
  wxBitmap Picture() const;

  CFireModel fire_;
  std::array<PaletteEntry, 256> palette_{};
  bool started_ = false;
};

class CAboutDlg : public wxDialog {
 public:
  CAboutDlg(wxWindow* owner, const SettingsStore& settings);

 private:
  void CreateControls();
  void ApplyCursor(const SettingsStore& settings);
  void OnTimer(wxTimerEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void ForwardMouse(wxWindow* child);

  CFireCtrl* fire_ = nullptr;
  wxAnimationCtrl* logo_ = nullptr;
  wxTimer timer_;
  bool dragging_ = false;
  wxPoint grab_;
};

// The maker's web address on the web-site button.
extern const char kMakerWebAddress[];

}  // namespace sorvel::ui
