/*
 * Runs the player's main window: it builds the controls from the dialog template, turns menu
 * items, keys, buttons, drops, tray and remote requests into playback commands, and shows the
 * title, time and format that the playback controller hands back. The constructor creates the
 * window and its children, InitDialog then applies the stored settings and shows it, and ShutDown
 * stops everything and stores the state once. Window and controller share the controller's state
 * and the settings store. Playback commands can pump events, so a counter of running handlers
 * decides whether a close happens now or is held back until the outermost handler has returned.
 */
#include "player_dlg.h"

#include <sys/resource.h>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dir.h>
#include <wx/dnd.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/tooltip.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <ctime>
#include <thread>

#include "emulation/sound_unit.h"
#include "playback/plugin_cores.h"
#include "settings/player_settings.h"
#include "settings/settings_store.h"
#include "skin/led_colors.h"
#include "skin/skin_text.h"
#include "songfiles/song_title.h"
#include "about_dlg.h"
#include "core_tweak_dlg.h"
#include "dlg_options.h"
#include "led_display.h"
#include "level_meter.h"
#include "media_keys.h"
#include "mixer_sliders.h"
#include "picture_button.h"
#include "plain_slider.h"
#include "playlist_dlg.h"
#include "scrolling_title.h"
#include "skin_art.h"
#include "skin_button.h"
#include "tag_editor_dlg.h"
#include "tray_icon.h"
#include "web_browser.h"
#include "player_rules.h"

namespace sorvel::ui {

namespace {

constexpr char kTrayTip[] = "Sorvel 2.8 - Right click for menu, Double click to open a file.";
constexpr int kTimerId = 1;
// Cursor files are small: a 256 x 256 cursor of 32-bit pixels stays below this.
constexpr uintmax_t kMaxCursorBytes = uintmax_t{1} << 20;

// The small picture buttons of the template: minimise, close, menu.
struct PictureButtonArt {
  // The id is the template control number; the two names are looked up with ArtBitmap when
  // InitDialog gives the buttons their pictures.
  int id;
  const char* normal;
  const char* pressed;
};
// The order matters: CreateControls fills buttons_ in this order, and InitDialog pairs each button
// with its pictures by index.
constexpr PictureButtonArt kBitmapButtons[] = {
    {1024, "A", "ADOWN"}, {1023, "B", "BDOWN"}, {1061, "sorvelPopupMenu", "sorvelPopupMenu"}};

struct Tip {
  int id;
  const char* text;
};
// The ids are looked up with FindWindow when tips are set, and an id without a window is skipped,
// so an entry may name a control that is not there.
constexpr Tip kTooltips[] = {
    {1013, "Play"},    {1012, "Prev Track"},  {1014, "Pause"},       {1015, "Stop"},
    {1021, "Load File"}, {1025, "Volume Bar"}, {1026, "Panning Bar"}, {1023, "Close"},
    {1024, "Minimize to the SystemTray. The SpeedKey is ` or ~"},      {1043, "Playlist"},
    {1070, "Next Track"},
};

// The conversion goes through c_str(), so text after an embedded null character is dropped, and
// bytes that are not valid UTF-8 give an empty string.
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }

// The template stores positions in dialog units, so they are converted to pixels here. The id must
// be one of the template's controls, because the lookup result is used without a test.
wxRect RectOf(int id) {
  const TemplateControl* c = FindTemplateControl(id);
  const PixelRect r = DialogUnitsToPixels(c->x, c->y, c->width, c->height);
  return wxRect(r.x, r.y, r.width, r.height);
}

// Files dragged from the file manager.
class PlayerDropTarget : public wxFileDropTarget {
 public:
  // SetDropTarget makes the window the owner of this object, so the reference stays valid for as
  // long as wx can call it.
  explicit PlayerDropTarget(CPlayerDlg& window) : window_(window) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(ToUtf8(name));
    // Out of the drag-and-drop callback first: the drop may show message boxes.
    CPlayerDlg* window = &window_;
    // The paths are captured by value because this function, and the list it was given, are gone
    // by the time the posted call runs.
    window->CallAfter([window, paths] { window->DropFiles(paths); });
    return true;
  }

 private:
  CPlayerDlg& window_;
};

// "ViewStyle" as stored: "0" to "3"; any other text is -1, which leaves the window as it is.
int32_t ViewStyleValue(const std::string& text) {
  // The match is exact: "2" gives 2, while "02", " 2" and an empty text all fall through to -1.
  if (text == "0") return 0;
  if (text == "1") return 1;
  if (text == "2") return 2;
  if (text == "3") return 3;
  return -1;
}

}  // namespace

// Keeps track of handlers that run playback control, so a close asked for
// inside one of them (through a nested event pump) waits until it returns.
class HandlerScope {
 public:
  // The count goes up for the handler's whole run, so nested handlers see larger numbers. For
  // example, a drop runs at depth 1, and a timer tick delivered while that drop is loading a song
  // runs at depth 2. The tick must not close the window, because the drop is still using it.
  explicit HandlerScope(int& depth) : depth_(depth) { ++depth_; }
  ~HandlerScope() { --depth_; }

 private:
  int& depth_;
};

