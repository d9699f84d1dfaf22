/*
 * Lays out the options dialog and routes its buttons. The tree works on the option model it is
 * given, while the three add-on toggles mirror the settings store, read once at the start and
 * again after an installer or registration command. Advanced configuration is left to a callback
 * from the caller, and Save and Cancel to wxDialog, which knows them by the ids set in the
 * constructor.
 */
#include "dlg_options.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/tglbtn.h>

#include "options/option_model.h"
#include "options/player_options.h"
#include "settings/settings_store.h"
#include "dialog_layout.h"
#include "desktop_integration.h"
#include "option_tree_ctrl.h"
#include "skin_art.h"

namespace sorvel::ui {

namespace {

const wxColour kDialogText(88, 250, 0);
// The player's steel: the dialog's face, the tree in a darker well, so that the green text reads
// everywhere (GTK's own light faces leave it pale).
const wxColour kDialogFace(26, 33, 50);
const wxColour kTreeWell(8, 11, 18);
const wxColour kButtonFace(50, 63, 96);

wxRect RectOf(const LayoutControl& control) {
  const LayoutRect r = PixelsOf(control);
  return wxRect(r.x, r.y, r.width, r.height);
}

// Looks the place up by id: 1053 is at 170, 62 and 88 x 14 units, which makes 255, 100 and 132 x
// 23 pixels. An id not in the table gets the first entry, so such a button would lie on top of the
// first one.
const LayoutControl& ButtonLayout(int id) {
  for (const LayoutControl& c : kOptionsButtons) {
    if (c.id == id) return c;
  }
  return kOptionsButtons[0];
}

}  // namespace

CDlgOptions::CDlgOptions(wxWindow* parent, COptionModel& model, SettingsStore& settings, OptionsDialogActions actions)
    : settings_(settings), actions_(std::move(actions)) {
  const LayoutRect size = DialogSizeOf(kOptionsDialogWidth, kOptionsDialogHeight);
  Create(parent, wxID_ANY, kOptionsDialogTitle, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
  SetClientSize(size.width, size.height);

  const wxRect treeRect = RectOf(kOptionsTree);
  tree_ = new COptionTreeCtrl(this, kOptionsTree.id, treeRect.GetPosition(), treeRect.GetSize(), model);

  auto toggle = [&](int id, const char* text) {
    const wxRect r = RectOf(ButtonLayout(id));
    return new wxToggleButton(this, id, text, r.GetPosition(), r.GetSize());
  };
  // The indexes follow the ids, not the order on screen, where the NSF button comes second. Each
  // place that sets these toggles from AddOnStates relies on this order.
  addOns_[0] = toggle(1039, "Internet Plug-IN");
  addOns_[1] = toggle(1040, "Explorer Tool Tip");
  addOns_[2] = toggle(1041, "Install NSF Plug-IN");
  auto button = [&](int id, const char* text) {
    const wxRect r = RectOf(ButtonLayout(id));
    return new wxButton(this, id, text, r.GetPosition(), r.GetSize());
  };
  button(1053, "Advanced Config");
  button(1043, "Register File Types");
  button(1029, "Set Temp &Dir");
  button(kOptionsCancelId, "&Cancel");
  button(kOptionsSaveId, "&Save")->SetDefault();
  SetAffirmativeId(kOptionsSaveId);
  SetEscapeId(kOptionsCancelId);

  // Must follow the creation of the controls, since it colours the children that exist at that
  // moment.
  ApplyColours();
  // Initialisation: the tree with only its two top lines showing, the add-on buttons as the
  // installers left them.
  tree_->Build();
  tree_->CollapseAll();
  const AddOnStates addOns = ReadAddOnStates(settings_);
  // SetValue raises no toggle event, so showing the stored state does not start an installer.
  addOns_[0]->SetValue(addOns.internetPlugin);
  addOns_[1]->SetValue(addOns.explorerToolTip);
  addOns_[2]->SetValue(addOns.nsfPlugin);

  if (UsesCustomCursor(settings_)) {
    const std::string file = settings_.GetProfileString(kSettingsSection, "MouseCursor", "");
    wxCursor cursor = file.empty() ? MakePlayerCursor() : wxCursor(wxString::FromUTF8(file.c_str()), wxBITMAP_TYPE_ANY);
    if (cursor.IsOk()) SetCursor(cursor);
  }

  Bind(wxEVT_BUTTON, &CDlgOptions::OnButton, this);
  Bind(wxEVT_TOGGLEBUTTON, &CDlgOptions::OnButton, this);
  Bind(wxEVT_CHAR_HOOK, &CDlgOptions::OnCharHook, this);
  CentreOnParent();
  tree_->SetFocus();
}

void CDlgOptions::ApplyColours() {
  // The program's green for every control's text, on a dark face.
  SetBackgroundColour(kDialogFace);
  for (wxWindow* child : GetChildren()) {
    child->SetForegroundColour(kDialogText);
    child->SetBackgroundColour(child == tree_ ? kTreeWell : kButtonFace);
  }
}

void CDlgOptions::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case 1039:
    case 1040:
    case 1041:
    case 1043: {
      // A toggle has already flipped when its event arrives, so this is the state the user wants.
      // If the profile still says otherwise after the command, the toggle springs back below: 1041
      // pressed in, but nsfPlugin false, ends up released. The value means nothing for 1043, a
      // plain button.
      const bool install = event.IsChecked();
      switch (event.GetId()) {
        case 1039: InternetPluginToggle(this, settings_, install); break;
        case 1040: ExplorerToolTipToggle(this, settings_, install); break;
        case 1041: NsfPluginToggle(this, settings_, install); break;
        case 1043: RegisterFileTypesCommand(this); break;
      }
      // The installers leave their outcome in the profile: the buttons show what it says.
      const AddOnStates addOns = ReadAddOnStates(settings_);
      addOns_[0]->SetValue(addOns.internetPlugin);
      addOns_[1]->SetValue(addOns.explorerToolTip);
      addOns_[2]->SetValue(addOns.nsfPlugin);
      break;
    }
    case 1053:
      // Without a callback the button does nothing.
      if (actions_.advancedConfig) actions_.advancedConfig();
      break;
    case 1029: SetTempFolder(); break;
    // Save and Cancel arrive here too; without Skip, wxDialog would not see them and the dialog
    // would stay open.
    default: event.Skip(); break;
  }
}

// Cancelling the chooser changes nothing. Otherwise SetArchiveFolder decides about the folder, and
// its text is shown as it comes.
void CDlgOptions::SetTempFolder() {
  wxDirDialog chooser(this, "Choose the folder for the contents of archives");
  if (chooser.ShowModal() != wxID_OK) return;
  const std::string message = SetArchiveFolder(settings_, std::string(chooser.GetPath().utf8_str()));
  wxMessageBox(wxString::FromUTF8(message.c_str()), wxTheApp->GetAppName(), wxOK, this);
}

// F1 stops here; other keys are passed on so that Escape, Enter and the tree's navigation keep
// working.
void CDlgOptions::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_F1) {
    wxMessageBox(kOptionsHelpText, kOptionsHelpTitle, wxOK, this);
    return;
  }
  event.Skip();
}

}  // namespace sorvel::ui
