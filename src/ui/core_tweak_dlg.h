// The core tweak dialog "Alter SPC Core(s)" (template 313): eight mute boxes
// and the tempo slider for the built-in core, four port edits with their
// "Send" buttons for the SPCTool core, and Reset. Modeless: the player window
// stays usable while it is open, and only one exists at a time ("SPCCORE").
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>

#include "playback/core_kind.h"

class wxButton;
class wxCheckBox;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace sorvel {
class PluginCores;
class SettingsStore;
struct DspState;
}  // namespace sorvel

namespace sorvel::ui {

class CCoreTweakDlg : public wxDialog {
 public:
  // Opens the dialog unless one is open already ("SPCCORE" not 0) or the core is ZSNES's, which
  // is refused with a message. Returns the dialog shown, or nullptr.
  static CCoreTweakDlg* Open(wxWindow* parent, SettingsStore& settings, PluginCores& plugins, DspState& dsp);

  ~CCoreTweakDlg() override;

 private:
  CCoreTweakDlg(wxWindow* parent, SettingsStore& settings, PluginCores& plugins, DspState& dsp, CoreKind core);
  void CreateControls();
  void OnMute(wxCommandEvent& event);
  void OnTempoReleased(wxScrollEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnSend(wxCommandEvent& event);
  void OnReset(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);

  SettingsStore& settings_;
  PluginCores& plugins_;
  DspState& dsp_;
  CoreKind core_;
  std::array<wxCheckBox*, 8> mutes_{};
  wxSlider* tempo_ = nullptr;
  wxStaticText* tempoValue_ = nullptr;
  std::array<wxTextCtrl*, 4> ports_{};
  std::array<wxButton*, 4> sends_{};
  wxTimer timer_;
};

}  // namespace sorvel::ui