// Members are initialised in the order the class declares them, not in the order of this list.
// settings_ and plugins_ must therefore be declared before audio_ and control_, which are handed
// them. The frame itself is default-constructed and gets its native window only from Create in the
// body, so control_ receives a host that has no window yet.
CPlayerDlg::CPlayerDlg(PlayerWindowContext context)
    : settings_(context.settings),
      plugins_(context.plugins),
      options_(context.options),
      finalFormat_(context.finalFormat),
      commandLineFile_(std::move(context.commandLineFile)),
      audio_(BuiltInUnit(), settings_),
      control_(BuiltInUnit(), audio_, plugins_, settings_, *this),
      timer_(this, kTimerId) {
  // Read before Create because the result goes into the window style; the menu later uses topmost_
  // to choose the picture of "Always On Top".
  topmost_ = IsSettingOn(settings_.GetProfileString(kSettingsSection, "OnTop", "0"));
  long style = wxFRAME_SHAPED | wxBORDER_NONE | wxCLIP_CHILDREN;
  // View style 1 has no taskbar button.
  if (settings_.GetProfileString(kSettingsSection, "ViewStyle", "1") == "1") style |= wxFRAME_NO_TASKBAR;
  if (topmost_) style |= wxSTAY_ON_TOP;
  // The window is created in a second step because its style depends on settings that have to be
  // read first.
  Create(nullptr, wxID_ANY, "Sorvel", wxDefaultPosition, wxSize(kWindowWidth, kWindowHeight), style);
  SetClientSize(kWindowWidth, kWindowHeight);
  // wxAutoBufferedPaintDC in OnPaint needs this style, which tells wx that the paint handler draws
  // the whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBitmap(kDefaultBackgroundBitmap, DrawMode::kTile);
  // Index 0 is the strip for an inactive window and index 1 for an active one; OnPaint picks
  // between them with active_.
  titleBar_[0] = ArtBitmap("TitleBar1");
  titleBar_[1] = ArtBitmap("TitleBar");
  CreateControls();
  BindEvents();
  // The window takes ownership of the drop target and deletes it.
  SetDropTarget(new PlayerDropTarget(*this));
}

// Covers a window that is destroyed without passing through OnClose. The child windows still exist
// in this body, so ShutDown can use them.
CPlayerDlg::~CPlayerDlg() {
  if (!shutDown_) ShutDown();
}

