// The web browser window (template 310) on wxWebView: a caption band with the
// title pictures and a close button, Back, Forward, Stop and Refresh, the
// site's name, the address field, a busy animation while a page loads and the
// page itself. Its place and size are kept in the settings by the close button.
// Built as a module of its own, loaded by the player when the command is given.
#include <wx/animate.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <string>

#include "gif_clips.h"
#include "picture_button.h"
#include "web_browser.h"

namespace sorvel::ui {

namespace {

const wxColour kTextColour(88, 250, 0);
constexpr char kSitePrefix[] = "Sorvel Web - ";

enum : int {
  kBack = 1029,
  kForward = 1053,
  kStop = 1094,
  kRefresh = 1095,
  kPage = 1093,
  kAddress = 1048,
  kClose = 1043,
  kLeftEdge = 1087,
  kTitle = 1089,
  kRightEdge = 1090,
  kCaption = 1062,
  kSiteName = 1049,
  kBusy = 1096,
};

// The caption band, title and edge pictures: one strip in the active or the inactive look.
class CaptionBand : public wxWindow {
 public:
  // The paint handler takes its colours from active_ at each paint and centres the text: one 60
  // wide in a band 260 wide starts at x 100. wxAutoBufferedPaintDC needs the paint background
  // style to be set beforehand.
  CaptionBand(wxWindow* parent, int id, const wxString& text) : wxWindow(parent, id), text_(text) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      const wxSize size = GetClientSize();
      // The player's title strip: steel with a cyan name while active, grey when not.
      dc.GradientFillLinear(wxRect(size), active_ ? wxColour(75, 95, 140) : wxColour(46, 53, 70),
                            active_ ? wxColour(30, 39, 64) : wxColour(23, 27, 37), wxSOUTH);
      dc.SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS).Bold());
      dc.SetTextForeground(active_ ? wxColour(191, 244, 252) : wxColour(138, 150, 174));
      const wxSize extent = dc.GetTextExtent(text_);
      dc.DrawText(text_, (size.GetWidth() - extent.GetWidth()) / 2, (size.GetHeight() - extent.GetHeight()) / 2);
    });
  }
  // An unchanged state redraws nothing. Update paints the new look at once instead of leaving it
  // to the next round of paint events.
  void SetActive(bool active) {
    if (active == active_) return;
    active_ = active;
    Refresh();
    Update();
  }

 private:
  wxString text_;
  bool active_ = true;
};

// A borderless frame that owns its controls as wx children, so the pointers below are not deleted
// here. Events from the web view drive the site name, the address and the busy animation, while
// OnSize lays out the controls that follow the window's size.
class CWebBrowserDlg : public wxFrame {
 public:
  CWebBrowserDlg(wxWindow* owner, WebBrowserHost& host, const wxString& startPage);
  // The window that exists now, shown or hidden, or null. The constructor sets it and the destroy
  // handler clears it.
  static CWebBrowserDlg* current;

 private:
  void CreateControls(const wxString& startPage);
  void PlaceFromSettings();
  void OnSize(wxSizeEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnActivate(wxActivateEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void ForwardMouse(wxWindow* child);
  void CloseButton();
  void BusyStart();
  void BusyStop();

  // Held by reference, so the host has to outlive the window: CloseButton still writes the
  // settings through it.
  WebBrowserHost& host_;
  wxWebView* page_ = nullptr;
  wxTextCtrl* address_ = nullptr;
  wxStaticText* siteName_ = nullptr;
  wxAnimationCtrl* busy_ = nullptr;
  CaptionBand* caption_ = nullptr;
  CPictureButton* close_ = nullptr;
  int width_ = 0, height_ = 0;  // the last client size
  bool dragging_ = false;
  wxPoint grab_;
};

CWebBrowserDlg* CWebBrowserDlg::current = nullptr;

CWebBrowserDlg::CWebBrowserDlg(wxWindow* owner, WebBrowserHost& host, const wxString& startPage)
    : wxFrame(owner, 310, "Sorvel Web Browser", wxDefaultPosition, wxSize(312, 224),
              wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR | wxCLIP_CHILDREN),
      host_(host) {
  current = this;
  SetBackgroundColour(*wxBLACK);
  SetForegroundColour(kTextColour);
  // Has to come before the binds on page_ and before PlaceFromSettings, because OnSize and the web
  // view handlers use the controls unchecked.
  CreateControls(startPage);
  Bind(wxEVT_SIZE, &CWebBrowserDlg::OnSize, this);
  Bind(wxEVT_BUTTON, &CWebBrowserDlg::OnButton, this);
  Bind(wxEVT_CHAR_HOOK, &CWebBrowserDlg::OnCharHook, this);
  Bind(wxEVT_ACTIVATE, &CWebBrowserDlg::OnActivate, this);
  Bind(wxEVT_LEFT_DOWN, &CWebBrowserDlg::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CWebBrowserDlg::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CWebBrowserDlg::OnLeftUp, this);
  Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    // Destroy events also climb up from child windows, hence the first test. The second matters
    // when a new window has replaced this one: a frame's deletion is deferred after Destroy, so
    // current may already point to the newer window and must then be left alone.
    if (event.GetEventObject() == this && current == this) current = nullptr;
    event.Skip();
  });

