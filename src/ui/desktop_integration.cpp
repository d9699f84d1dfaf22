/*
 * Runs the file-type and add-on commands for a window and reports their outcome in message boxes.
 * The two file-type commands first look up the user's data folder; a failed lookup becomes a
 * failed result and is shown like any other. The toggles build a dialog adapter and a fresh set of
 * folders for each call, then pass them to the installer together with the settings and the wanted
 * state.
 */
#include "desktop_integration.h"

#include <pwd.h>
#include <unistd.h>

#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <cstdlib>

#include "extras/file_types.h"
#include "files/user_folders.h"

namespace sorvel::ui {

namespace {

// Gives the installers a way to ask and tell without knowing the window toolkit. Each toggle makes
// one on its stack with a borrowed parent, so an installer must not keep the reference after it
// returns.
class MessageBoxDialogs final : public AddOnDialogs {
 public:
  explicit MessageBoxDialogs(wxWindow* parent) : parent_(parent) {}
  void Message(const std::string& text, const std::string& caption) override {
    wxMessageBox(wxString::FromUTF8(text.c_str()), wxString::FromUTF8(caption.c_str()), wxOK, parent_);
  }
  std::optional<std::filesystem::path> ChooseFolder(const std::string& prompt) override {
    wxDirDialog chooser(parent_, wxString::FromUTF8(prompt.c_str()), wxEmptyString, wxDD_DIR_MUST_EXIST);
    // Anything but OK counts as no choice, so an installer can tell a cancelled chooser from a
    // picked folder.
    if (chooser.ShowModal() != wxID_OK) return std::nullopt;
    return std::filesystem::path(chooser.GetPath().utf8_string());
  }

 private:
  wxWindow* parent_;
};

std::filesystem::path ProgramPath() { return wxStandardPaths::Get().GetExecutablePath().utf8_string(); }

AddOnFolders Folders() {
  // Lookups that fail raise no error here: the home or info tip folder then keeps the value that
  // AddOnFolders starts with.
  AddOnFolders folders;
  folders.programFolder = ProgramPath().parent_path();
  // The home folder: $HOME when it is absolute, else the user's password entry.
  const char* variable = std::getenv("HOME");
  if (variable && variable[0] == '/') {
    folders.home = variable;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
    folders.home = entry->pw_dir;
  }
  if (auto data = SorvelFolderPath(UserFolder::kData)) folders.infoTipFolder = *data;
  return folders;
}

void ShowResult(wxWindow* parent, const FileTypeResult& result, const char* doneText) {
  if (result.ok) {
    wxMessageBox(doneText, kRegisteredCaption, wxOK, parent);
  } else {
    wxMessageBox("The file types could not be registered:\n" + wxString::FromUTF8(result.error.c_str()), "Error",
                 wxOK | wxICON_ERROR, parent);
  }
}

}  // namespace

void RegisterFileTypesCommand(wxWindow* parent) {
  std::string why;
  const std::optional<std::filesystem::path> data = UserFolderPath(UserFolder::kData, &why);
  if (!data) {
    // With ok false the reason is shown and the success text goes unused.
    ShowResult(parent, {false, why}, kRegisteredText);
    return;
  }
  ShowResult(parent, RegisterFileTypes(*data, ProgramPath()), kRegisteredText);
}

void UnregisterFileTypesCommand(wxWindow* parent) {
  std::string why;
  const std::optional<std::filesystem::path> data = UserFolderPath(UserFolder::kData, &why);
  ShowResult(parent, data ? UnregisterFileTypes(*data) : FileTypeResult{false, why}, kUnregisteredText);
}

void InternetPluginToggle(wxWindow* parent, SettingsStore& settings, bool install) {
  MessageBoxDialogs dialogs(parent);
  ToggleBrowserPlugin(BrowserPlugin::kSpc, install, Folders(), settings, dialogs);
}

void NsfPluginToggle(wxWindow* parent, SettingsStore& settings, bool install) {
  MessageBoxDialogs dialogs(parent);
  ToggleBrowserPlugin(BrowserPlugin::kNsf, install, Folders(), settings, dialogs);
}

void ExplorerToolTipToggle(wxWindow* parent, SettingsStore& settings, bool install) {
  MessageBoxDialogs dialogs(parent);
  ToggleInfoTip(install, Folders(), settings, dialogs);
}

}  // namespace sorvel::ui