// Child windows belong to their parent in wx, so the plain pointers kept here are never deleted by
// hand. title_ has to be made before the scrolling title, which copies its colour and font.
void CPlayerDlg::CreateControls() {
  auto makeStatic = [this](int id, const char* text) {
    const wxRect r = RectOf(id);
    // A fixed size with an ellipsis keeps a long text inside the template's rectangle; without it
    // the label would resize itself to each new text.
    auto* label = new wxStaticText(this, id, text, r.GetPosition(), r.GetSize(),
                                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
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
  // The still title and the scrolling one take turns. This one stays hidden until
  // UpdateTitleMarquee finds scrolling switched on.
  scrollingTitle_->Hide();
  format_[0] = makeStatic(1032, "");
  format_[1] = makeStatic(1004, "");
  format_[2] = makeStatic(1033, "");
  time_ = new CLedDisplay(this, 1063, RectOf(1063));
  ForwardMouse(time_);

  const wxRect levelRect = RectOf(1027);
  // level_ and meter_ point to the same control. The callback tests mixer_ because the meter
  // exists before InitDialog creates the mixer and after ShutDown has dropped it; in both cases
  // the monitor reading is -1.
  level_ = meter_ = new CLevelMeter(this, 1027, levelRect, settings_, [this](bool sinkMonitor) {
    return sinkMonitor ? (mixer_ ? mixer_->TakeMonitorPeak() : -1) : control_.SilenceLevel();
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
    // The buttons start with empty bitmaps, which InitDialog replaces.
    buttons_.push_back(new CPictureButton(this, art.id, RectOf(art.id), wxBitmap(), wxBitmap()));
  }
}

// wx does not pass mouse events from a child up to its parent, so a click on a label would
// otherwise be lost to the window. With these bindings the labels can be dragged and
// double-clicked like bare background. The positions stay relative to the child, which
// ClientPointOf corrects.
void CPlayerDlg::ForwardMouse(wxWindow* child) {
  child->Bind(wxEVT_LEFT_DOWN, &CPlayerDlg::OnLeftDown, this);
  child->Bind(wxEVT_LEFT_UP, &CPlayerDlg::OnLeftUp, this);
  child->Bind(wxEVT_MOTION, &CPlayerDlg::OnMotion, this);
  child->Bind(wxEVT_LEFT_DCLICK, &CPlayerDlg::OnLeftDoubleClick, this);
  child->Bind(wxEVT_RIGHT_DOWN, &CPlayerDlg::OnRightDown, this);
}

// Menu and button events do travel up from children, so the last two bindings let OnCommand
// receive the window's menus, accelerator keys and buttons without a binding for each control.
void CPlayerDlg::BindEvents() {
  Bind(wxEVT_TIMER, &CPlayerDlg::OnTimer, this, kTimerId);
  Bind(wxEVT_CLOSE_WINDOW, &CPlayerDlg::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CPlayerDlg::OnCharHook, this);
  Bind(wxEVT_PAINT, &CPlayerDlg::OnPaint, this);
  Bind(wxEVT_ACTIVATE, &CPlayerDlg::OnActivate, this);
  Bind(wxEVT_SHOW, &CPlayerDlg::OnShow, this);
  Bind(wxEVT_LEFT_DOWN, &CPlayerDlg::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CPlayerDlg::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CPlayerDlg::OnMotion, this);
  Bind(wxEVT_LEFT_DCLICK, &CPlayerDlg::OnLeftDoubleClick, this);
  Bind(wxEVT_RIGHT_DOWN, &CPlayerDlg::OnRightDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPlayerDlg::OnCaptureLost, this);
  Bind(wxEVT_MENU, &CPlayerDlg::OnCommand, this);
  Bind(wxEVT_BUTTON, &CPlayerDlg::OnCommand, this);
}

// Second half of the construction, to be called once on a finished object. The order matters in
// places: the tray tip is set before the view style creates the tray icon, the options tree is
// built before it is filled, and the mixer comes after its sliders.
void CPlayerDlg::InitDialog() {
  // 1. The tray tip; the core and the interpolation.
  trayTip_ = kTrayTip;
  interpolation_ = settings_.GetProfileInt(kSettingsSection, "Interpolation", 2);

  // 3. The birthday greeting.
  if (IsBirthdayGreetingDay(std::time(nullptr))) {
    wxMessageBox(kBirthdayText, wxTheApp->GetAppName(), wxOK, nullptr);
  }
  // 4. No plug-in core plays yet.
  control_.state.zsnes_playing = control_.state.spctool_playing = 0;
  // 5. A higher priority keeps the sound from stuttering when the desktop is
  // busy; an ordinary user may not raise it, and the player runs as well without.
  (void)setpriority(PRIO_PROCESS, 0, -10);
  // 6. Fresh values for the core, the tweak dialog and the song length.
  control_.state.core = CoreKindFromSetting(settings_.GetProfileInt(kSettingsSection, "SPCEngine", 1));
  interpolation_ = settings_.GetProfileInt(kSettingsSection, "Interpolation", 2);
  settings_.WriteProfileInt(kSettingsSection, "SPCCORE", 0);
  for (auto& mute : BuiltInUnit().dsp.dialog_mute) mute = 0;
  settings_.WriteProfileString(kSettingsSection, "spclength", std::nullopt);
  SetBackgroundColour(*wxBLACK);
  // 2. The options tree, from the fields (the output format corrected on the way).
  BuildOptionTree(optionModel_);
  // Fills the tree built just above with the core and interpolation read earlier, so it has to
  // follow both.
  SetInitialOptionValues(optionModel_, options_, settings_.GetProfileInt(kSettingsSection, "SPCEngine", 1), interpolation_,
                         control_.state.format);

  // 7. The view style.
  ApplyViewStyle(ViewStyleValue(settings_.GetProfileString(kSettingsSection, "ViewStyle", "1")));

  // 8. Accelerator table 253.
  const wxAcceleratorEntry keys[] = {
      {wxACCEL_NORMAL, 'B', kCmdNext},
      {wxACCEL_NORMAL, 'C', kCmdPause},
      {wxACCEL_ALT, 'E', kCmdPlayListKey},
      {wxACCEL_ALT, 'G', kCmdCoreTweakKey},
      {wxACCEL_NORMAL, 'P', kCmdPlayFileKey},
      {wxACCEL_ALT, 'T', kCmdWebBrowserKey},
      {wxACCEL_NORMAL, 'V', kCmdStop},
      {wxACCEL_NORMAL, WXK_WINDOWS_MENU, kCmdCornerMenu},
      {wxACCEL_NORMAL, WXK_END, kCmdExitKey},
      {wxACCEL_NORMAL, WXK_F2, kCmdAdvancedAudioKey},
      {wxACCEL_NORMAL, WXK_F3, kCmdAddOnsKey},
      {wxACCEL_ALT, WXK_F3, kCmdFileInfoKey},
      {wxACCEL_NORMAL, WXK_F4, kCmdAboutKey},
      {wxACCEL_NORMAL, WXK_F5, kCmdSkinSelectorKey},
      {wxACCEL_NORMAL, WXK_F7, kCmdSkinDefaultKey},
      {wxACCEL_NORMAL, 'X', kCmdPlay},
      {wxACCEL_NORMAL, 'Z', kCmdPrevious},
      {wxACCEL_NORMAL, '`', kCmdHideToTray},  // the character, whichever key makes it
  };
  wxAcceleratorEntry table[std::size(keys)];
  for (size_t i = 0; i < std::size(keys); ++i) {
    // The table above holds the program's own command numbers. They are turned into wx ids here,
    // and OnCommand turns them back with CommandOfWxId, so both directions must agree.
    table[i].Set(keys[i].GetFlags(), keys[i].GetKeyCode(), WxIdOfCommand(keys[i].GetCommand()));
  }
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(table)), table));
  control_.ResetElapsed();

  // 9. The time display.
  skin_.led = LedSchemeForTimeBmp(settings_.GetProfileString(kSettingsSection, "TimeBMP", "1"));
  ApplyTimeColours();
  time_->Show(IsSettingOn(settings_.GetProfileString(kSettingsSection, "DisTime", "1")));
  control_.state.time_text = "00:00";
  ShowTime(control_.state.time_text);

  // 10. The program icon.
  wxIconBundle icons;
  // Three sizes go into one bundle so that the desktop can take the one that fits, instead of
  // scaling a single picture.
  icons.AddIcon(MakeProgramIcon(32));
  icons.AddIcon(MakeProgramIcon(16));
  icons.AddIcon(MakeProgramIcon(48));
  SetIcons(icons);

  // 11. Topmost and the cursor.
  SetTopmost(IsSettingOn(settings_.GetProfileString(kSettingsSection, "OnTop", "")));
  ApplyCursor();

  // 13. Tooltips.
  const bool tips = IsSettingOn(settings_.GetProfileString(kSettingsSection, "ShowTools", "1"));
  // This switch applies to the whole program. The texts are attached only when tips are on, so
  // EnableTooltips has to attach them if they are switched on later.
  wxToolTip::Enable(tips);
  if (tips) {
    for (const Tip& tip : kTooltips) {
      if (wxWindow* control = FindWindow(tip.id)) control->SetToolTip(tip.text);
    }
  }

  // 15. The once-a-second tick; 16. the scrolling title.
  timer_.Start(1000);
  scrollingTitle_->SetInterval(100);
  scrollingTitle_->Start();

  // 18. The level display.
  level_->Show(IsSettingOn(settings_.GetProfileString(kSettingsSection, "VolDis", "1")));
  meter_->Start();

  // 20. The sliders, bound to our stream's volume and balance (disabled while there is none).
  volume_->Disable();
  balance_->Disable();
  // From here on the level meter's callback can return the mixer's peak instead of -1.
  mixer_ = std::make_unique<CMixerSliders>(this, volume_, balance_, true);

  // 19 and 25. The skin of the last run (buttons, colours, background, outline).
  RestoreSkin();
  // 21. The small picture buttons.
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetPictures(ArtBitmap(kBitmapButtons[i].normal), ArtBitmap(kBitmapButtons[i].pressed));
  }

  // 22. The caption.
  SetTitle("Sorvel");
  control_.state.zsnes_playing = control_.state.spctool_playing = 0;

  // Media keys and desktop media widgets (MPRIS on the session bus).
  mediaKeys_ = std::make_unique<CMediaKeys>(this, control_.state, settings_, [this] { return TitleLine(); });

  // 23. The file of the command line.
  if (!commandLineFile_.empty()) {
    // Loading can pump events, so the scope makes a close that arrives meanwhile wait until the
    // load has returned.
    HandlerScope scope(handlerDepth_);
    control_.LoadAndPlay(commandLineFile_);
  }
  // 24. The format box.
  FillFormatBox();

  // Placed before the first Show so that the window does not appear elsewhere and then jump;
  // OnShow places it once more after it has been mapped.
  PlaceWindow();
  Show();
}

