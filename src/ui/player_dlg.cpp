#include "player_dlg.h"

#include <sys/resource.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/html/helpctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "emulation/sound_unit.h"
#include "playback/plugin_cores.h"
#include "settings/player_settings.h"
#include "settings/settings_store.h"
#include "skin/led_colors.h"
#include "skin/skin_text.h"
#include "songfiles/song_title.h"
#include "led_display.h"
#include "level_meter.h"
#include "media_keys.h"
#include "mixer_sliders.h"
#include "picture_button.h"
#include "plain_slider.h"
#include "player_dlg_parts.h"
#include "scrolling_title.h"
#include "skin_art.h"
#include "skin_button.h"
#include "tray_icon.h"

namespace sorvel::ui {

namespace {

constexpr char kTrayTip[] = "Sorvel 2.8 - Right click for menu, Double click to open a file.";
constexpr int kTimerId = 1;
constexpr char kReconnectNotice[] = "reconnected to the sound server";
constexpr int kReconnectNoticeSeconds = 5;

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

CPlayerDlg::CPlayerDlg(PlayerWindowContext context)
    : settings_(context.settings),
      plugins_(context.plugins),
      options_(context.options),
      engine_(context.engine),
      commandLineFile_(std::move(context.commandLineFile)),
      timer_(this, kTimerId) {
  topmost_ = IsSettingOn(settings_.GetProfileString(kSettingsSection, "OnTop", "0"));
  long style = wxFRAME_SHAPED | wxBORDER_NONE | wxCLIP_CHILDREN;
  // View style 1 has no taskbar button.
  if (settings_.GetProfileString(kSettingsSection, "ViewStyle", "1") == "1") style |= wxFRAME_NO_TASKBAR;
  if (topmost_) style |= wxSTAY_ON_TOP;
  Create(nullptr, wxID_ANY, "Sorvel", wxDefaultPosition, wxSize(kWindowWidth, kWindowHeight), style);
  SetClientSize(kWindowWidth, kWindowHeight);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBitmap(kDefaultBackgroundBitmap, DrawMode::kTile);
  titleBar_[0] = ArtBitmap("TitleBar1");
  titleBar_[1] = ArtBitmap("TitleBar");
  CreateControls();
  BindEvents();
  AcceptDroppedFiles();
  engine_.AttachView(this);
}

// Covers a window that is destroyed without passing through OnClose. The child windows still exist
// in this body, so ShutDown can use them.
CPlayerDlg::~CPlayerDlg() {
  if (!shutDown_) ShutDown();
}

void CPlayerDlg::BindEvents() {
  Bind(wxEVT_TIMER, &CPlayerDlg::OnTimer, this, kTimerId);
  Bind(wxEVT_CLOSE_WINDOW, &CPlayerDlg::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CPlayerDlg::OnCharHook, this);
  Bind(wxEVT_PAINT, &CPlayerDlg::OnPaint, this);
  Bind(wxEVT_ACTIVATE, &CPlayerDlg::OnActivate, this);
  Bind(wxEVT_SHOW, &CPlayerDlg::OnShow, this);
  Bind(wxEVT_ICONIZE, &CPlayerDlg::OnIconize, this);
  Bind(wxEVT_LEFT_DOWN, &CPlayerDlg::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CPlayerDlg::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CPlayerDlg::OnMotion, this);
  Bind(wxEVT_LEFT_DCLICK, &CPlayerDlg::OnLeftDoubleClick, this);
  Bind(wxEVT_RIGHT_DOWN, &CPlayerDlg::OnRightDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPlayerDlg::OnCaptureLost, this);
  Bind(wxEVT_MENU, &CPlayerDlg::OnCommand, this);
  Bind(wxEVT_BUTTON, &CPlayerDlg::OnCommand, this);
}

// --- Start-up -------------------------------------------------------------------

void CPlayerDlg::InitDialog() {
  trayTip_ = kTrayTip;
  GreetOnBirthday();
  engine_.BeginSession();
  RaisePriority();
  SetBackgroundColour(*wxBLACK);
  BuildOptions();
  ApplyViewStyle(ViewStyleValue(settings_.GetProfileString(kSettingsSection, "ViewStyle", "1")));
  InstallAccelerators();
  SetUpTimeDisplay();
  SetProgramIcons();
  SetTopmost(IsSettingOn(settings_.GetProfileString(kSettingsSection, "OnTop", "")));
  ApplyCursor();
  ApplyTooltips(IsSettingOn(settings_.GetProfileString(kSettingsSection, "ShowTools", "1")));
  StartTimers();
  StartLevelDisplay();
  BindSliders();
  RestoreSkin();  // the skin of the last run: buttons, colours, background, outline
  LoadPictureButtons();
  SetCaption("Sorvel");
  StartMediaKeys();
  PlayCommandLineFile();
  FillFormatBox();
  PlaceWindow();
  Show();
}

void CPlayerDlg::GreetOnBirthday() {
  if (IsBirthdayGreetingDay(std::time(nullptr))) {
    wxMessageBox(kBirthdayText, wxTheApp->GetAppName(), wxOK, nullptr);
  }
}

void CPlayerDlg::RaisePriority() {
  // A higher priority keeps the sound from stuttering when the desktop is
  // busy; an ordinary user may not raise it, and the player runs as well without.
  (void)setpriority(PRIO_PROCESS, 0, -10);
}

void CPlayerDlg::BuildOptions() {
  // The options tree, from the fields (the output format corrected on the way).
  BuildOptionTree(optionModel_);
  SetInitialOptionValues(optionModel_, options_, settings_.GetProfileInt(kSettingsSection, "SPCEngine", 1),
                         engine_.Interpolation(), engine_.State().format);
}

void CPlayerDlg::SetUpTimeDisplay() {
  skin_.led = LedSchemeForTimeBmp(settings_.GetProfileString(kSettingsSection, "TimeBMP", "1"));
  ApplyTimeColours();
  time_->Show(IsSettingOn(settings_.GetProfileString(kSettingsSection, "DisTime", "1")));
  ShowTime(engine_.State().time_text);
}

void CPlayerDlg::SetProgramIcons() {
  wxIconBundle icons;
  icons.AddIcon(MakeProgramIcon(32));
  icons.AddIcon(MakeProgramIcon(16));
  icons.AddIcon(MakeProgramIcon(48));
  SetIcons(icons);
}

void CPlayerDlg::ApplyTooltips(bool enabled) {
  wxToolTip::Enable(enabled);
  if (!enabled) return;
  for (const Tip& tip : kTooltips) {
    if (wxWindow* control = FindWindow(tip.id)) control->SetToolTip(tip.text);
  }
}

void CPlayerDlg::StartTimers() {
  // The once-a-second tick, and the scrolling title's steps (run while it is on screen).
  timer_.Start(1000);
  scrollingTitle_->SetInterval(100);
}

void CPlayerDlg::StartLevelDisplay() {
  // It runs while a song plays (UpdateActivity).
  level_->Show(IsSettingOn(settings_.GetProfileString(kSettingsSection, "VolDis", "1")));
}

void CPlayerDlg::BindSliders() {
  // Bound to our stream's volume and balance (disabled while there is none).
  volume_->Disable();
  balance_->Disable();
  mixer_ = std::make_unique<CMixerSliders>(this, volume_, balance_, true);
}

void CPlayerDlg::LoadPictureButtons() {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->SetPictures(ArtBitmap(kBitmapButtons[i].normal), ArtBitmap(kBitmapButtons[i].pressed));
  }
}

void CPlayerDlg::StartMediaKeys() {
  // Media keys and desktop media widgets (MPRIS on the session bus).
  mediaKeys_ = std::make_unique<CMediaKeys>(this, engine_, settings_, [this] { return TitleLine(); });
}

void CPlayerDlg::PlayCommandLineFile() {
  if (commandLineFile_.empty()) return;
  HandlerScope scope(handlerDepth_);
  if (PlaySongSet(commandLineFile_)) return;
  engine_.LoadAndPlay(commandLineFile_);
}

void CPlayerDlg::UpdateActivity() {
  if (shutDown_) return;
  const bool onScreen = IsShown() && !IsIconized();
  const bool metering = onScreen && level_->IsShown() && engine_.State().Playing();
  if (!metering) {
    meter_->Stop();  // dark after a stop or a pause
  } else if (!meter_->Running()) {
    meter_->Start();
  }
  if (mixer_) mixer_->SetMetering(metering);
  // The title runs while a song plays; stopped or paused it stands still.
  if (onScreen && scrollingTitle_->IsShown() && engine_.State().Playing()) {
    scrollingTitle_->Start();
  } else {
    scrollingTitle_->Stop();
  }
}

void CPlayerDlg::OnShow(wxShowEvent& event) {
  // Each time the window is shown (at start, back from the tray) it goes to
  // its stored place, once the window manager has mapped it.
  if (event.IsShown()) CallAfter([this] { PlaceWindow(); });
  CallAfter([this] { UpdateActivity(); });
  event.Skip();
}

void CPlayerDlg::OnIconize(wxIconizeEvent& event) {
  CallAfter([this] { UpdateActivity(); });
  event.Skip();
}

// --- Timer, remote commands, shutdown -------------------------------------------

void CPlayerDlg::OnTimer(wxTimerEvent&) {
  HandlerScope scope(handlerDepth_);
  TakeSongSetRequest();
  engine_.Tick();  // its last step feeds the title
  if (engine_.TakeAudioReconnected()) {
    reconnectNoticeTicks_ = kReconnectNoticeSeconds;
    SetCaption(caption_);
  } else if (reconnectNoticeTicks_ > 0 && --reconnectNoticeTicks_ == 0) {
    SetCaption(caption_);
  }
  if (mediaKeys_) mediaKeys_->Publish();
  UpdateActivity();
  if (closeRequested_ && handlerDepth_ == 1) CallAfter([this] { Close(); });
}

void CPlayerDlg::RemotePlay() {
  HandlerScope scope(handlerDepth_);
  engine_.ResumeCurrentSong();
  UpdateActivity();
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
  shutDown_ = true;
  closing_ = true;
  if (tray_) tray_->Hide();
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
  engine_.EndSession();
  engine_.AttachView(nullptr);
  RemoveTrayIcon();
}

// --- OptionsWindow --------------------------------------------------------------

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

void CPlayerDlg::EnableTooltips(bool enabled) { ApplyTooltips(enabled); }

void CPlayerDlg::SetFormatBox(const FormatBoxText& text) {
  const std::optional<std::string>* lines[3] = {&text.channels, &text.rate, &text.width};
  for (int i = 0; i < 3; ++i) {
    // An absent text leaves its label alone: with only the rate present, format_[1] changes and
    // the other two keep what they show.
    if (*lines[i]) format_[i]->SetLabel(FromUtf8(**lines[i]));
  }
}

bool CPlayerDlg::BuiltInOutputRunning() const { return engine_.BuiltInOutputRunning(); }

void CPlayerDlg::ReopenAudio(const SoundFormat& format, bool restartOutput) {
  if (engine_.ReopenAudio(format, restartOutput)) return;
  ShowMessage("The sound device would not open in the new format: " + engine_.AudioError(), "Sorvel",
              MessageIcon::kError);
}

// --- PlayerHost -----------------------------------------------------------------

std::string CPlayerDlg::TitleLine() const { return ToUtf8(title_->GetLabel()); }

void CPlayerDlg::SetTitleLine(const std::string& text) {
  // '&' would be taken for a mnemonic.
  title_->SetLabel(wxControl::EscapeMnemonics(FromUtf8(text)));
}

void CPlayerDlg::SetCaption(const std::string& text) {
  caption_ = text;
  // For a few seconds after the sound server came back, the caption says so (the song played on).
  SetTitle(FromUtf8(reconnectNoticeTicks_ > 0 ? text + " - " + kReconnectNotice : text));
}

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

void CPlayerDlg::UpdateTitleMarquee() {
  if (!FlagTextIsOn(settings_.GetProfileString(kSettingsSection, "ScrollTitle", "1"))) {
    scrollingTitle_->Hide();
    title_->Show();
    UpdateActivity();
    return;
  }
  title_->Hide();
  scrollingTitle_->Show();
  UpdateActivity();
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

void CPlayerDlg::SleepFor(int32_t milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!closing_.load()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(10), until - now));
  }
}

}  // namespace sorvel::ui
