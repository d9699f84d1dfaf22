// The player window's commands, menus and keys: accelerator table 253, the
// keys the window takes itself, menu 131 in its long and short forms, and the
// commands behind them.
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <memory>

#include "playback/plugin_cores.h"
#include "settings/player_settings.h"
#include "settings/settings_store.h"
#include "songfiles/song_kind.h"
#include "about_dlg.h"
#include "core_tweak_dlg.h"
#include "dlg_options.h"
#include "library_dlg.h"
#include "player_dlg.h"
#include "player_dlg_parts.h"
#include "playlist_dlg.h"
#include "skin_art.h"
#include "tag_editor_dlg.h"
#include "web_browser.h"

namespace sorvel::ui {

namespace {

constexpr char kNoAudioSettingsText[] = "The audio output core has no settings window.";

}  // namespace

// --- Keys -----------------------------------------------------------------------

void CPlayerDlg::InstallAccelerators() {
  const wxAcceleratorEntry keys[] = {
      {wxACCEL_NORMAL, 'B', kCmdNext},
      {wxACCEL_NORMAL, 'C', kCmdPause},
      {wxACCEL_ALT, 'E', kCmdPlayListKey},
      {wxACCEL_ALT, 'G', kCmdCoreTweakKey},
      {wxACCEL_NORMAL, 'P', kCmdPlayFileKey},
      {wxACCEL_ALT, 'T', kCmdWebBrowserKey},
      {wxACCEL_NORMAL, 'V', kCmdStop},
      {wxACCEL_NORMAL, WXK_WINDOWS_MENU, kCmdCornerMenu},
      {wxACCEL_NORMAL, WXK_MENU, kCmdCornerMenu},  // what wxGTK sends for the Menu key
      {wxACCEL_NORMAL, WXK_END, kCmdExitKey},
      {wxACCEL_NORMAL, WXK_F2, kCmdAdvancedAudioKey},
      {wxACCEL_NORMAL, WXK_F3, kCmdAddOnsKey},
      {wxACCEL_ALT, WXK_F3, kCmdFileInfoKey},
      {wxACCEL_NORMAL, WXK_F4, kCmdAboutKey},
      {wxACCEL_NORMAL, WXK_F5, kCmdSkinSelectorKey},
      {wxACCEL_NORMAL, WXK_F7, kCmdSkinDefaultKey},
      {wxACCEL_NORMAL, 'X', kCmdPlay},
      {wxACCEL_NORMAL, 'Z', kCmdPrevious},
      {wxACCEL_CTRL, 'L', kCmdLibrary},
      {wxACCEL_NORMAL, '`', kCmdHideToTray},  // the character, whichever key makes it
  };
  wxAcceleratorEntry table[std::size(keys)];
  for (size_t i = 0; i < std::size(keys); ++i) {
    table[i].Set(keys[i].GetFlags(), keys[i].GetKeyCode(), WxIdOfCommand(keys[i].GetCommand()));
  }
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(table)), table));
}

void CPlayerDlg::OnCharHook(wxKeyEvent& event) {
  // Keys pressed while a menu is open are the menu's: Escape closes the menu,
  // not the program. Keys of the player's other windows (help viewer, browser,
  // playlist) reach this hook on their way up; they are theirs as well.
  auto* origin = dynamic_cast<wxWindow*>(event.GetEventObject());
  if (menuOpen_ || (origin && wxGetTopLevelParent(origin) != this)) {
    event.Skip();
    return;
  }
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE: Close(); return;  // Escape ends the program
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return;  // Enter does nothing
    case WXK_F1: {                  // the window's help request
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
      case kCmdAdvancedAudio: return 141;
      case kCmdContents: return 142;
      case kCmdPreferences: return 144;
      case kCmdPlayFile: return 145;
      default: break;
    }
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
    if (const int resource = picture(id)) item->SetBitmap(MakeMenuPicture(resource));
    menu->Append(item);
  };
  // GTK shows no pictures in menus, so a state is a check mark.
  auto addCheck = [&](wxMenu* menu, int id, const char* label, bool checked) {
    menu->AppendCheckItem(WxIdOfCommand(id), wxString::FromUTF8(label))->Check(checked);
  };
  auto* menu = new wxMenu;
  add(menu, kCmdPlayFile, "P&lay File\tP");
  add(menu, kCmdFileInfo, "View &File Info\tAlt+F3");
  menu->AppendSeparator();
  // The player's other windows; a new window's command goes with them.
  add(menu, kCmdPlayList, "&Play List\tAlt+E");
  add(menu, kCmdLibrary, "Library...\tCtrl+L");
  // wx reads the key after the tab and takes no leading space.
  add(menu, kCmdCoreTweak, "Alter SPC core\tAlt+G");
  add(menu, kCmdWebBrowser, "Web Browser\tAlt+T");
  auto* options = new wxMenu;
  add(options, kCmdPreferences, "&Preferences\\Cores\tF1");
  add(options, kCmdAdvancedAudio, "A&dvanced Audio Settings\tF2");
  add(options, kCmdAddOns, "Add-ons\tF3");
  options->AppendSeparator();
  addCheck(options, kCmdAlwaysOnTop, "Always &On Top", topmost_);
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