void CPlayerDlg::OnShow(wxShowEvent& event) {
  // Each time the window is shown (at start, back from the tray) it goes to
  // its stored place, once the window manager has mapped it.
  if (event.IsShown()) CallAfter([this] { PlaceWindow(); });
  // Lets wx go on with its own handling of the event.
  event.Skip();
}

// --- View style, tray, placement ---------------------------------------------

void CPlayerDlg::ApplyViewStyle(int32_t style) {
  // A negative style, which is what ViewStyleValue gives for unknown text, leaves both the tray
  // icon and the taskbar button as they are.
  if (style < 0) return;
  // Style 0 has only the taskbar button, 1 only the tray icon, 2 both, and 3 neither. With style 1
  // and no icon shown, tray is true and IsShown is false, so the taskbar button is kept as a
  // substitute.
  const bool tray = style == 1 || style == 2;
  // The old icon goes first, so applying a style twice leaves one icon and changing to style 0 or
  // 3 leaves none.
  RemoveTrayIcon();
  if (tray) CreateTrayIcon();
  // Without a notification area the taskbar button stays, the one way back.
  const bool taskbar = style == 0 || style == 2 || (tray && !(tray_ && tray_->IsShown()));
  long flags = GetWindowStyleFlag();
  flags = taskbar ? (flags & ~wxFRAME_NO_TASKBAR) : (flags | wxFRAME_NO_TASKBAR);
  // The hide and show are skipped when nothing changes, which avoids a flicker. When they do run,
  // the Show sends a show event, and OnShow then moves the window to its stored place.
  if (flags != GetWindowStyleFlag()) {
    const bool shown = IsShown();
    if (shown) Hide();
    SetWindowStyleFlag(flags);
    if (shown) Show();
  }
}

// The callbacks keep a pointer to this window, so the icon must be gone before the window is;
// ShutDown sees to that. Opening a file from the tray does not pass through OnCommand and
// therefore opens its own HandlerScope.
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
  // The icon is taken down explicitly before the object is released. Calling this with no icon
  // does nothing.
  if (tray_) tray_->Remove();
  tray_.reset();
}

// The vertical value comes first in PlacementFromSettings, while SetSize takes left before top.
// Both branches also restore the fixed window size.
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

// Changes only topmost_ and the window style. It neither stores the setting nor raises the window,
// so callers that want it in front call Raise themselves.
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
  // The position is stored before hiding because OnShow reads these two values when the window
  // comes back.
  const wxPoint where = GetPosition();
  settings_.WriteProfileInt(kSettingsSection, "VertPos", where.y);
  settings_.WriteProfileInt(kSettingsSection, "HorizPos", where.x);
  Hide();
}

// --- Drawing and colours -------------------------------------------------------

void CPlayerDlg::FillFormatBox() {
  // The three lines have the same order as format_: channels, rate and width, as SetFormatBox also
  // assumes.
  const auto lines = FormatBoxLines(control_.state.format, control_.state.core);
  for (int i = 0; i < 3; ++i) format_[i]->SetLabel(lines[i]);
}

// Reads skin_.led, so a caller that changes the scheme has to set that first.
void CPlayerDlg::ApplyTimeColours() { time_->ApplyScheme(skin_.led); }

// Does nothing unless "ShowCur" is on. An empty "MouseCursor" selects the program's own cursor,
// and a file that cannot be used keeps the present one.
void CPlayerDlg::ApplyCursor() {
  if (!IsSettingOn(settings_.GetProfileString(kSettingsSection, "ShowCur", ""))) return;
  const std::string file = settings_.GetProfileString(kSettingsSection, "MouseCursor", "");
  if (file.empty()) {
    SetCursor(MakePlayerCursor());
    return;
  }
  // A skin names the file: only a regular file of a cursor's size is read (a FIFO would block).
  std::error_code error;
  // Both calls report through the error code instead of throwing. A failed file_size returns the
  // largest possible number, so the size test rejects it too. A 256 by 256 cursor at 4 bytes a
  // pixel takes 262,144 bytes, well under the limit of 1,048,576.
  if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) > kMaxCursorBytes ||
      error) {
    return;
  }
  wxCursor cursor(FromUtf8(file), wxBITMAP_TYPE_ANY);
  if (cursor.IsOk()) SetCursor(cursor);  // an unreadable file leaves the cursor as it was
}

// The background goes down first and the title strip over it. The outline update is posted instead
// of run here, because it would change the window in the middle of its own painting.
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
  // Written only when the value differs; otherwise each repaint would write to the settings store.
  if (settings_.GetProfileString(kSettingsSection, "PlayListView", "") != "1") {
    settings_.WriteProfileString(kSettingsSection, "PlayListView", "1");
  }
}

// Only the title strip depends on active_, so only its rectangle is redrawn, and Update paints it
// at once instead of waiting for the next idle moment.
void CPlayerDlg::OnActivate(wxActivateEvent& event) {
  active_ = event.GetActive();
  RefreshRect(RectOf(1053), false);
  Update();
  event.Skip();
}

// --- Mouse ----------------------------------------------------------------------

wxPoint CPlayerDlg::ClientPointOf(const wxMouseEvent& event) const {
  // For an event from a forwarded child the position counts from the child's corner, so the
  // child's own position is added. A click at (5, 3) in a label placed at (20, 10) becomes (25,
  // 13). One addition is enough because those controls are direct children of this window.
  const auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
  wxPoint point = event.GetPosition();
  if (source && source != this) point += source->GetPosition();
  return point;
}

// A press in the time area switches the colour scheme and still starts a drag, since the area
// belongs to the window's surface like the rest.
void CPlayerDlg::OnLeftDown(wxMouseEvent& event) {
  const wxPoint point = ClientPointOf(event);
  if (kTimeToggleArea.Contains(point.x, point.y)) {
    skin_.led = ToggledLedScheme(skin_.led);
    // The option holds a number while the scheme gives a text: "1" is stored as 1, and anything
    // else as 0.
    options_.timeBmp = TimeBmpForScheme(skin_.led) == "1" ? 1 : 0;
    options_.Save();
    ApplyTimeColours();
  }
  // The whole window is a handle to move it by.
  dragging_ = true;
  // Remembers where in the window the pointer took hold, in screen coordinates, which do not shift
  // as the window moves. With the pointer at (500, 300) and the window at (450, 280) this is (50,
  // 20). When the pointer reaches (510, 305), OnMotion asks for (460, 285).
  grab_ = wxGetMousePosition() - GetPosition();
  // The capture keeps motion and release events coming when the pointer runs ahead of the window.
  // The test prevents a second capture, which would need a second release.
  if (!HasCapture()) CaptureMouse();
}

