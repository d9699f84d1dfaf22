// The options dialog's desktop-integration buttons on screen: "Register File
// Types" and the three add-on toggles, with their message boxes and the folder
// chooser. The file work itself is in extras/.
#pragma once

#include "extras/addon_installers.h"

class wxWindow;

namespace sorvel {
class SettingsStore;
}

namespace sorvel::ui {

// "Register File Types" (1043): registers, then shows the result.
void RegisterFileTypesCommand(wxWindow* parent);
// Removes the registration (not a button of the dialog; for a menu or the command line).
void UnregisterFileTypesCommand(wxWindow* parent);

// The toggles: "Internet Plug-IN" (1039), "Install NSF Plug-IN" (1041), "Explorer Tool Tip" (1040),
// each given the toggle's new state.
void InternetPluginToggle(wxWindow* parent, SettingsStore& settings, bool install);
void NsfPluginToggle(wxWindow* parent, SettingsStore& settings, bool install);
void ExplorerToolTipToggle(wxWindow* parent, SettingsStore& settings, bool install);

}  // namespace sorvel::ui