  page_->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, [this](wxWebViewEvent&) {
    siteName_->SetLabel(kSitePrefix + page_->GetCurrentTitle());
    address_->ChangeValue(page_->GetCurrentURL());
    SetTitle(kSitePrefix + page_->GetCurrentTitle());
  });
  page_->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent&) {
    siteName_->SetLabel(kSitePrefix + page_->GetCurrentTitle());
    SetTitle(kSitePrefix + page_->GetCurrentTitle());
    BusyStop();
  });
  // Navigation starts the animation and either the loaded or the error event stops it, so a page
  // that fails does not leave it running.
  page_->Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) {
    BusyStart();
    event.Skip();
  });
  page_->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent&) { BusyStop(); });

  PlaceFromSettings();
}

void CWebBrowserDlg::CreateControls(const wxString& startPage) {
  auto button = [this](int id, FaceIcon icon, const wxRect& rect, const char* tip) {
    auto* b = new CPictureButton(this, id, rect, DrawButtonFace(rect.GetSize(), icon, {}, false),
                                 DrawButtonFace(rect.GetSize(), icon, {}, true));
    b->SetToolTip(tip);
    return b;
  };
  // The navigation buttons and the label keep their places (template 310, in pixels).
  button(kBack, FaceIcon::kBack, wxRect(6, 18, 15, 16), "Click to go back a page");
  button(kForward, FaceIcon::kForward, wxRect(21, 18, 15, 16), "Click to go forward a page");
  button(kStop, FaceIcon::kStop, wxRect(39, 18, 15, 16), "Click to stop the page");
  button(kRefresh, FaceIcon::kRefresh, wxRect(57, 18, 12, 16), "Click to refresh a page");
  auto* label = new wxStaticText(this, wxID_ANY, "Location:", wxPoint(15, 39), wxSize(45, 13));
  label->SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS));
  label->SetForegroundColour(kTextColour);
  label->SetBackgroundColour(*wxBLACK);
  ForwardMouse(label);

  caption_ = new CaptionBand(this, kCaption, "SORVEL WEB");
  ForwardMouse(caption_);
  // The position is provisional: OnSize moves the button to the right end of the window, and it
  // places the controls created below as well.
  close_ = button(kClose, FaceIcon::kClose, wxRect(0, 0, 9, 9), "Close");

  siteName_ = new wxStaticText(this, kSiteName, "Sorvel Web Browser.  Loading...", wxDefaultPosition, wxDefaultSize,
                               wxBORDER_SUNKEN | wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  siteName_->SetForegroundColour(kTextColour);
  siteName_->SetBackgroundColour(*wxBLACK);
  siteName_->SetToolTip("Name of the site");
  address_ = new wxTextCtrl(this, kAddress, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  address_->SetToolTip("Enter URL here");
  address_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { page_->LoadURL(address_->GetValue()); });

  busy_ = new wxAnimationCtrl(this, kBusy, MakeBusyClip(wxSize(32, 36)), wxDefaultPosition, wxSize(40, 40),
                              wxAC_NO_AUTORESIZE | wxBORDER_NONE);
  busy_->SetBackgroundColour(*wxBLACK);
  // Uses the default engine, the one SorvelOpenWebBrowser checks for before it builds the window.
  // Without an engine New returns null, and page_ is used unchecked from here on.
  page_ = wxWebView::New(this, kPage, startPage);
}

// Presses on the caption band and the label move the window, as the window's own background does.
void CWebBrowserDlg::ForwardMouse(wxWindow* child) {
  child->Bind(wxEVT_LEFT_DOWN, &CWebBrowserDlg::OnLeftDown, this);
  child->Bind(wxEVT_MOTION, &CWebBrowserDlg::OnMotion, this);
  child->Bind(wxEVT_LEFT_UP, &CWebBrowserDlg::OnLeftUp, this);
}

void CWebBrowserDlg::PlaceFromSettings() {
  const int vert = host_.ReadSetting("WebBrowserVert");
  const int horz = host_.ReadSetting("WebBrowserHorz");
  height_ = host_.ReadSetting("WebBrowserHeight");
  width_ = host_.ReadSetting("WebBrowserWidth");
  if (width_ == 0) SetSize(300, 400);  // the size handler sets width and height
  if (width_ < 10) width_ = 300;
  if (height_ < 10) height_ = 300;
  // A saved top of 5 or more restores place and size together. When both coordinates are below 5,
  // the window is centred on its owner.
  if (vert >= 5) {
    SetSize(horz, vert, width_, height_);
  } else if (horz < 5) {
    CentreOnParent();
  }
  // Lays the controls out now, whether or not a size event has arrived. The size in the event does
  // not matter, since OnSize asks for the client size itself.
  wxSizeEvent resized(GetSize());
  OnSize(resized);
}

