/*
 * Drives a modeless dialog that mutes voices, sets the tempo and writes port bytes to a plug-in
 * core. Open is the way in: it checks the stored open flag and the core kind, raises the flag and
 * creates the dialog; the destructor lowers the flag and lifts the mutes. The constructor lays out
 * the controls, then enables the group that suits the core. Mutes go straight to the shared
 * DspState, the tempo goes through the settings store, and port bytes go to PluginCores.
 */
#include "core_tweak_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "emulation/dsp_state.h"
#include "options/core_tweak_rules.h"
#include "options/player_options.h"
#include "playback/plugin_cores.h"
#include "settings/settings_store.h"
#include "dialog_layout.h"
#include "skin_art.h"

namespace sorvel::ui {

namespace {

constexpr int kTimerId = 1;
// A port edit whose text is not a byte in hexadecimal.
const wxColour kBadPortColour(255, 214, 214);

// The tempo slider, at 76, 20 and 24 x 110 dialog units, comes out at 114, 32 and 36 x 179 pixels.
wxRect RectOf(const LayoutControl& control) {
  const LayoutRect r = PixelsOf(control);
  return wxRect(r.x, r.y, r.width, r.height);
}

}  // namespace

CCoreTweakDlg* CCoreTweakDlg::Open(wxWindow* parent, SettingsStore& settings, PluginCores& plugins, DspState& dsp) {
  if (settings.GetProfileInt(kSettingsSection, kCoreTweakOpenKey, 0) != 0) return nullptr;
  // The kind is read once, so a change of core while the dialog is open does not change which
  // controls are enabled.
  const CoreKind core = CoreKindFromSetting(settings.GetProfileInt(kSettingsSection, "SPCEngine", 1));
  if (core == CoreKind::kZsnes) {
    wxMessageBox(kZsnesCoreRefusedText, kZsnesCoreRefusedTitle, wxOK | wxICON_ERROR, parent);
    return nullptr;
  }
  // Written only after both refusals: the destructor is what clears the flag, and on those paths
  // there is no dialog to destroy.
  settings.WriteProfileInt(kSettingsSection, kCoreTweakOpenKey, 1);
  // The dialog frees itself through Destroy in OnClose, so the caller must neither delete the
  // pointer nor use it after the close.
  auto* dialog = new CCoreTweakDlg(parent, settings, plugins, dsp, core);
  dialog->Show();
  return dialog;
}

CCoreTweakDlg::CCoreTweakDlg(wxWindow* parent, SettingsStore& settings, PluginCores& plugins, DspState& dsp,
                             CoreKind core)
    : settings_(settings), plugins_(plugins), dsp_(dsp), core_(core), timer_(this, kTimerId) {
  Create(parent, wxID_ANY, kCoreTweakTitle, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
  const LayoutRect size = DialogSizeOf(kCoreTweakWidth, kCoreTweakHeight);
  SetClientSize(size.width, size.height);
  CreateControls();

  const int32_t stored = settings_.GetProfileInt(kSettingsSection, "SpeedSlider", kTempoNormal);
  tempo_->SetValue(TempoSliderStart(stored));
  // The static shows the stored value until the first tick shows the slider's.
  tempoValue_->SetLabel(wxString::Format("%d", static_cast<int>(stored)));

  // CreateControls leaves mutes and slider enabled and the ports disabled; SPCTool needs the two
  // groups swapped. Reset stays enabled in both cases.
  if (core_ == CoreKind::kSpcTool) {
    for (wxTextCtrl* port : ports_) port->SetMaxLength(kPortTextLimit);
    for (wxCheckBox* mute : mutes_) mute->Disable();
    tempo_->Disable();
    for (wxTextCtrl* port : ports_) port->Enable();
    for (wxButton* send : sends_) send->Enable();
  }
  for (size_t i = 0; i < ports_.size(); ++i) ports_[i]->ChangeValue(kDefaultPortTexts[i]);

  if (UsesCustomCursor(settings_)) {
    const std::string file = settings_.GetProfileString(kSettingsSection, "MouseCursor", "");
    wxCursor cursor = file.empty() ? MakePlayerCursor() : wxCursor(wxString::FromUTF8(file.c_str()), wxBITMAP_TYPE_ANY);
    // A cursor file that cannot be loaded leaves the ordinary cursor in place.
    if (cursor.IsOk()) SetCursor(cursor);
  }

  Bind(wxEVT_TIMER, &CCoreTweakDlg::OnTimer, this, kTimerId);
  Bind(wxEVT_CLOSE_WINDOW, &CCoreTweakDlg::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CCoreTweakDlg::OnCharHook, this);
  // Started last, because OnTimer uses the slider and its value label without checking that they
  // exist.
  timer_.Start(500);
}

// The settings and the DSP state are held by reference and still used here, so both must outlive
// the dialog, also when the parent window deletes it.
CCoreTweakDlg::~CCoreTweakDlg() {
  // However the dialog goes, every voice plays again and another may be opened.
  timer_.Stop();
  ClearChannelMutes(dsp_);
  settings_.WriteProfileInt(kSettingsSection, kCoreTweakOpenKey, 0);
}

// The controls belong to the dialog as their parent, so the stored pointers are never deleted
// here. Array positions carry meaning: OnMute turns them into voice numbers, and OnSend pairs each
// button with the edit at the same index.
void CCoreTweakDlg::CreateControls() {
  const wxRect firstMute = RectOf(kMuteBoxes[0]);
  // The first box starts 20 units down, which is pixel 32, so this label starts at pixel 14.
  new wxStaticText(this, wxID_ANY, "Mute:", wxPoint(firstMute.x, firstMute.y - 18));
  for (size_t i = 0; i < mutes_.size(); ++i) {
    const wxRect r = RectOf(kMuteBoxes[i]);
    mutes_[i] = new wxCheckBox(this, kMuteBoxes[i].id, wxString::Format("Channel %d", static_cast<int>(i + 1)),
                               r.GetPosition(), r.GetSize());
    mutes_[i]->Bind(wxEVT_CHECKBOX, &CCoreTweakDlg::OnMute, this);
  }

  const wxRect slider = RectOf(kTempoSlider);
  new wxStaticText(this, wxID_ANY, "Tempo:", wxPoint(slider.x, slider.y - 18));
  tempo_ = new wxSlider(this, kTempoSlider.id, kTempoNormal, kTempoSliderMin, kTempoSliderMax, slider.GetPosition(),
                        slider.GetSize(), wxSL_VERTICAL | wxSL_AUTOTICKS);
  tempo_->SetTickFreq(kTempoSliderTick);
  tempo_->SetPageSize(kTempoSliderTick);
  tempo_->SetLineSize(1);
  // A change counts when the user lets go: of the thumb, of a key, of a click on the track.
  tempo_->Bind(wxEVT_SCROLL_CHANGED, &CCoreTweakDlg::OnTempoReleased, this);
  // One drag may raise both events; the handler just passes on the slider's current value, so a
  // second run repeats the same number.
  tempo_->Bind(wxEVT_SCROLL_THUMBRELEASE, &CCoreTweakDlg::OnTempoReleased, this);
  const wxRect value = RectOf(kTempoValue);
  tempoValue_ = new wxStaticText(this, kTempoValue.id, "", value.GetPosition(), value.GetSize());

  for (size_t i = 0; i < ports_.size(); ++i) {
    const wxRect edit = RectOf(kPortEdits[i]);
    new wxStaticText(this, wxID_ANY, wxString::Format("SPC Port %d", static_cast<int>(i + 1)),
                     wxPoint(edit.x, edit.y - 19));
    ports_[i] = new wxTextCtrl(this, kPortEdits[i].id, "", edit.GetPosition(), edit.GetSize());
    ports_[i]->Disable();
    // Typing removes the colour OnSend gives a rejected text. The index is captured by value
    // because the loop has ended by the time the event arrives.
    ports_[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent& event) {
      ports_[i]->SetBackgroundColour(wxNullColour);
      ports_[i]->Refresh();
      event.Skip();
    });
    const wxRect send = RectOf(kPortSendButtons[i]);
    sends_[i] = new wxButton(this, kPortSendButtons[i].id, "Send", send.GetPosition(), send.GetSize());
    sends_[i]->Disable();
    sends_[i]->Bind(wxEVT_BUTTON, &CCoreTweakDlg::OnSend, this);
  }
  const wxRect reset = RectOf(kCoreResetButton);
  auto* resetButton = new wxButton(this, kCoreResetButton.id, "Reset", reset.GetPosition(), reset.GetSize());
  resetButton->Bind(wxEVT_BUTTON, &CCoreTweakDlg::OnReset, this);
}

// Finds the box by its id and passes on a voice number counted from 1: id 1055 is index 4, so
// voice 5. The box's own state is not passed, so boxes and mutes must be changed together, as
// OnReset does.
void CCoreTweakDlg::OnMute(wxCommandEvent& event) {
  for (size_t i = 0; i < mutes_.size(); ++i) {
    if (mutes_[i]->GetId() == event.GetId()) ToggleChannelMute(dsp_, static_cast<int>(i + 1));
  }
}

// The tempo is stored only here; while the thumb is still moving, OnTimer updates the figure and
// nothing else.
void CCoreTweakDlg::OnTempoReleased(wxScrollEvent&) {
  const int percent = tempo_->GetValue();
  tempoValue_->SetLabel(wxString::Format("%d", percent));
  StoreTempo(settings_, percent);
}

void CCoreTweakDlg::OnTimer(wxTimerEvent&) {
  const wxString shown = wxString::Format("%d", tempo_->GetValue());
  // The comparison avoids redrawing an unchanged label twice a second.
  if (tempoValue_->GetLabel() != shown) tempoValue_->SetLabel(shown);
}

// Ports count from 0, unlike voices: button 1062 is index 2, so it reads the edit labelled "SPC
// Port 3" and writes port 2.
void CCoreTweakDlg::OnSend(wxCommandEvent& event) {
  for (size_t i = 0; i < sends_.size(); ++i) {
    if (sends_[i]->GetId() != event.GetId()) continue;
    const std::optional<int> value = ParsePortText(std::string(ports_[i]->GetValue().utf8_str()));
    if (!value) {
      // Not a byte in hexadecimal: nothing is written, and the edit says so.
      ports_[i]->SetBackgroundColour(kBadPortColour);
      ports_[i]->Refresh();
      ports_[i]->SetFocus();
      return;
    }
    plugins_.PluginWritePort(static_cast<int>(i), *value);
  }
}

// Setting the controls from code does not run OnMute or OnTempoReleased, so the mutes and the
// stored tempo need their own calls.
void CCoreTweakDlg::OnReset(wxCommandEvent&) {
  for (wxCheckBox* mute : mutes_) mute->SetValue(false);
  ClearChannelMutes(dsp_);
  for (size_t i = 0; i < ports_.size(); ++i) ports_[i]->ChangeValue(kDefaultPortTexts[i]);
  tempo_->SetValue(kTempoNormal);
  tempoValue_->SetLabel("100");
  ResetTempo(settings_);
}

// wxDialog's default close handling would only hide a modeless dialog; the destructor would not
// run and the open flag would stay set.
void CCoreTweakDlg::OnClose(wxCloseEvent&) { Destroy(); }

// The hook sees keys before the focused control does. Escape takes the same way out as the close
// button, Enter is swallowed so that it cannot press a button, and other keys must be skipped or
// the port edits would get no typing.
void CCoreTweakDlg::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE: Close(); return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return;  // Enter does nothing
    default: event.Skip();
  }
}

}  // namespace sorvel::ui
