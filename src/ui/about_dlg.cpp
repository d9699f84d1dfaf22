/*
 * Builds a modal box laid out in dialog units and runs an animated fire inside it. The constructor
 * creates the controls, binds the handlers and only then starts the logo, the fire and the timer,
 * because those need the pointers CreateControls sets. A tick steps the fire model and draws it at
 * once; a paint event redraws the model as it stands. Presses on the texts, the pictures and the
 * bare background share one set of drag handlers through dragging_ and grab_. The box ends through
 * EndModal, so it has to be shown with ShowModal.
 */
#include "about_dlg.h"

#include <wx/animate.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statbmp.h>
#include <wx/utils.h>

#include "settings/settings_store.h"
#include "gif_clips.h"
#include "picture_button.h"
#include "skin_art.h"
#include "player_rules.h"

namespace sorvel::ui {

// The extern declaration in about_dlg.h gives this array external linkage; a const at namespace
// scope is otherwise local to its file.
const char kMakerWebAddress[] = "https://sorvel.example.org/";

namespace {

const wxColour kTextColour(88, 250, 0);
constexpr int kFireId = 1079;
constexpr int kLogoId = 1067;
constexpr int kWebSiteId = 1029;
constexpr int kCreditsId = 1031;
constexpr int kTimerId = 1;

wxRect Du(int x, int y, int width, int height) {
  const PixelRect r = DialogUnitsToPixels(x, y, width, height);
  return wxRect(r.x, r.y, r.width, r.height);
}

// The lines of the box, ours: (x, y, width, height in dialog units, text).
struct Line {
  int x, y, width, height;
  const char* text;
};
constexpr Line kLines[] = {
    {63, 28, 61, 8, "Sorvel version 2.8"},
    {4, 71, 180, 10, "Thanks to all who documented the SNES sound unit."},
    {4, 86, 180, 10, "Sorvel is free software for Linux desktops."},
    {4, 101, 180, 10, "Bugs, ideas and skins are welcome."},
    {4, 116, 180, 10, "Media keys and desktop players drive it too."},
    {4, 131, 180, 10, "Press F1 if you really need help."},
};

}  // namespace

// --- CFireCtrl -------------------------------------------------------------------

CFireCtrl::CFireCtrl(wxWindow* parent, int id, const wxRect& rect)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE) {
  // wxAutoBufferedPaintDC in OnPaint requires this style, which also leaves the background to the
  // paint handler.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxBLACK);
  Bind(wxEVT_PAINT, &CFireCtrl::OnPaint, this);
}

// Reads the client size once, so the control must already have its final size. started_ is set
// last: until then Draw does nothing and OnPaint fills the control with black.
void CFireCtrl::Start() {
  palette_ = FirePalette();
  const wxSize size = GetClientSize();
  fire_.SetUp(size.GetWidth(), size.GetHeight());
  started_ = true;
}

wxBitmap CFireCtrl::Picture() const {
  const int w = fire_.Width(), h = fire_.Height();
  wxImage image(w, h, false);
  unsigned char* rgb = image.GetData();
  // The model's rows run from the bottom up, the screen's from the top down.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // With h at 20, screen row 0 takes model row 19 and screen row 19 takes model row 0. Pixel's
      // result indexes a table of 256 colours and must stay below that.
      const PaletteEntry& colour = palette_[fire_.Pixel(x, h - 1 - y)];
      unsigned char* out = rgb + (static_cast<size_t>(y) * w + x) * 3;
      out[0] = colour.red;
      out[1] = colour.green;
      out[2] = colour.blue;
    }
  }
  return wxBitmap(image);
}

void CFireCtrl::Draw() {
  if (!started_ || fire_.Width() <= 0 || fire_.Height() <= 0) return;
  wxClientDC dc(this);
  dc.DrawBitmap(Picture(), 0, 0);
}

// Does not step the model, so uncovering the window repeats the current frame and the fire's speed
// depends on the timer alone.
void CFireCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  if (!started_ || fire_.Width() <= 0 || fire_.Height() <= 0) {
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    return;
  }
  dc.DrawBitmap(Picture(), 0, 0);
}

