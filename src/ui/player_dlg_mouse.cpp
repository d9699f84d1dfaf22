// The player window's mouse: the whole window is a handle to drag it by, a
// click on the time display flips its colours, double clicks open the tag
// editor, the options or the About box, a right click opens the long menu;
// and files dropped on the window.
#include <wx/dnd.h>
#include <wx/msgdlg.h>

#include <memory>

#include <wx/menu.h>

#include "settings/player_settings.h"
#include "settings/settings_store.h"
#include "skin/led_colors.h"
#include "led_display.h"
#include "player_dlg.h"
#include "player_dlg_parts.h"

namespace sorvel::ui {

namespace {

// Files dragged from the file manager.
class PlayerDropTarget : public wxFileDropTarget {
 public:
  explicit PlayerDropTarget(CPlayerDlg& window) : window_(window) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(ToUtf8(name));
    // Out of the drag-and-drop callback first: the drop may show message boxes.
    CPlayerDlg* window = &window_;
    window->CallAfter([window, paths] { window->DropFiles(paths); });
    return true;
  }

 private:
  CPlayerDlg& window_;
};

}  // namespace

void CPlayerDlg::AcceptDroppedFiles() { SetDropTarget(new PlayerDropTarget(*this)); }

// --- Mouse ----------------------------------------------------------------------

void CPlayerDlg::ForwardMouse(wxWindow* child) {
  child->Bind(wxEVT_LEFT_DOWN, &CPlayerDlg::OnLeftDown, this);
  child->Bind(wxEVT_LEFT_UP, &CPlayerDlg::OnLeftUp, this);
  child->Bind(wxEVT_MOTION, &CPlayerDlg::OnMotion, this);
  child->Bind(wxEVT_LEFT_DCLICK, &CPlayerDlg::OnLeftDoubleClick, this);
  child->Bind(wxEVT_RIGHT_DOWN, &CPlayerDlg::OnRightDown, this);
}

wxPoint CPlayerDlg::ClientPointOf(const wxMouseEvent& event) const {
  const auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
  wxPoint point = event.GetPosition();
  if (source && source != this) point += source->GetPosition();
  return point;
}

void CPlayerDlg::OnLeftDown(wxMouseEvent& event) {
  const wxPoint point = ClientPointOf(event);
  if (kTimeToggleArea.Contains(point.x, point.y)) {
    skin_.led = ToggledLedScheme(skin_.led);
    options_.timeBmp = TimeBmpForScheme(skin_.led) == "1" ? 1 : 0;
    options_.Save();
    ApplyTimeColours();
  }
  // The whole window is a handle to move it by.
  dragging_ = true;
  grab_ = wxGetMousePosition() - GetPosition();
  if (!HasCapture()) CaptureMouse();
}

void CPlayerDlg::OnMotion(wxMouseEvent& event) {
  if (!dragging_ || !event.LeftIsDown()) return;
  const wxPoint wanted = wxGetMousePosition() - grab_;
  int left = wanted.x, top = wanted.y;
  ClampDragPosition(left, top);
  Move(left, top);
}

void CPlayerDlg::OnLeftUp(wxMouseEvent&) {
  dragging_ = false;
  if (HasCapture()) ReleaseMouse();
}

void CPlayerDlg::OnCaptureLost(wxMouseCaptureLostEvent&) { dragging_ = false; }

void CPlayerDlg::OnLeftDoubleClick(wxMouseEvent& event) {
  const wxPoint point = ClientPointOf(event);
  switch (DoubleClickAreaAt(point.x, point.y)) {
    case DoubleClickArea::kTitle: FileInfoCommand(); break;
    case DoubleClickArea::kFormatBox: PreferencesCommand(); break;
    case DoubleClickArea::kLowerRight: AboutCommand(); break;
    case DoubleClickArea::kNone: break;
  }
  event.Skip();
}

void CPlayerDlg::OnRightDown(wxMouseEvent& event) {
  std::unique_ptr<wxMenu> menu(MakePopupMenu(true));
  ShowMenu(*menu, ClientPointOf(event));
}

// --- Dropped files --------------------------------------------------------------

void CPlayerDlg::DropFiles(const std::vector<std::string>& paths) {
  HandlerScope scope(handlerDepth_);
  for (const std::string& path : paths) {
    const DropKind kind = ClassifyDroppedFile(path);
    bool ends = true;
    switch (kind) {
      case DropKind::kDirectory:
        wxMessageBox(kDirectoryDropText, kDirectoryDropTitle, wxOK, this);
        ends = false;
        break;
      case DropKind::kSkip: ends = false; break;
      case DropKind::kPlay:
        engine_.LoadAndPlay(path);
        ends = false;
        break;
      case DropKind::kIniSkin: ApplyIniSkin(path); break;
      case DropKind::kBitmapSkin: ApplyBitmapSkin(path); break;
      case DropKind::kArchive: OpenPlaylistOn(path); break;
      case DropKind::kMessage: {
        const DropBox box = DropMessage(path);
        wxMessageBox(FromUtf8(box.text), FromUtf8(box.title), wxOK, this);
        break;
      }
    }
    if (ends) break;
  }
  UpdateActivity();
  Refresh(true);
  Update();
  if (closeRequested_ && handlerDepth_ == 1) CallAfter([this] { Close(); });
}

}  // namespace sorvel::ui
