// The player window: template 102 on a borderless, shaped frame of 299 x 138
// pixels. It shows the song's title, the elapsed time and the output format,
// carries the transport buttons, menu 131 and accelerator table 253, takes
// dropped files, and runs the engine's once-a-second tick. It is the view
// through which the engine (owned by the application) reaches the screen.
//
// Its code is split by what a reader looks for:
//   player_dlg.cpp           making the window, its start-up steps, the tick,
//                            closing, and what the engine and the options ask of it
//   player_dlg_layout.cpp    the controls' layout, drawing, colours, placement,
//                            the view style and the tray icon
//   player_dlg_commands.cpp  commands, menus and keys
//   player_dlg_mouse.cpp     mouse, dragging the window and dropped files
//   player_skin.cpp          skins
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "skin/skin_set.h"
#include "bitmap_dialog.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "options/option_model.h"
#include "options/player_options.h"
#include "playback/player_engine.h"
#include "playback/player_host.h"

class wxMenu;
class wxStaticText;
class wxHtmlHelpController;

namespace sorvel {
class CPlayerSettings;
class PluginCores;
class SettingsStore;
class CTrayNotifyIcon;
}  // namespace sorvel

namespace sorvel::ui {

class CLevelMeter;
class CMediaKeys;
class CMixerSliders;
class CLedDisplay;
class CPictureButton;
class CPlainSlider;
class CScrollingTitle;
class CSkinButton;

// Command ids of menu 131, accelerator table 253 and the window's buttons.
enum PlayerCommand {
  kCmdMinimize = 16,
  kCmdPlayFile = 32771,
  kCmdPlayFileKey = 32794,
  kCmdFileInfo = 32788,
  kCmdFileInfoKey = 32797,
  kCmdPlayList = 32790,
  kCmdPlayListKey = 32799,
  kCmdCoreTweak = 32818,
  kCmdCoreTweakKey = 32819,
  kCmdWebBrowser = 32807,
  kCmdWebBrowserKey = 32808,
  kCmdPreferences = 32775,
  kCmdAddOns = 32822,
  kCmdAddOnsKey = 32823,
  kCmdAdvancedAudio = 32774,
  kCmdAdvancedAudioKey = 32796,
  kCmdAlwaysOnTop = 32787,
  kCmdContents = 32776,
  kCmdSkinSelector = 32778,
  kCmdSkinSelectorKey = 32801,
  kCmdSkinDefault = 32781,
  kCmdSkinDefaultKey = 32806,
  kCmdSkinSlime = 32782,
  kCmdSkinGeared = 32803,
  kCmdSkinWaterWave = 32784,
  kCmdSkinFlared = 32785,
  kCmdAbout = 32773,
  kCmdAboutKey = 32798,
  kCmdExit = 32772,
  kCmdExitKey = 32800,
  kCmdPlay = 32791,
  kCmdPause = 32793,
  kCmdStop = 32792,
  kCmdPrevious = 32795,
  kCmdNext = 32804,
  kCmdHideToTray = 32802,
  kCmdCornerMenu = 32805,
  kCmdLibrary = 32830,
};

// wx takes menu ids only below 0x7fff, so the commands from 32768 up travel
// as their number less 30000 (2771 to 2823, clear of the control ids).
inline constexpr int kWxCommandOffset = 30000;
constexpr int WxIdOfCommand(int command) { return command >= 0x8000 ? command - kWxCommandOffset : command; }
constexpr int CommandOfWxId(int id) {
  return id >= 0x8000 - kWxCommandOffset && id < 3000 ? id + kWxCommandOffset : id;
}

// What the window needs from the application that makes it.
struct PlayerWindowContext {
  SettingsStore& settings;
  PluginCores& plugins;
  CPlayerSettings& options;
  PlayerEngine& engine;
  std::string commandLineFile;
};

class CPlayerDlg : public CBitmapDialog, public PlayerHost, public OptionsWindow {
 public:
  explicit CPlayerDlg(PlayerWindowContext context);
  ~CPlayerDlg() override;

  // The initialisation, run once after the window is made; shows the window. It takes the place
  // of wxWindow's (which only sends an init-dialog event); a frame never calls it by itself.
  void InitDialog() override;

  // The remote commands "play" and "quit".
  void RemotePlay();
  void RemoteQuit();

  // The engine the window shows and drives.
  PlayerEngine& Engine() { return engine_; }

  // A drop of files on the window, in the order given.
  void DropFiles(const std::vector<std::string>& paths);

  // Skins (player_skin.cpp).
  void ApplyBuiltInSkin(int number);
  void ApplyBitmapSkin(const std::string& path);
  void ApplyIniSkin(const std::string& path);
  void ResetSkinExtras();
  void RestoreSkin();
  void ChooseSkin();
  // The outline step: rebuilds the window's shape when the outline is dirty.
  void UpdateWindowOutline();

  // PlayerHost
  std::string TitleLine() const override;
  void SetTitleLine(const std::string& text) override;
  void SetCaption(const std::string& text) override;
  void ShowTime(const std::string& timeText) override;
  void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) override;
  void RestartLevelDisplay() override;
  void ShowOpenFileDialog() override;
  void UpdateTitleMarquee() override;
  void PumpEvents() override;
  void SleepFor(int32_t milliseconds) override;

