/*
 * Copies add-on files from the program folder to where the browser or file manager looks for them,
 * or deletes them again, and records the outcome as "1" or "0" in the settings store. Both toggles
 * copy through CopyOnto and learn only success or failure from it, so a missing source and a
 * failed write lead to the same message. The filesystem calls report through error codes, which
 * turns a failed copy into a dialog text and a setting instead of an exception.
 */
#include "extras/addon_installers.h"

#include <system_error>

#include "settings/settings_store.h"

namespace sorvel {

namespace {

// Copies a regular file over target; false when the source is missing or the copy fails.
bool CopyOnto(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return false;
  // The error needs no check here: without the folder copy_file fails as well, and its result is
  // the one returned.
  std::filesystem::create_directories(target.parent_path(), error);
  return std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error) && !error;
}

std::string QuitText(const char* file) {
  return std::string("That proves it.  The ") + file +
         " file is NOT in the same directory as Sorvel.exe.  If you think it is, just put it into the plugins "
         "dir yourself!  I Quit.";
}

}  // namespace

void ToggleBrowserPlugin(BrowserPlugin plugin, bool install, const AddOnFolders& folders, SettingsStore& store,
                         AddOnDialogs& dialogs) {
  const char* file = plugin == BrowserPlugin::kSpc ? kSpcPluginFile : kNsfPluginFile;
  const char* setting = plugin == BrowserPlugin::kSpc ? "PluginInstalled" : "Plugin2Installed";
  // The message names the SPC plug-in's old file name, as the program always has.
  const char* quitName = plugin == BrowserPlugin::kSpc ? "Radirover.dll" : kNsfPluginFile;

  std::error_code error;
  const std::filesystem::path browserHome = folders.home / ".mozilla";
  // An empty home has to be caught first, because browserHome would then be a relative ".mozilla"
  // looked up in the current directory. Returning before any message or record leaves the setting
  // at its old value.
  if (folders.home.empty() || !std::filesystem::is_directory(browserHome, error)) return;  // no browser
  const std::filesystem::path browserTarget = browserHome / "plugins" / file;
  const std::filesystem::path source = folders.programFolder / file;
  auto record = [&](const char* value) { store.WriteProfileString(kSettingsSection, setting, value); };

  if (!install) {
    // The result is not looked at, so a file that was already gone still ends with "0" recorded.
    std::filesystem::remove(browserTarget, error);
    record("0");
    dialogs.Message("Plugin Un-Installed  :(", "*sniff*");
    return;
  }

  bool browserFailed = false;
  bool installed = false;
  if (CopyOnto(source, browserTarget)) {
    dialogs.Message("Netscape plugin installed", "Success");
    record("1");
    installed = true;
  } else {
    dialogs.Message("Error while trying to copy to the Netscape Plugins Directory", "Error");
    record("0");
    browserFailed = true;
  }

  // The second browser's folder does not exist on this system: its copy fails.
  dialogs.Message("Error while trying to copy to the IE Plugins Directory", "Error");
  // The "0" recorded above stands until a copy into the chosen folder succeeds and replaces it
  // with "1".
  if (browserFailed) {
    dialogs.Message("Cannot find your browsers PlugINdirectory.  Please tell me where it is.", "Error");
    const std::optional<std::filesystem::path> chosen =
        dialogs.ChooseFolder("Cannot find your browsers PlugINdirectory.  Please tell me where it is.");
    if (!chosen) {
      record("0");  // cancelled: nothing is copied
      return;
    }
    // When the source file itself is missing, this fails again whichever folder was chosen; that
    // is the case the quit text describes.
    if (!CopyOnto(source, *chosen / file)) {
      dialogs.Message(QuitText(quitName), "Error");
      record("0");
      return;
    }
    record("1");
    installed = true;
    dialogs.Message("Wow,  you found it.  Well, congrats. You are smarter than the computer.  hah.", "Whatever");
  }
  if (installed) dialogs.Message("Ladies and Gentlemen, please restart your browsers", "Very lame \\/");
}

void ToggleInfoTip(bool install, const AddOnFolders& folders, SettingsStore& store, AddOnDialogs& dialogs) {
  // With an empty infoTipFolder this is the bare file name, relative to the current directory, so
  // both branches test the folder before they touch target.
  const std::filesystem::path target = folders.infoTipFolder / kInfoTipFile;
  auto record = [&](const char* value) { store.WriteProfileString(kSettingsSection, "SORVELTIPInstalled", value); };
  if (install) {
    if (folders.infoTipFolder.empty() || !CopyOnto(folders.programFolder / kInfoTipFile, target)) {
      dialogs.Message(
          "The Sorvel InfoTip DLL (sorveltip.dll) is not in the directory where Sorvel.exe is.  Please put it there, "
          "and try again.  This is a recording.",
          "Error");
      record("0");
      return;
    }
    dialogs.Message(
        "Sorvel InfoTip DLL installed.  You should see a message box come up saying it was successful when you "
        "press OK",
        "SUCCESS!");
    record("1");
    return;
  }
  record("0");
  dialogs.Message("DLL Un-Installed  :(", "*sniff*");
  std::error_code error;
  if (!folders.infoTipFolder.empty()) std::filesystem::remove(target, error);
}

}  // namespace sorvel
