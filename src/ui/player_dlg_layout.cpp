// The player window's layout and drawing: the controls of template 102, the
// time display's colours, the cursor, the painted background and title bar,
// placement on the screen, the view style, the tray icon and the topmost flag.
#include <wx/dcbuffer.h>
#include <wx/stattext.h>

#include <filesystem>
#include <system_error>

#include "settings/player_settings.h"
#include "settings/settings_store.h"
#include "skin/led_colors.h"
#include "led_display.h"
#include "level_meter.h"
#include "mixer_sliders.h"
#include "picture_button.h"
#include "plain_slider.h"
#include "player_dlg.h"
#include "player_dlg_parts.h"
#include "scrolling_title.h"
#include "skin_art.h"
#include "skin_button.h"
#include "tray_icon.h"

namespace sorvel::ui {

namespace {

// Cursor files are small: a 256 x 256 cursor of 32-bit pixels stays below this.
constexpr uintmax_t kMaxCursorBytes = uintmax_t{1} << 20;

}  // namespace

// --- Controls -------------------------------------------------------------------

void CPlayerDlg::CreateControls() {
  auto makeStatic = [this](int id, const char* text) {
    const wxRect r = RectOf(id);
    auto* label =
        new wxStaticText(this, id, text, r.GetPosition(), r.GetSize(), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    label->SetForegroundColour(wxColour(kDefaultTextColor.r, kDefaultTextColor.g, kDefaultTextColor.b));
    label->SetBackgroundColour(*wxBLACK);
    label->SetFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS));
    ForwardMouse(label);
    return label;
  };
  title_ = makeStatic(1022, "No File Loaded.");
  scrollingTitle_ = new CScrollingTitle(this, 1098, RectOf(1098));
  scrollingTitle_->SetForegroundColour(title_->GetForegroundColour());
  scrollingTitle_->SetBackgroundColour(*wxBLACK);
  scrollingTitle_->SetFont(title_->GetFont());
  ForwardMouse(scrollingTitle_);
  scrollingTitle_->Hide();
  format_[0] = makeStatic(1032, "");
  format_[1] = makeStatic(1004, "");
  format_[2] = makeStatic(1033, "");
  time_ = new CLedDisplay(this, 1063, RectOf(1063));
  ForwardMouse(time_);

  const wxRect levelRect = RectOf(1027);
  level_ = meter_ = new CLevelMeter(this, 1027, levelRect, settings_, [this](bool sinkMonitor) {
    return sinkMonitor ? (mixer_ ? mixer_->TakeMonitorPeak() : -1) : engine_.SilenceLevel();
  });
  ForwardMouse(level_);

  const wxRect volumeRect = RectOf(1025);
  volume_ = new CPlainSlider(this, 1025, volumeRect, 100, 100);
  const wxRect balanceRect = RectOf(1026);
  balance_ = new CPlainSlider(this, 1026, balanceRect, 50, 100);

  for (const SkinButtonInfo& info : kSkinButtons) {
    skinButtons_.push_back(new CSkinButton(this, info.control, RectOf(info.control)));
  }
  for (const PictureButtonArt& art : kBitmapButtons) {
    buttons_.push_back(new CPictureButton(this, art.id, RectOf(art.id), wxBitmap(), wxBitmap()));
  }
}

// --- View style, tray, placement ---------------------------------------------

void CPlayerDlg::ApplyViewStyle(int32_t style) {
  if (style < 0) return;
  const bool tray = style == 1 || style == 2;
  RemoveTrayIcon();
  if (tray) CreateTrayIcon();
  // Without a notification area the taskbar button stays, the one way back.
  const bool taskbar = style == 0 || style == 2 || (tray && !(tray_ && tray_->IsShown()));
  long flags = GetWindowStyleFlag();
  flags = taskbar ? (flags & ~wxFRAME_NO_TASKBAR) : (flags | wxFRAME_NO_TASKBAR);
  if (flags != GetWindowStyleFlag()) {
    const bool shown = IsShown();
    if (shown) Hide();
    SetWindowStyleFlag(flags);
    if (shown) Show();
  }
}

