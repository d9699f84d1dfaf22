// The options dialog's three add-on toggles: the two browser plug-ins and the
// file-manager info-tip library. Each is a file shipped beside the program that
// a toggle copies into place or removes, recording the outcome in a setting.
// Mozilla's per-user plug-in folder (~/.mozilla/plugins) is the browser folder;
// a ~/.mozilla folder stands for an installed browser. There is no second
// browser folder here, so the second copy always fails and its failure path
// (ask the user for a folder) follows when the first copy failed too.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sorvel {

class SettingsStore;

inline constexpr char kSpcPluginFile[] = "Npsorvel.dll";
inline constexpr char kNsfPluginFile[] = "Npsorvelnsf.dll";
inline constexpr char kInfoTipFile[] = "sorveltip.dll";

// What the toggles show and ask; the options dialog implements it with message boxes.
class AddOnDialogs {
 public:
  virtual ~AddOnDialogs() = default;
  virtual void Message(const std::string& text, const std::string& caption) = 0;
  // The folder chooser; nullopt when the user cancels.
  virtual std::optional<std::filesystem::path> ChooseFolder(const std::string& prompt) = 0;
};

struct AddOnFolders {
  std::filesystem::path programFolder;  // where the add-on files ship (the executable's folder)
  std::filesystem::path home;           // the browser folder is home/.mozilla/plugins
  std::filesystem::path infoTipFolder;  // where the info-tip library is copied
};

enum class BrowserPlugin { kSpc, kNsf };

// The "Internet Plug-IN" (kSpc, "PluginInstalled") and "Install NSF Plug-IN"
// (kNsf, "Plugin2Installed") toggles, acting on the toggle's new state.
void ToggleBrowserPlugin(BrowserPlugin plugin, bool install, const AddOnFolders& folders, SettingsStore& store,
                         AddOnDialogs& dialogs);

// The "Explorer Tool Tip" toggle ("SORVELTIPInstalled").
void ToggleInfoTip(bool install, const AddOnFolders& folders, SettingsStore& store, AddOnDialogs& dialogs);

}  // namespace sorvel