// --- CAboutDlg -------------------------------------------------------------------

CAboutDlg::CAboutDlg(wxWindow* owner, const SettingsStore& settings)
    : wxDialog(owner, wxID_ANY, "About Sorvel", wxDefaultPosition, Du(0, 0, 189, 171).GetSize(), wxBORDER_SIMPLE),
      timer_(this, kTimerId) {
  SetBackgroundColour(*wxBLACK);
  SetForegroundColour(kTextColour);
  SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS));
  CreateControls();
  ApplyCursor(settings);

  Bind(wxEVT_TIMER, &CAboutDlg::OnTimer, this, kTimerId);
  Bind(wxEVT_BUTTON, &CAboutDlg::OnButton, this);
  Bind(wxEVT_CHAR_HOOK, &CAboutDlg::OnCharHook, this);
  Bind(wxEVT_LEFT_DOWN, &CAboutDlg::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CAboutDlg::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CAboutDlg::OnMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CAboutDlg::OnCaptureLost, this);

  // The logo runs without end; the fire starts with its decay at 15 and then steps every 33 ms.
  logo_->Play();
  fire_->Model().decay = 15;
  fire_->Start();
  timer_.Start(33);
  CentreOnParent();
}

void CAboutDlg::CreateControls() {
  const wxRect okRect = Du(19, 150, 45, 14);
  new CPictureButton(this, wxID_OK, okRect, DrawButtonFace(okRect.GetSize(), FaceIcon::kCaption, "OK", false),
                     DrawButtonFace(okRect.GetSize(), FaceIcon::kCaption, "OK", true));
  const wxRect webRect = Du(124, 150, 46, 15);
  auto* web = new CPictureButton(this, kWebSiteId, webRect,
                                 DrawButtonFace(webRect.GetSize(), FaceIcon::kCaption, "Web site", false),
                                 DrawButtonFace(webRect.GetSize(), FaceIcon::kCaption, "Web site", true));
  // OnButton reads the address back from this label when it opens the browser, so another label
  // would open another page.
  web->SetLabel(kMakerWebAddress);
  web->SetToolTip(kMakerWebAddress);

  const wxRect iconRect = Du(86, 2, 20, 20);
  auto* icon =
      new wxStaticBitmap(this, wxID_ANY, wxBitmap(MakeProgramIcon(32)), iconRect.GetPosition(), iconRect.GetSize());
  ForwardMouse(icon);

  const wxRect creditsRect = Du(8, 43, 180, 23);
  auto* credits = new wxStaticText(this, kCreditsId,
                                   "Sorvel plays SNES music with its own emulation\nof the SPC700 processor and "
                                   "the S-DSP,\nwritten from public hardware notes.",
                                   creditsRect.GetPosition(), creditsRect.GetSize(), wxALIGN_CENTRE_HORIZONTAL);
  ForwardMouse(credits);
  for (const Line& line : kLines) {
    const wxRect r = Du(line.x, line.y, line.width, line.height);
    // The version line, the one at y 28, is left-aligned; the other five are centred.
    auto* text = new wxStaticText(this, wxID_ANY, line.text, r.GetPosition(), r.GetSize(),
                                  line.y == 28 ? 0 : wxALIGN_CENTRE_HORIZONTAL);
    ForwardMouse(text);
  }
  // Covers the children made so far. The logo and the fire are created after this loop and get
  // their black background separately.
  for (wxWindow* child : GetChildren()) {
    child->SetFont(GetFont());
    child->SetBackgroundColour(*wxBLACK);
    child->SetForegroundColour(kTextColour);
  }

  const wxRect logoRect = Du(142, 3, 44, 14);
  logo_ = new wxAnimationCtrl(this, kLogoId, MakeLogoClip(logoRect.GetSize()), logoRect.GetPosition(),
                              logoRect.GetSize(), wxAC_NO_AUTORESIZE | wxBORDER_NONE);
  logo_->SetBackgroundColour(*wxBLACK);
  ForwardMouse(logo_);
  fire_ = new CFireCtrl(this, kFireId, Du(4, 3, 59, 21));
  ForwardMouse(fire_);
}