void CPlayerDlg::CreateTrayIcon() {
  auto tray = std::make_unique<CTrayNotifyIcon>();
  const bool made = tray->Create(
      this, MakeProgramIcon(22), MakeProgramIcon(22), trayTip_, [this] { return MakePopupMenu(false); },
      [this] {
        HandlerScope scope(handlerDepth_);
        PlayFileCommand();
      });
  (void)made;  // without a notification area now, the icon appears once one does
  tray_ = std::move(tray);
}

void CPlayerDlg::RemoveTrayIcon() {
  if (tray_) tray_->Remove();
  tray_.reset();
}

void CPlayerDlg::PlaceWindow() {
  const Placement place = PlacementFromSettings(settings_.GetProfileInt(kSettingsSection, "VertPos", 0),
                                                settings_.GetProfileInt(kSettingsSection, "HorizPos", 0));
  if (place.centre) {
    SetSize(kWindowWidth, kWindowHeight);
    Centre(wxBOTH);
  } else {
    SetSize(place.left, place.top, kWindowWidth, kWindowHeight);
    Raise();
  }
}

void CPlayerDlg::SetTopmost(bool topmost) {
  topmost_ = topmost;
  long flags = GetWindowStyleFlag();
  flags = topmost ? (flags | wxSTAY_ON_TOP) : (flags & ~wxSTAY_ON_TOP);
  if (flags != GetWindowStyleFlag()) SetWindowStyleFlag(flags);
}

void CPlayerDlg::HideToTray() {
  if (settings_.GetProfileString(kSettingsSection, "ViewStyle", "1") == "0" || !tray_ || !tray_->IsShown()) {
    // No tray icon to come back through: the window is minimised instead, so
    // the window manager can still bring it back.
    Iconize(true);
    return;
  }
  const wxPoint where = GetPosition();
  settings_.WriteProfileInt(kSettingsSection, "VertPos", where.y);
  settings_.WriteProfileInt(kSettingsSection, "HorizPos", where.x);
  Hide();
  UpdateActivity();
}

// --- Drawing and colours -------------------------------------------------------

void CPlayerDlg::FillFormatBox() {
  const auto lines = FormatBoxLines(engine_.State().format, engine_.State().core);
  for (int i = 0; i < 3; ++i) format_[i]->SetLabel(lines[i]);
}

void CPlayerDlg::ApplyTimeColours() { time_->ApplyScheme(skin_.led); }

void CPlayerDlg::ApplyCursor() {
  if (!IsSettingOn(settings_.GetProfileString(kSettingsSection, "ShowCur", ""))) return;
  const std::string file = settings_.GetProfileString(kSettingsSection, "MouseCursor", "");
  if (file.empty()) {
    SetCursor(MakePlayerCursor());
    return;
  }
  // A skin names the file: only a regular file of a cursor's size is read (a FIFO would block).
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) > kMaxCursorBytes ||
      error) {
    return;
  }
  wxCursor cursor(FromUtf8(file), wxBITMAP_TYPE_ANY);
  if (cursor.IsOk()) SetCursor(cursor);  // an unreadable file leaves the cursor as it was
}

void CPlayerDlg::OnPaint(wxPaintEvent&) {
  // While the start-up default is shown and no skin was applied, the outline follows it.
  if (skin_.appliedMarker.empty() && skin_.outlineDirty) CallAfter([this] { UpdateWindowOutline(); });
  wxAutoBufferedPaintDC dc(this);
  DrawBackground(dc, wxPoint(0, 0), GetClientSize());
  if (skin_.titleBarShown) {
    const wxRect bar = RectOf(1053);
    const wxBitmap& strip = titleBar_[active_ ? 1 : 0];
    if (strip.IsOk()) DrawBitmapPart(dc, bar.x, bar.y, bar.width, bar.height, strip, 0, 0);
  }
  if (settings_.GetProfileString(kSettingsSection, "PlayListView", "") != "1") {
    settings_.WriteProfileString(kSettingsSection, "PlayListView", "1");
  }
}

void CPlayerDlg::OnActivate(wxActivateEvent& event) {
  active_ = event.GetActive();
  RefreshRect(RectOf(1053), false);
  Update();
  event.Skip();
}

}  // namespace sorvel::ui