void CPlayerDlg::ShowMenu(wxMenu& menu, const wxPoint& where) {
  menuOpen_ = true;
  PopupMenu(&menu, where);
  menuOpen_ = false;
}

// --- Commands -------------------------------------------------------------------

void CPlayerDlg::OnCommand(wxCommandEvent& event) {
  HandlerScope scope(handlerDepth_);
  switch (CommandOfWxId(event.GetId())) {
    case kCmdPlayFile:
    case kCmdPlayFileKey:
    case 1021: PlayFileCommand(); break;
    case kCmdFileInfo:
    case kCmdFileInfoKey: FileInfoCommand(); break;
    case kCmdPlayList:
    case kCmdPlayListKey:
    case 1043: PlayListCommand(); break;
    case kCmdLibrary: CLibraryDlg::ShowLibrary(this, settings_); break;
    case kCmdCoreTweak:
    case kCmdCoreTweakKey: CoreTweakCommand(); break;
    case kCmdWebBrowser:
    case kCmdWebBrowserKey: WebBrowserCommand(this, settings_); break;
    case kCmdPreferences:
    case kCmdAddOns:
    case kCmdAddOnsKey: PreferencesCommand(); break;
    case kCmdAdvancedAudio:
    case kCmdAdvancedAudioKey: AdvancedAudioCommand(); break;
    case kCmdAlwaysOnTop: AlwaysOnTopCommand(); break;
    case kCmdContents: ContentsCommand(); break;
    case kCmdSkinSelector:
    case kCmdSkinSelectorKey: ChooseSkin(); break;
    case kCmdSkinDefault:
    case kCmdSkinDefaultKey: ApplyBuiltInSkin(1); break;
    case kCmdSkinSlime: ApplyBuiltInSkin(2); break;
    case kCmdSkinGeared: ApplyBuiltInSkin(3); break;
    case kCmdSkinWaterWave: ApplyBuiltInSkin(4); break;
    case kCmdSkinFlared: ApplyBuiltInSkin(5); break;
    case kCmdAbout:
    case kCmdAboutKey: AboutCommand(); break;
    case kCmdExit:
    case kCmdExitKey:
    case 1023: Close(); break;
    case kCmdPlay:
    case 1013: engine_.Play(); break;
    case kCmdPause:
    case 1014: engine_.Pause(); break;
    case kCmdStop:
    case 1015: engine_.Stop(); break;
    case kCmdPrevious:
    case 1012: engine_.Previous(); break;
    case kCmdNext:
    case 1070: engine_.Next(); break;
    case kCmdHideToTray:
    case kCmdMinimize:
    case 1024: HideToTray(); break;
    case kCmdCornerMenu: {
      std::unique_ptr<wxMenu> menu(MakePopupMenu(false));
      ShowMenu(*menu, ScreenToClient(wxPoint(0, 0)));
      break;
    }
    case 1061: {
      std::unique_ptr<wxMenu> menu(MakePopupMenu(false));
      ShowMenu(*menu, ScreenToClient(wxGetMousePosition()));
      break;
    }
    default: event.Skip(); break;
  }
  UpdateActivity();
  if (closeRequested_ && handlerDepth_ == 1) CallAfter([this] { Close(); });
}

void CPlayerDlg::ShowLater(const wxString& window) {
  wxMessageBox("The " + window + " is not part of this version of Sorvel yet.", "Sorvel", wxOK | wxICON_INFORMATION,
               this);
}

void CPlayerDlg::AboutCommand() {
  CAboutDlg about(this, settings_);
  about.ShowModal();
}