void CAboutDlg::ApplyCursor(const SettingsStore& settings) {
  wxCursor cursor = MakePlayerCursor();
  // Compares text, not numbers: "1", which is also the default, passes, while "0" and an empty
  // value keep the program's cursor.
  if (settings.GetProfileString(kSettingsSection, "ShowCur", "1") > "0") {
    const std::string file = settings.GetProfileString(kSettingsSection, "MouseCursor", "");
    if (!file.empty() && wxFileExists(wxString::FromUTF8(file.c_str()))) {
      wxLogNull quiet;  // an unreadable file keeps the program's cursor
      wxCursor chosen(wxString::FromUTF8(file.c_str()), wxBITMAP_TYPE_ANY);
      if (chosen.IsOk()) cursor = chosen;
    }
  }
  SetCursor(cursor);
}

// Mouse events do not travel from a child to its parent in wx, so a child that should act as a
// handle is bound to the dialog's own handlers. The two buttons are not, so pressing them starts
// no drag.
void CAboutDlg::ForwardMouse(wxWindow* child) {
  child->Bind(wxEVT_LEFT_DOWN, &CAboutDlg::OnLeftDown, this);
  child->Bind(wxEVT_LEFT_UP, &CAboutDlg::OnLeftUp, this);
  child->Bind(wxEVT_MOTION, &CAboutDlg::OnMotion, this);
}

void CAboutDlg::OnTimer(wxTimerEvent&) {
  fire_->Step();
  fire_->Draw();
}

void CAboutDlg::OnButton(wxCommandEvent& event) {
  if (event.GetId() == kWebSiteId) {
    if (wxWindow* button = FindWindow(kWebSiteId)) wxLaunchDefaultBrowser(button->GetLabel());
    return;
  }
  if (event.GetId() == wxID_OK) {
    timer_.Stop();
    EndModal(wxID_OK);
    return;
  }
  event.Skip();
}

void CAboutDlg::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_F1) {
    wxMessageBox("What do you need help with!?!?? Go to your doctor, you need REAL help.", "Need help?", wxOK, this);
    return;
  }
  // The hook sees a key before the focused control does, so Return closes the box even while the
  // web-site button has the focus.
  if (event.GetKeyCode() == WXK_ESCAPE || event.GetKeyCode() == WXK_RETURN) {
    timer_.Stop();
    EndModal(wxID_OK);
    return;
  }
  event.Skip();
}

// The whole box is a handle to move it by; moving the mouse over it takes the keyboard focus.
void CAboutDlg::OnLeftDown(wxMouseEvent& event) {
  dragging_ = true;
  // Screen coordinates, since an event's position is relative to whichever child was hit. With the
  // pointer at (500, 400) and the box at (450, 380), grab_ is (50, 20); a pointer at (510, 405)
  // then moves the box to (460, 385).
  grab_ = wxGetMousePosition() - GetPosition();
  // The dialog takes the capture even when a child was pressed, so the motion and the release
  // reach it from outside the box too.
  if (!HasCapture()) CaptureMouse();
  event.Skip();
}

void CAboutDlg::OnMotion(wxMouseEvent& event) {
  if (!HasFocus()) SetFocus();
  if (dragging_ && event.LeftIsDown()) Move(wxGetMousePosition() - grab_);
  event.Skip();
}

void CAboutDlg::OnLeftUp(wxMouseEvent& event) {
  dragging_ = false;
  if (HasCapture()) ReleaseMouse();
  event.Skip();
}

// wx expects a window that captures the mouse to handle this event. The capture is already gone,
// so the drag ends without a ReleaseMouse.
void CAboutDlg::OnCaptureLost(wxMouseCaptureLostEvent&) { dragging_ = false; }

}  // namespace sorvel::ui
