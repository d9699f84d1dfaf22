// The options dialog "Configure Sorvel" (template 132): the options tree, the
// three add-on buttons, "Advanced Config", "Register File Types", "Set Temp
// Dir", Cancel and Save. It edits the player window's COptionModel in place;
// the Preferences command takes a copy before and puts it back after Cancel.
#pragma once

#include <wx/dialog.h>

#include <functional>

namespace sorvel {
class COptionModel;
class SettingsStore;
}  // namespace sorvel

class wxToggleButton;

namespace sorvel::ui {

class COptionTreeCtrl;

// Ids of the dialog's result: Save ends it with kOptionsSaveId, Cancel (and Escape, and the
// close box) with kOptionsCancelId.
inline constexpr int kOptionsSaveId = 1;
inline constexpr int kOptionsCancelId = 2;

struct OptionsDialogActions {
  std::function<void()> advancedConfig;  // the plug-in core's own configuration window
};

class CDlgOptions : public wxDialog {
 public:
  CDlgOptions(wxWindow* parent, COptionModel& model, SettingsStore& settings, OptionsDialogActions actions);

  COptionTreeCtrl& Tree() { return *tree_; }

 private:
  void OnButton(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void SetTempFolder();
  void ApplyColours();

  SettingsStore& settings_;
  OptionsDialogActions actions_;
  COptionTreeCtrl* tree_ = nullptr;
  wxToggleButton* addOns_[3] = {};  // 1039, 1040, 1041
};

}  // namespace sorvel::ui