void CPlayerDlg::PlayFileCommand() {
  const std::string folder = settings_.GetProfileString(kSettingsSection, "Path", "");
  wxFileDialog dialog(this, kOpenDialogTitle, FromUtf8(folder), wxEmptyString,
                      FromUtf8(CaseFreeWildcard(kOpenDialogFilter)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  dialog.SetFilterIndex(0);
  if (dialog.ShowModal() != wxID_OK) return;
  const std::string path = ToUtf8(dialog.GetPath());
  settings_.WriteProfileString(kSettingsSection, "Path", FolderOfPath(path));
  if (IsArchivePath(path)) {
    OpenPlaylistOn(path);
    return;
  }
  engine_.LoadAndPlay(path);
}

void CPlayerDlg::PlayListCommand() {
  settings_.WriteProfileString(kSettingsSection, "PlayListView", "1");
  // At most one playlist: a new one, reading its settings afresh, replaces the one there is.
  if (playlist_) static_cast<CPlaylistDlg*>(playlist_.get())->Dismiss();
  auto* playlist = new CPlaylistDlg(this, settings_);
  playlist_ = playlist;
  playlist->InitDialog();
}

void CPlayerDlg::OpenPlaylistOn(const std::string& archive) {
  settings_.WriteProfileString(kSettingsSection, "Archive", archive);
  PlayListCommand();
}

bool CPlayerDlg::PlaySongSet(const std::string& path) {
  // No loader takes an archive: its songs are played from the playlist, extracted one by one.
  if (SongFileKindOf(path) != SongFileKind::kArchive) return false;
  OpenPlaylistOn(path);
  static_cast<CPlaylistDlg*>(playlist_.get())->PlayFirstRow();
  return true;
}

void CPlayerDlg::TakeSongSetRequest() {
  // A set handed in through "PlaySPC" (by a second copy, by the desktop's media controls) goes
  // to the playlist; the tick would only refuse it.
  const std::string request = settings_.GetProfileString(kSettingsSection, "PlaySPC", "");
  if (SongFileKindOf(request) != SongFileKind::kArchive) return;
  settings_.WriteProfileString(kSettingsSection, "PlaySPC", std::nullopt);
  PlaySongSet(request);
}

void CPlayerDlg::ContentsCommand() {
  // The help book: beside the program in the build tree, in the installed
  // share folder, or in the source tree this program was built from.
  const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
  const wxString folders[] = {program.GetPath() + "/help", program.GetPath() + "/../share/sorvel/help",
                              SORVEL_SOURCE_HELP_DIR};
  for (const wxString& folder : folders) {
    if (!wxDirExists(folder)) continue;
    wxString book;
    if (!wxDir(folder).GetFirst(&book, "*.hhp", wxDIR_FILES)) continue;
    if (!help_) help_ = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, this);
    if (help_->AddBook(wxFileName(folder, book), false)) {
      help_->DisplayContents();
      return;
    }
  }
  wxMessageBox("The help book of Sorvel was not found.", "Sorvel", wxOK | wxICON_ERROR, this);
}

void CPlayerDlg::AdvancedAudioCommand() {
  if (!plugins_.IsOutputAvailable()) {
    ShowLater("plug-in cores' audio settings window");
  } else if (!plugins_.OutputHasSettingsWindow()) {
    wxMessageBox(kNoAudioSettingsText, "Sorvel", wxOK | wxICON_INFORMATION, this);
  } else {
    plugins_.OutputConfigure(GetHandle());
  }
}

void CPlayerDlg::AlwaysOnTopCommand() {
  options_.onTop = options_.onTop != 0 ? 0 : 1;
  SetTopmost(!topmost_);
  if (topmost_) Raise();
}

// --- Options, tag editor, core tweak ------------------------------------------

void CPlayerDlg::PreferencesCommand() {
  const wxPoint where = GetPosition();
  settings_.WriteProfileInt(kSettingsSection, "VertPos", where.y);
  settings_.WriteProfileInt(kSettingsSection, "HorizPos", where.x);
  OptionsDialogActions actions;
  actions.advancedConfig = [this] { AdvancedAudioCommand(); };
  sorvel::PreferencesCommand(optionModel_, settings_, {options_, engine_.State(), engine_.Interpolation()}, *this, [&] {
    CDlgOptions dialog(this, optionModel_, settings_, actions);
    return dialog.ShowModal() == kOptionsSaveId;
  });
}

void CPlayerDlg::FileInfoCommand() {
  CTagEditorDlg dialog(this, settings_);
  dialog.ShowModal();
}

void CPlayerDlg::CoreTweakCommand() { CCoreTweakDlg::Open(this, settings_, plugins_, BuiltInUnit().dsp); }

}  // namespace sorvel::ui