void CPlayerDlg::OnMotion(wxMouseEvent& event) {
  // Testing the button as well keeps the window from following the pointer if the release event
  // never arrived.
  if (!dragging_ || !event.LeftIsDown()) return;
  const wxPoint wanted = wxGetMousePosition() - grab_;
  int left = wanted.x, top = wanted.y;
  // May change both values before the move, so the window can stop short of the pointer.
  ClampDragPosition(left, top);
  Move(left, top);
}

void CPlayerDlg::OnLeftUp(wxMouseEvent&) {
  dragging_ = false;
  // wx asserts when the mouse is released by a window that does not hold it, hence the test.
  if (HasCapture()) ReleaseMouse();
}

// wx requires a window that captures the mouse to handle this event. The capture is already gone,
// so it must not be released here; ending the drag is enough.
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
  // PopupMenu does not take ownership of the menu, so the pointer frees it once the menu has
  // closed.
  std::unique_ptr<wxMenu> menu(MakePopupMenu(true));
  ShowMenu(*menu, ClientPointOf(event));
}

// --- Keys -----------------------------------------------------------------------

void CPlayerDlg::OnCharHook(wxKeyEvent& event) {
  // Keys pressed while a menu is open are the menu's: Escape closes the menu,
  // not the program.
  if (menuOpen_) {
    event.Skip();
    return;
  }
  // This handler sees a key before the focused control does. A case that returns without Skip
  // swallows the key, which is how Enter is kept from pressing a focused button.
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE: Close(); return;                    // Escape ends the program
    case WXK_RETURN: case WXK_NUMPAD_ENTER: return;       // Enter does nothing
    case WXK_F1: {                                        // the window's help request
      // Sent through OnCommand instead of opening the dialog directly, so that it runs inside a
      // HandlerScope like the menu item.
      wxCommandEvent command(wxEVT_MENU, WxIdOfCommand(kCmdPreferences));
      OnCommand(command);
      return;
    }
    default: event.Skip();
  }
}

// --- Menu -----------------------------------------------------------------------

wxMenu* CPlayerDlg::MakePopupMenu(bool longForm) const {
  // Pictures by command: the long form (right click on the window) has all of
  // them, the short form (menu button, Apps key) only some.
  auto picture = [&](int command) -> int {
    switch (command) {
      case kCmdAbout: return 140;
      // Picture 173 appears only while the window is topmost and so shows the state of the item; 0
      // means no picture.
      case kCmdAlwaysOnTop: return topmost_ ? 173 : 0;
      case kCmdAdvancedAudio: return 141;
      case kCmdContents: return 142;
      case kCmdPreferences: return 144;
      case kCmdPlayFile: return 145;
      default: break;
    }
    // The short form stops here. Both forms have the same items and differ only in their pictures.
    if (!longForm) return 0;
    switch (command) {
      case kCmdAddOns: return 338;
      case kCmdExit: return 143;
      case kCmdFileInfo: return 351;
      case kCmdPlayList: return 352;
      case kCmdWebBrowser: return 353;
      case kCmdCoreTweak: return 354;
      default: return 0;
    }
  };
  auto add = [&](wxMenu* menu, int id, const char* label) {
    auto* item = new wxMenuItem(menu, WxIdOfCommand(id), wxString::FromUTF8(label));
    // The picture is set before Append because some wx ports ignore one that is set on an item
    // already in a menu.
    if (const int resource = picture(id)) item->SetBitmap(MakeMenuPicture(resource));
    menu->Append(item);
  };
  // The caller owns the returned menu. The submenus and items belong to it and are deleted with
  // it.
  auto* menu = new wxMenu;
  add(menu, kCmdPlayFile, "P&lay File\tP");
  add(menu, kCmdFileInfo, "View &File Info\tAlt+F3");
  menu->AppendSeparator();
  add(menu, kCmdPlayList, "&Play List\tAlt+E");
  // wx reads the key after the tab and takes no leading space.
  add(menu, kCmdCoreTweak, "Alter SPC core\tAlt+G");
  add(menu, kCmdWebBrowser, "Web Browser\tAlt+T");
  auto* options = new wxMenu;
  add(options, kCmdPreferences, "&Preferences\\Cores\tF1");
  add(options, kCmdAdvancedAudio, "A&dvanced Audio Settings\tF2");
  add(options, kCmdAddOns, "Add-ons\tF3");
  options->AppendSeparator();
  add(options, kCmdAlwaysOnTop, "Always &On Top");
  add(options, kCmdContents, "&Contents");
  menu->AppendSubMenu(options, "Options");
  add(menu, kCmdSkinSelector, "&Skin Selector\tF5");
  auto* skins = new wxMenu;
  add(skins, kCmdSkinDefault, "&Default");
  add(skins, kCmdSkinFlared, "&Flared");
  add(skins, kCmdSkinGeared, "&Geared");
  add(skins, kCmdSkinSlime, "&Slime");
  add(skins, kCmdSkinWaterWave, "Water W&ave");
  menu->AppendSubMenu(skins, "Skin &Memory");
  menu->AppendSeparator();
  add(menu, kCmdAbout, "&About Sorvel\tF4");
  add(menu, kCmdExit, "E&xit\tEnd or ESC");
  return menu;
}

// PopupMenu returns only after the menu has closed, so menuOpen_ is true for just that time and
// OnCharHook leaves the keys to the menu. The position is in client coordinates, which is why
// callers convert screen points first.
void CPlayerDlg::ShowMenu(wxMenu& menu, const wxPoint& where) {
  menuOpen_ = true;
  PopupMenu(&menu, where);
  menuOpen_ = false;
}

