// The tag editor "SPC File Info Box + ID666 Tag Editor": the ID666 tag of the
// loaded song, or of SPC files dropped on it, in eight edits and four
// "Dumped from" radios, with Save, Apply, Remove ID666 and Date. A modal
// dialog, made anew for each opening.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <string>
#include <vector>

#include "options/tag_editor_model.h"

class wxButton;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace sorvel {
class SettingsStore;
}

namespace sorvel::ui {

class CTagEditorDlg : public wxDialog {
 public:
  CTagEditorDlg(wxWindow* parent, SettingsStore& settings);

  // Files dropped on the dialog, in the order given.
  void DropFiles(const std::vector<std::string>& paths);

 private:
  void CreateControls();
  void ApplyTooltips();
  // The edits, radios and buttons from the model.
  void ShowModel();
  void ShowRadios();
  // Writes the edits to the shown file; shows any field that was cut. False when a field was cut.
  bool WriteFields();
  void MarkLongFields();

  void OnSave(wxCommandEvent& event);
  void OnApply(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  void OnDate(wxCommandEvent& event);
  void OnRadio(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);

  SettingsStore& settings_;
  TagEditorModel model_;
  wxTextCtrl* path_ = nullptr;
  std::array<wxTextCtrl*, 8> edits_{};
  std::array<wxRadioButton*, 4> radios_{};
  // A radio of a group that is never shown, so the four visible ones can all be unchecked.
  wxRadioButton* noRadio_ = nullptr;
  wxButton* save_ = nullptr;
  wxButton* apply_ = nullptr;
  wxButton* remove_ = nullptr;
  wxButton* date_ = nullptr;
  wxStaticText* dragText_ = nullptr;
  wxStaticText* cutNotice_ = nullptr;
};

}  // namespace sorvel::ui