  // OptionsWindow
  void SetOnTop(bool onTop) override;
  void ShowTimeDisplay(bool shown) override;
  void ShowTitle(const SongTitle& title) override;
  void ShowLevelDisplay(bool shown) override;
  void EnableTooltips(bool enabled) override;
  void SetFormatBox(const FormatBoxText& text) override;
  bool BuiltInOutputRunning() const override;
  void ReopenAudio(const SoundFormat& format, bool restartOutput) override;

 private:
  // The start-up steps of InitDialog, in the order it takes them.
  void GreetOnBirthday();
  void RaisePriority();
  void BuildOptions();
  void InstallAccelerators();
  void SetUpTimeDisplay();
  void SetProgramIcons();
  void ApplyTooltips(bool enabled);
  void StartTimers();
  void StartLevelDisplay();
  void BindSliders();
  void LoadPictureButtons();
  void StartMediaKeys();
  void PlayCommandLineFile();
  // Runs what has something to show and stops the rest: the level display
  // and its monitor, and the scrolling title's steps, only while a song
  // plays in a window on screen. Called after everything that may start,
  // stop or hide.
  void UpdateActivity();

  void CreateControls();
  void BindEvents();
  void ForwardMouse(wxWindow* child);
  void AcceptDroppedFiles();
  wxMenu* MakePopupMenu(bool longForm) const;
  void ShowMenu(wxMenu& menu, const wxPoint& where);
  void ApplyViewStyle(int32_t style) override;
  void CreateTrayIcon();
  void RemoveTrayIcon();
  void PlaceWindow();
  void FillFormatBox();
  void ApplyTimeColours();
  // Skins (player_skin.cpp).
  void WriteSkinChanges(const SkinSettingsChanges& changes);
  // Writes the changes, then shows the whole skin: buttons, colours, cursor, outline.
  void ShowSkin(const SkinSettingsChanges& changes);
  void LoadBackgroundFile(const std::string& path);
  void LoadSkinButtons();
  void ApplySkinColours();
  void RestartSliders();
  void ClearOutlineAndRebuild();
  void RedrawWindow();
  void ApplyCursor();
  void ShowLater(const wxString& window);
  void SetTopmost(bool topmost);
  void ShutDown();

  // Commands.
  void OnCommand(wxCommandEvent& event);
  void PlayFileCommand();
  void AdvancedAudioCommand();
  void AlwaysOnTopCommand();
  void HideToTray();
  void PlayListCommand();
  // A song set (an archive) opens in the playlist, listing its songs (Play File, a drop).
  void OpenPlaylistOn(const std::string& archive);
  // A set given to be played (the command line, "PlaySPC") also starts its first song; false
  // when `path` names no set.
  bool PlaySongSet(const std::string& path);
  // Before the tick: a set left in "PlaySPC" goes to PlaySongSet instead of the song loader.
  void TakeSongSetRequest();
  void ContentsCommand();
  void AboutCommand();
  // The options dialog, the tag editor and the core tweak dialog.
  void PreferencesCommand();
  void FileInfoCommand();
  void CoreTweakCommand();

  // Window messages.
  void OnTimer(wxTimerEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnActivate(wxActivateEvent& event);
  void OnShow(wxShowEvent& event);
  void OnIconize(wxIconizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnSetCursor(wxSetCursorEvent& event);
  // A mouse event of a child, with its position made relative to this window.
  wxPoint ClientPointOf(const wxMouseEvent& event) const;

  SettingsStore& settings_;
  PluginCores& plugins_;
  CPlayerSettings& options_;
  PlayerEngine& engine_;
  std::string commandLineFile_;

  bool topmost_ = false;
  bool active_ = false;
  bool shutDown_ = false;
  bool menuOpen_ = false;
  int handlerDepth_ = 0;          // handlers running playback control, nested ones included
  std::string caption_;           // the caption the title rule gives
  int reconnectNoticeTicks_ = 0;  // seconds the caption still says the sound server came back
  bool closeRequested_ = false;   // a close waits for them to return
  std::atomic<bool> closing_{false};
  wxTimer timer_;
  SkinSet skin_;
  wxBitmap titleBar_[2];  // inactive, active
  wxString trayTip_;
  std::unique_ptr<CTrayNotifyIcon> tray_;
  std::unique_ptr<wxHtmlHelpController> help_;
  wxWeakRef<wxFrame> playlist_;  // the playlist window (CPlaylistDlg), shown or hidden
  COptionModel optionModel_;     // the options tree's lines and values, built once

  // Dragging: where the pointer grabbed the window, relative to its corner.
  bool dragging_ = false;
  wxPoint grab_;

  wxStaticText* title_ = nullptr;              // 1022
  CScrollingTitle* scrollingTitle_ = nullptr;  // 1098
  CLedDisplay* time_ = nullptr;                // 1063
  wxStaticText* format_[3] = {};               // 1032, 1004, 1033
  wxWindow* level_ = nullptr;                  // 1027
  CPlainSlider* volume_ = nullptr;             // 1025
  CPlainSlider* balance_ = nullptr;            // 1026
  CLevelMeter* meter_ = nullptr;               // 1027, the same window as level_
  std::unique_ptr<CMixerSliders> mixer_;       // binds 1025 and 1026 to our stream
  std::unique_ptr<CMediaKeys> mediaKeys_;      // MPRIS on the session bus
  std::vector<CSkinButton*> skinButtons_;      // in SkinSet order
  std::vector<CPictureButton*> buttons_;       // minimise, close, menu
};

}  // namespace sorvel::ui