// --- Commands -------------------------------------------------------------------

void CPlayerDlg::ShowLater(const wxString& window) {
  wxMessageBox("The " + window + " is not part of this version of Sorvel yet.", "Sorvel",
               wxOK | wxICON_INFORMATION, this);
}

void CPlayerDlg::AboutCommand() {
  CAboutDlg about(this, settings_);
  about.ShowModal();
}

// Meeting point for menu items, accelerator keys and buttons. CommandOfWxId brings the wx id back
// to a command number. The plain numbers among the cases are template control ids, so button 1013
// does the same as kCmdPlay.
void CPlayerDlg::OnCommand(wxCommandEvent& event) {
  HandlerScope scope(handlerDepth_);
  switch (CommandOfWxId(event.GetId())) {
    case kCmdPlayFile: case kCmdPlayFileKey: case 1021: PlayFileCommand(); break;
    case kCmdFileInfo: case kCmdFileInfoKey: FileInfoCommand(); break;
    case kCmdPlayList: case kCmdPlayListKey: case 1043: PlayListCommand(); break;
    case kCmdCoreTweak: case kCmdCoreTweakKey: CoreTweakCommand(); break;
    case kCmdWebBrowser: case kCmdWebBrowserKey: WebBrowserCommand(this, settings_); break;
    case kCmdPreferences: case kCmdAddOns: case kCmdAddOnsKey: PreferencesCommand(); break;
    case kCmdAdvancedAudio: case kCmdAdvancedAudioKey:
      if (plugins_.IsOutputAvailable()) {
        plugins_.OutputConfigure(GetHandle());
      } else {
        ShowLater("plug-in cores' audio settings window");
      }
      break;
    case kCmdAlwaysOnTop:
      options_.onTop = options_.onTop != 0 ? 0 : 1;
      SetTopmost(!topmost_);
      if (topmost_) Raise();
      break;
    case kCmdContents: ContentsCommand(); break;
    case kCmdSkinSelector: case kCmdSkinSelectorKey: ChooseSkin(); break;
    case kCmdSkinDefault: case kCmdSkinDefaultKey: ApplyBuiltInSkin(1); break;
    case kCmdSkinSlime: ApplyBuiltInSkin(2); break;
    case kCmdSkinGeared: ApplyBuiltInSkin(3); break;
    case kCmdSkinWaterWave: ApplyBuiltInSkin(4); break;
    case kCmdSkinFlared: ApplyBuiltInSkin(5); break;
    case kCmdAbout: case kCmdAboutKey: AboutCommand(); break;
    case kCmdExit: case kCmdExitKey: case 1023: Close(); break;
    case kCmdPlay: case 1013: control_.PlayCommand(); break;
    case kCmdPause: case 1014: control_.PauseCommand(); break;
    case kCmdStop: case 1015: control_.StopCommand(); break;
    case kCmdPrevious: case 1012: control_.PreviousCommand(); break;
    case kCmdNext: case 1070: control_.NextCommand(); break;
    case kCmdHideToTray: case kCmdMinimize: case 1024: HideToTray(); break;
    case kCmdCornerMenu: {
      std::unique_ptr<wxMenu> menu(MakePopupMenu(false));
      // Opens the menu at the top left corner of the screen. With the window's client area at
      // (300, 200), the screen's origin becomes (-300, -200) in client coordinates.
      ShowMenu(*menu, ScreenToClient(wxPoint(0, 0)));
      break;
    }
    case 1061: {
      std::unique_ptr<wxMenu> menu(MakePopupMenu(false));
      ShowMenu(*menu, ScreenToClient(wxGetMousePosition()));
      break;
    }
    // An id this window does not know is passed on to the next handler.
    default: event.Skip(); break;
  }
  // A depth of 1 means that no other handler is waiting below this one. Close is posted, not
  // called, because this scope still counts; when the posted call runs, the depth is back to 0 and
  // OnClose goes through.
  if (closeRequested_ && handlerDepth_ == 1) CallAfter([this] { Close(); });
}

void CPlayerDlg::PlayFileCommand() {
  const std::string folder = settings_.GetProfileString(kSettingsSection, "Path", "");
  wxFileDialog dialog(this, kOpenDialogTitle, FromUtf8(folder), wxEmptyString, kOpenDialogFilter,
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  dialog.SetFilterIndex(0);
  if (dialog.ShowModal() != wxID_OK) return;
  const std::string path = ToUtf8(dialog.GetPath());
  // The folder is stored only after a file was chosen, so cancelling keeps the old one for the
  // next time.
  settings_.WriteProfileString(kSettingsSection, "Path", FolderOfPath(path));
  if (IsArchivePath(path)) {
    // The playlist receives no path as an argument, so the archive has to be stored before
    // PlayListCommand creates it.
    settings_.WriteProfileString(kSettingsSection, "Archive", path);
    PlayListCommand();
    return;
  }
  control_.LoadAndPlay(path);
}

void CPlayerDlg::PlayListCommand() {
  settings_.WriteProfileString(kSettingsSection, "PlayListView", "1");
  // At most one playlist: a new one, reading its settings afresh, replaces the one there is.
  if (playlist_) static_cast<CPlaylistDlg*>(playlist_.get())->Dismiss();
  auto* playlist = new CPlaylistDlg(this, settings_);
  playlist_ = playlist;
  playlist->InitDialog();
}

void CPlayerDlg::ContentsCommand() {
  // The help book: beside the program in the build tree, in the installed
  // share folder, or in the source tree this program was built from.
  const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
  // The folders are tried in this order, and the search ends at the first one whose book loads.
  const wxString folders[] = {program.GetPath() + "/help", program.GetPath() + "/../share/sorvel/help",
                              SORVEL_SOURCE_HELP_DIR};
  for (const wxString& folder : folders) {
    // Tested first because opening a missing folder with wxDir would log an error to the user.
    if (!wxDirExists(folder)) continue;
    wxString book;
    if (!wxDir(folder).GetFirst(&book, "*.hhp", wxDIR_FILES)) continue;
    // Made on first use and kept as a member, since the help window stays open after this function
    // returns.
    if (!help_) help_ = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, this);
    if (help_->AddBook(wxFileName(folder, book), false)) {
      help_->DisplayContents();
      return;
    }
  }
  wxMessageBox("The help book of Sorvel was not found.", "Sorvel", wxOK | wxICON_ERROR, this);
}