void CWebBrowserDlg::OnSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize client = GetClientSize();
  const int cx = client.GetWidth(), cy = client.GetHeight();
  // In a client area of 300 x 300 the animation sits at x 255, the address field is 175 wide and
  // the page gets 294 x 237 from (3, 60). The caption then ends at x 268 and the close button
  // starts at 289.
  busy_->SetSize(cx - 45, 17, 40, 40);
  address_->SetSize(75, 38, cx - 125, 20);
  siteName_->SetSize(75, 17, cx - 125, 17);
  page_->SetSize(3, 60, cx - 6, cy - 63);
  caption_->SetSize(8, 2, cx - 40, 10);
  close_->SetSize(cx - 11, 2, 9, 9);
  // Too narrow or too low: back to a usable size.
  if (cx <= 120 || cy <= 50) {
    // Deferred until this event is done, so the handler does not re-enter itself. A size of 300 x
    // 100 passes both limits, so the correction does not repeat.
    CallAfter([this] { SetSize(300, 100); });
  }
  // The frame has no border, so its client size can serve as the window size that
  // PlaceFromSettings hands to SetSize.
  width_ = cx;
  height_ = cy;
}

void CWebBrowserDlg::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kBack:
      if (page_->CanGoBack()) page_->GoBack();
      break;
    case kForward:
      if (page_->CanGoForward()) page_->GoForward();
      break;
    case kStop: page_->Stop(); break;
    case kRefresh: page_->Reload(); break;
    case kClose: CloseButton(); break;
    default: event.Skip();
  }
}

// Hides the window but keeps it and its page alive; it stays in current until the next opening
// replaces it. The size saved is the one from the last OnSize, the position the one GetRect gives
// before hiding.
void CWebBrowserDlg::CloseButton() {
  const wxRect rect = GetRect();
  Hide();
  host_.WriteSetting("WebBrowserHeight", height_);
  host_.WriteSetting("WebBrowserWidth", width_);
  host_.WriteSetting("WebBrowserVert", rect.GetTop());
  host_.WriteSetting("WebBrowserHorz", rect.GetLeft());
}

void CWebBrowserDlg::OnCharHook(wxKeyEvent& event) {
  // Escape ends the window without keeping its place.
  if (event.GetKeyCode() == WXK_ESCAPE) {
    Destroy();
    return;
  }
  event.Skip();
}

void CWebBrowserDlg::OnActivate(wxActivateEvent& event) {
  event.Skip();
  caption_->SetActive(event.GetActive());
}

// With the pointer at (620, 210) and the window at (600, 200), grab_ is (20, 10), and OnMotion
// keeps that distance. The frame takes the capture even for a press on the caption, so a quick
// move off that narrow band does not lose the drag.
void CWebBrowserDlg::OnLeftDown(wxMouseEvent&) {
  dragging_ = true;
  grab_ = wxGetMousePosition() - GetPosition();
  if (!HasCapture()) CaptureMouse();
}

void CWebBrowserDlg::OnMotion(wxMouseEvent& event) {
  if (dragging_ && event.LeftIsDown()) Move(wxGetMousePosition() - grab_);
}

void CWebBrowserDlg::OnLeftUp(wxMouseEvent&) {
  dragging_ = false;
  if (HasCapture()) ReleaseMouse();
}

void CWebBrowserDlg::BusyStart() {
  // One page can bring several navigation events; a clip already running is not started over.
  if (!busy_->IsPlaying()) busy_->Play();
}

void CWebBrowserDlg::BusyStop() {
  busy_->Stop();  // shows the first frame again
}

}  // namespace
}  // namespace sorvel::ui

// C linkage gives the function a plain name to look up in the loaded module, and the attribute
// exports it even if the build hides symbols by default. host must not be null, while error may
// be. Without a browser engine it returns false and leaves an existing window as it was.
extern "C" __attribute__((visibility("default"))) bool SorvelOpenWebBrowser(wxWindow* owner,
                                                                            sorvel::ui::WebBrowserHost* host,
                                                                            const char* startPage, std::string* error) {
  using sorvel::ui::CWebBrowserDlg;
  if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
    if (error) *error = "wxWebView has no browser engine on this system";
    return false;
  }
  // At most one window: one hidden by its close button goes first.
  if (CWebBrowserDlg::current) CWebBrowserDlg::current->Destroy();
  // The old frame may still await its deletion here; the constructor points current at the new
  // one. wx deletes the new frame after its Destroy, so nothing here keeps or frees it.
  auto* window = new CWebBrowserDlg(owner, *host, wxString::FromUTF8(startPage));
  window->Show();
  window->Raise();
  return true;
}
