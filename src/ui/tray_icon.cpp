#include "tray_icon.h"

#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/time.h>

#include <cstring>
#include <utility>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace sorvel {

namespace {

#ifdef __WXGTK__
// GTK and Pango are in the process already (wx runs on them); their few functions
// needed here are looked up by name, so the build needs no GTK headers.
template <typename Function>
Function* GtkFunction(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_DEFAULT, name));
}
#endif

// Shows the menu's first item in bold, the way a default menu item looks. wx has no
// default item and no menu fonts on GTK, so the weight goes onto the item's label.
void MakeFirstItemBold(wxMenu* menu) {
  if (!menu || menu->GetMenuItemCount() == 0) return;
  wxMenuItem* first = menu->FindItemByPosition(0);
#ifdef __WXGTK__
  using GetType = unsigned long();
  using IsA = int(void*, unsigned long);
  using BinChild = void*(void*);
  using ListNew = void*();
  using WeightNew = void*(int);
  using ListInsert = void(void*, void*);
  using SetAttributes = void(void*, void*);
  using ListUnref = void(void*);
  auto* labelType = GtkFunction<GetType>("gtk_label_get_type");
  auto* binType = GtkFunction<GetType>("gtk_bin_get_type");
  auto* isA = GtkFunction<IsA>("g_type_check_instance_is_a");
  auto* binChild = GtkFunction<BinChild>("gtk_bin_get_child");
  auto* listNew = GtkFunction<ListNew>("pango_attr_list_new");
  auto* weightNew = GtkFunction<WeightNew>("pango_attr_weight_new");
  auto* listInsert = GtkFunction<ListInsert>("pango_attr_list_insert");
  auto* setAttributes = GtkFunction<SetAttributes>("gtk_label_set_attributes");
  auto* listUnref = GtkFunction<ListUnref>("pango_attr_list_unref");
  if (!labelType || !binType || !isA || !binChild || !listNew || !weightNew || !listInsert || !setAttributes ||
      !listUnref) {
    return;
  }
  void* item = first->GetMenuItem();
  if (!item || !isA(item, binType())) return;
  void* label = binChild(item);
  if (!label || !isA(label, labelType())) return;
  constexpr int kPangoWeightBold = 700;
  void* attributes = listNew();
  listInsert(attributes, weightNew(kPangoWeightBold));
  setAttributes(label, attributes);
  listUnref(attributes);
#elif wxUSE_OWNER_DRAWN
  wxFont font = first->GetFont();
  font.SetWeight(wxFONTWEIGHT_BOLD);
  first->SetFont(font);
#else
  (void)first;
#endif
}

// Whether two icons show the same picture (then cycling them redraws nothing).
bool SamePicture(const wxIcon& a, const wxIcon& b) {
  if (!a.IsOk() || !b.IsOk()) return a.IsOk() == b.IsOk();
  const wxImage ia = wxBitmap(a).ConvertToImage(), ib = wxBitmap(b).ConvertToImage();
  if (ia.GetSize() != ib.GetSize() || ia.HasAlpha() != ib.HasAlpha()) return false;
  const size_t pixels = static_cast<size_t>(ia.GetWidth()) * ia.GetHeight();
  if (std::memcmp(ia.GetData(), ib.GetData(), pixels * 3) != 0) return false;
  return !ia.HasAlpha() || std::memcmp(ia.GetAlpha(), ib.GetAlpha(), pixels) == 0;
}

int DoubleClickMs() {
  const int ms = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
  return ms > 0 ? ms : 500;
}

}  // namespace

CTrayNotifyIcon::CTrayNotifyIcon() : frameTimer_(this) {
  Bind(wxEVT_TASKBAR_LEFT_DOWN, &CTrayNotifyIcon::OnLeftDown, this);
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, &CTrayNotifyIcon::OnLeftDoubleClick, this);
  Bind(wxEVT_MENU, &CTrayNotifyIcon::OnMenuCommand, this);
  Bind(wxEVT_TIMER, &CTrayNotifyIcon::OnFrameTimer, this, frameTimer_.GetId());
}

CTrayNotifyIcon::~CTrayNotifyIcon() {
  frameTimer_.Stop();
  if (shown_) RemoveIcon();
}

bool CTrayNotifyIcon::Create(wxTopLevelWindow* owner, const wxIcon& frame1, const wxIcon& frame2, const wxString& tip,
                             std::function<wxMenu*()> makeMenu, std::function<void()> onPlayFile) {
  owner_ = owner;
  frames_[0] = frame1;
  frames_[1] = frame2;
  frame_ = 0;
  tip_ = tip;
  makeMenu_ = std::move(makeMenu);
  onPlayFile_ = std::move(onPlayFile);
  shown_ = SetIcon(frames_[0], tip_);
  if (!shown_) return false;
  // Two frames of one picture need no cycling: nothing would change on screen.
  if (!SamePicture(frames_[0], frames_[1])) frameTimer_.Start(kFrameDelayMs);
  return IsAvailable();
}

void CTrayNotifyIcon::Remove() {
  Hide();
  owner_ = nullptr;
  makeMenu_ = nullptr;
  onPlayFile_ = nullptr;
}

void CTrayNotifyIcon::Hide() {
  frameTimer_.Stop();
  if (!shown_) return;
  RemoveIcon();
  shown_ = false;
}

wxMenu* CTrayNotifyIcon::CreatePopupMenu() {
  if (!makeMenu_) return nullptr;
  if (owner_ && owner_->IsShown()) owner_->Raise();
  wxMenu* menu = makeMenu_();
  MakeFirstItemBold(menu);
  return menu;
}

void CTrayNotifyIcon::OnLeftDown(wxTaskBarIconEvent&) {
  // GTK reports each press of a double click as a click of its own: the second one
  // within the double-click time makes it a double click.
  const wxLongLong now = wxGetLocalTimeMillis();
  const bool second = lastLeftDown_ != 0 && now - lastLeftDown_ < DoubleClickMs();
  lastLeftDown_ = second ? 0 : now;
  if (owner_) {
    if (owner_->IsIconized()) owner_->Iconize(false);
    owner_->Show();
    owner_->Raise();
  }
  if (second) PlayFileOnce();
}

void CTrayNotifyIcon::OnLeftDoubleClick(wxTaskBarIconEvent&) { PlayFileOnce(); }

void CTrayNotifyIcon::PlayFileOnce() {
  // A double click may be reported both ways (two clicks, and a double click): act once.
  const wxLongLong now = wxGetLocalTimeMillis();
  if (lastPlayFile_ != 0 && now - lastPlayFile_ < DoubleClickMs()) return;
  lastPlayFile_ = now;
  if (onPlayFile_) onPlayFile_();
}

void CTrayNotifyIcon::OnMenuCommand(wxCommandEvent& event) {
  // The menu's commands belong to the player window.
  if (owner_) owner_->GetEventHandler()->ProcessEvent(event);
}

void CTrayNotifyIcon::OnFrameTimer(wxTimerEvent&) {
  if (!shown_) return;
  frame_ ^= 1;
  SetIcon(frames_[frame_], tip_);
}

}  // namespace sorvel