// --- Options, tag editor, core tweak ------------------------------------------

void CPlayerDlg::PreferencesCommand() {
  // Stored before the dialog opens, so if a new view style hides and shows the window, OnShow puts
  // it back where it is now and not at an older place.
  const wxPoint where = GetPosition();
  settings_.WriteProfileInt(kSettingsSection, "VertPos", where.y);
  settings_.WriteProfileInt(kSettingsSection, "HorizPos", where.x);
  OptionsDialogActions actions;
  actions.advancedConfig = [this] {
    if (plugins_.IsOutputAvailable()) {
      plugins_.OutputConfigure(GetHandle());
    } else {
      ShowLater("plug-in cores' audio settings window");
    }
  };
  // The qualified name is needed because the member function of the same name hides the free one.
  // The callback shows the dialog and answers true only when it was closed with the save button.
  sorvel::PreferencesCommand(optionModel_, settings_, {options_, control_.state, interpolation_}, *this, [&] {
    CDlgOptions dialog(this, optionModel_, settings_, actions);
    return dialog.ShowModal() == kOptionsSaveId;
  });
}

void CPlayerDlg::FileInfoCommand() {
  CTagEditorDlg dialog(this, settings_);
  dialog.ShowModal();
}

void CPlayerDlg::CoreTweakCommand() { CCoreTweakDlg::Open(this, settings_, plugins_, BuiltInUnit().dsp); }

void CPlayerDlg::SetOnTop(bool onTop) {
  SetTopmost(onTop);
  if (onTop) Raise();
}

void CPlayerDlg::ShowTimeDisplay(bool shown) { time_->Show(shown); }

// The title line inside the window and the caption given to the window manager are separate texts.
void CPlayerDlg::ShowTitle(const SongTitle& title) {
  SetTitleLine(title.titleField);
  SetCaption(title.caption);
}

void CPlayerDlg::ShowLevelDisplay(bool shown) {
  level_->Show(shown);
  if (shown) RestartLevelDisplay();
}

// Attaches the texts again because InitDialog leaves them out when tips are off at the start.
// Setting the same text twice does no harm.
void CPlayerDlg::EnableTooltips(bool enabled) {
  wxToolTip::Enable(enabled);
  if (!enabled) return;
  for (const Tip& tip : kTooltips) {
    if (wxWindow* control = FindWindow(tip.id)) control->SetToolTip(tip.text);
  }
}

void CPlayerDlg::SetFormatBox(const FormatBoxText& text) {
  const std::optional<std::string>* lines[3] = {&text.channels, &text.rate, &text.width};
  for (int i = 0; i < 3; ++i) {
    // An absent text leaves its label alone: with only the rate present, format_[1] changes and
    // the other two keep what they show.
    if (*lines[i]) format_[i]->SetLabel(FromUtf8(**lines[i]));
  }
}

bool CPlayerDlg::BuiltInOutputRunning() const { return audio_.IsPlaying(); }

void CPlayerDlg::ReopenAudio(const SoundFormat& format, bool restartOutput) {
  // The sound unit keeps its state across the reopen, so the song goes on from where it was.
  audio_.CloseAudio();
  // If the device refuses the format, it stays closed and the output is not restarted. A later
  // RemotePlay tries to open it again.
  if (!audio_.OpenAudio(format)) {
    ShowMessage("The sound device would not open in the new format: " + audio_.LastError(), "Sorvel",
                MessageIcon::kError);
    return;
  }
  if (restartOutput) audio_.StartAudio();
}

// --- Dropped files --------------------------------------------------------------

void CPlayerDlg::DropFiles(const std::vector<std::string>& paths) {
  HandlerScope scope(handlerDepth_);
  for (const std::string& path : paths) {
    const DropKind kind = ClassifyDroppedFile(path);
    // Decides whether the remaining files are looked at. Songs, folders and skipped files let the
    // loop go on, while a skin, an archive or a message ends it. Dropping a song, a folder, an
    // archive and another song handles the first three and never reaches the last.
    bool ends = true;
    switch (kind) {
      case DropKind::kDirectory:
        wxMessageBox(kDirectoryDropText, kDirectoryDropTitle, wxOK, this);
        ends = false;
        break;
      case DropKind::kSkip: ends = false; break;
      case DropKind::kPlay:
        control_.LoadAndPlay(path);
        ends = false;
        break;
      case DropKind::kIniSkin: ApplyIniSkin(path); break;
      case DropKind::kBitmapSkin: ApplyBitmapSkin(path); break;
      case DropKind::kArchive:
        settings_.WriteProfileString(kSettingsSection, "Archive", path);
        PlayListCommand();
        break;
      case DropKind::kMessage: {
        const DropBox box = DropMessage(path);
        wxMessageBox(FromUtf8(box.text), FromUtf8(box.title), wxOK, this);
        break;
      }
    }
    if (ends) break;
  }
  // A skin may have changed the whole look, so everything is redrawn at once.
  Refresh(true);
  Update();
  if (closeRequested_ && handlerDepth_ == 1) CallAfter([this] { Close(); });
}

// --- Timer, remote commands, shutdown -------------------------------------------

void CPlayerDlg::OnTimer(wxTimerEvent&) {
  HandlerScope scope(handlerDepth_);
  control_.PlayerTick();  // its last step feeds the title
  // The timer starts before InitDialog has created mediaKeys_, so a tick may find it empty.
  if (mediaKeys_) mediaKeys_->Publish();
  // The regular tick also picks up a close request left over from handlers that do not test for
  // one themselves, such as RemotePlay.
  if (closeRequested_ && handlerDepth_ == 1) CallAfter([this] { Close(); });
}

// The two kinds of core behave differently. The built-in one is left alone while it plays or when
// no song is loaded. A plug-in core is stopped if its output is playing and then started again
// with the song stored under "Label"; an empty label does nothing.
void CPlayerDlg::RemotePlay() {
  HandlerScope scope(handlerDepth_);
  PlayerState& state = control_.state;
  if (state.core == CoreKind::kBuiltIn) {
    if (!state.song_loaded || audio_.IsPlaying()) return;
    // The device is opened only if it is closed, and if that fails the sound is not started.
    if (audio_.IsOpen() || audio_.OpenAudio(state.format)) audio_.StartAudio();
    return;
  }
  const std::string label = settings_.GetProfileString(kSettingsSection, "Label", "");
  if (label.empty()) return;
  if (plugins_.OutputIsPlaying()) plugins_.PluginStop(state.core);
  plugins_.PluginPlay(state.core, label);
}

void CPlayerDlg::RemoteQuit() {
  // Posted so that the caller's own callback can return before the window and its media key object
  // are taken down.
  CallAfter([this] { Close(); });
}

// With a handler still running, the close is noted and vetoed, and the outermost handler or the
// next timer tick asks for it again. A close that cannot be vetoed goes ahead at once.
void CPlayerDlg::OnClose(wxCloseEvent& event) {
  if (handlerDepth_ > 0) {
    // A handler below us on the stack is waiting in an event pump: let its
    // waits end now and close once it has returned.
    closeRequested_ = true;
    // Ends the loop in SleepFor early, so the waiting handler returns sooner.
    closing_ = true;
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
  }
  // Runs before Destroy, which delays the deletion of a top-level window; the destructor later
  // sees shutDown_ and does not repeat the work.
  ShutDown();
  Destroy();
}

void CPlayerDlg::ShutDown() {
  // Set first, so the destructor cannot start a second shutdown.
  shutDown_ = true;
  closing_ = true;
  if (tray_) tray_->Hide();
  // The timer stops before the objects its tick uses are released. The level meter may still ask
  // for a reading after mixer_ is gone, and its callback then answers -1.
  timer_.Stop();
  mixer_.reset();
  mediaKeys_.reset();
  scrollingTitle_->Stop();
  const wxPoint where = GetPosition();
  settings_.WriteProfileInt(kSettingsSection, "VertPos", where.y);
  settings_.WriteProfileInt(kSettingsSection, "HorizPos", where.x);
  settings_.WriteProfileString(kSettingsSection, "Label", std::nullopt);
  settings_.WriteProfileString(kSettingsSection, "GetInfo", std::nullopt);
  // The length belongs to the song just forgotten; left behind it would
  // describe no song at the next start.
  settings_.WriteProfileString(kSettingsSection, "spclength", std::nullopt);
  audio_.CloseAudio();
  // The two flags are tested separately because they tell which plug-in core was started and still
  // has to be stopped.
  if (control_.state.zsnes_playing) plugins_.PluginStop(CoreKind::kZsnes);
  if (control_.state.spctool_playing) plugins_.PluginStop(CoreKind::kSpcTool);
  RemoveTrayIcon();
  // Taken at the end so that it is the format last in use, including changes made while the
  // program ran.
  finalFormat_ = control_.state.format;
}

// --- PlayerHost -----------------------------------------------------------------

std::string CPlayerDlg::TitleLine() const { return ToUtf8(title_->GetLabel()); }

void CPlayerDlg::SetTitleLine(const std::string& text) {
  // '&' would be taken for a mnemonic.
  title_->SetLabel(wxControl::EscapeMnemonics(FromUtf8(text)));
}

void CPlayerDlg::SetCaption(const std::string& text) { SetTitle(FromUtf8(text)); }

void CPlayerDlg::ShowTime(const std::string& timeText) {
  // The text goes in as an argument, never as the format: a "%" in it would be read as one.
  DDX_LedText(false, this, 1063, "%s", timeText.c_str());
}

void CPlayerDlg::ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) {
  wxMessageBox(FromUtf8(text), FromUtf8(title),
               wxOK | (icon == MessageIcon::kError ? wxICON_ERROR : wxICON_INFORMATION), this);
}

// A hidden display stays hidden, but the meter is started in either case.
void CPlayerDlg::RestartLevelDisplay() {
  const bool shown = level_->IsShown();
  level_->Hide();
  if (shown) level_->Show();
  meter_->Start();
}

void CPlayerDlg::ShowOpenFileDialog() { PlayFileCommand(); }

// Exactly one of the two title controls is visible. title_ keeps the text even while hidden, so
// SetTitleLine has to write to that one alone, and the scrolling control is given its text from
// there.
void CPlayerDlg::UpdateTitleMarquee() {
  if (!FlagTextIsOn(settings_.GetProfileString(kSettingsSection, "ScrollTitle", "1"))) {
    scrollingTitle_->Hide();
    title_->Show();
    return;
  }
  title_->Hide();
  scrollingTitle_->Show();
  // GetLabelText undoes the escaping done by SetTitleLine, so a label stored as "A && B" scrolls
  // as "A & B".
  scrollingTitle_->OfferTitle(ToUtf8(title_->GetLabelText()), settings_.GetProfileString(kSettingsSection, "Label", ""),
                              settings_.GetProfileString(kSettingsSection, "spclength", "0"));
}

// Lets a waiting playback command keep the window alive. Handlers can run nested inside this call,
// a close among them, and that is the case HandlerScope exists for. Without an active event loop
// only the posted events are processed.
void CPlayerDlg::PumpEvents() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  bool dispatched = false;
  // A bounded number per call, so the waiting command notices its time is up.
  for (int i = 0; loop && i < 64 && loop->Pending(); ++i) {
    loop->Dispatch();
    dispatched = true;
  }
  // Calls posted with CallAfter sit in a separate queue and would otherwise wait until the command
  // has ended.
  if (wxTheApp) wxTheApp->ProcessPendingEvents();
  // Gives up the processor for a moment when no event was waiting, so a caller that loops on this
  // function does not spin.
  if (!dispatched) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Blocks without pumping events. It sleeps in slices of at most 10 ms and looks at closing_ before
// each, so a wait of 25 ms takes slices of about 10, 10 and 5. A wait of zero or less returns at
// once.
void CPlayerDlg::SleepFor(int32_t milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!closing_.load()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    // The type is spelled out because the two durations have different types and std::min could
    // not deduce a common one.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(10),
                                                                                until - now));
  }
}

}  // namespace sorvel::ui
