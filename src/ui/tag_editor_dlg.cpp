/*
 * Shows a song's tag for editing and writes it back through model_, which holds the tag, the shown
 * path and which controls are enabled. ShowModel carries the model to the controls and runs after
 * construction, writes, removals and accepted drops. Typed text travels the other way only in
 * WriteFields, so until Save or Apply the edits may differ from the model, while a radio choice
 * goes to the model at once. MarkLongFields compares the two on each text change to warn of fields
 * that will be cut.
 */
#include "tag_editor_dlg.h"

#include <wx/button.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/valtext.h>

#include <cstdlib>
#include <sstream>

#include "options/player_options.h"
#include "playback/player_control.h"
#include "settings/settings_store.h"
#include "dialog_layout.h"
#include "skin_art.h"

namespace sorvel::ui {

namespace {

// A field that will be stored shorter than typed is shown in this colour.
const wxColour kCutFieldColour(255, 214, 214);

wxRect RectOf(const LayoutControl& control) {
  const LayoutRect r = PixelsOf(control);
  return wxRect(r.x, r.y, r.width, r.height);
}

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }

// The hints beside three of the edits.
struct Hint {
  // Index into both kTagEditorFields and kTagEdits, which run in parallel.
  size_t field;
  const char* text;
};
constexpr Hint kHints[] = {
    // The order the Date button stamps (and the order ID666 dates are written in).
    {5, "MM/DD/YYYY"},
    {6, "60 = 1 min, 300 = 5 mins, 0 = forever   etc"},
    {7, "500 = 1\\2 sec  1000 = 1 sec,  etc"},
};

// Passes files dropped on the dialog to its DropFiles. It keeps a plain reference, which holds
// because the window owns its drop target.
class TagDropTarget : public wxFileDropTarget {
 public:
  explicit TagDropTarget(CTagEditorDlg& dialog) : dialog_(dialog) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(ToUtf8(name));
    CTagEditorDlg* dialog = &dialog_;
    // Queued so that the drop handler returns to the drag source before any file is read or
    // message shown. The paths are captured by value because names belongs to the drop call.
    dialog->CallAfter([dialog, paths] { dialog->DropFiles(paths); });
    return true;
  }

 private:
  CTagEditorDlg& dialog_;
};

}  // namespace

// The order matters: ShowModel and ApplyTooltips work on controls that CreateControls has made.
CTagEditorDlg::CTagEditorDlg(wxWindow* parent, SettingsStore& settings)
    : settings_(settings), model_(settings.GetProfileString(kSettingsSection, "Label", kNoFileLoadedLabel)) {
  Create(parent, wxID_ANY, kTagEditorTitle, wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxFRAME_TOOL_WINDOW);
  const LayoutRect size = DialogSizeOf(kTagEditorWidth, kTagEditorHeight);
  SetClientSize(size.width, size.height);
  CreateControls();
  ApplyTooltips();
  ShowModel();
  SetDropTarget(new TagDropTarget(*this));

  if (UsesCustomCursor(settings_)) {
    const std::string file = settings_.GetProfileString(kSettingsSection, "MouseCursor", "");
    // Without a configured file the built-in cursor is used; a file that does not load leaves the
    // default cursor in place.
    wxCursor cursor = file.empty() ? MakePlayerCursor() : wxCursor(FromUtf8(file), wxBITMAP_TYPE_ANY);
    if (cursor.IsOk()) SetCursor(cursor);
  }
  // The char hook sees keys before the focused child does, so F1 works while an edit has the
  // focus.
  Bind(wxEVT_CHAR_HOOK, &CTagEditorDlg::OnCharHook, this);
  CentreOnParent();

  // Tests drop files here without a drag and drop.
  if (const char* list = std::getenv("SORVEL_TEST_TAG_DROP_FILES")) {
    std::vector<std::string> paths;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) paths.push_back(line);
    }
    // Queued, so the files arrive once the constructor is done and events are being handled.
    CallAfter([this, paths] { DropFiles(paths); });
  }
}

// Creates the controls at their table positions, empty; ShowModel fills them later.
void CTagEditorDlg::CreateControls() {
  const wxRect pathRect = RectOf(kTagPathEdit);
  path_ = new wxTextCtrl(this, kTagPathEdit.id, "", pathRect.GetPosition(), pathRect.GetSize(), wxTE_READONLY);

  // One index serves the field table, the layout table and edits_, so the three must keep the same
  // order.
  for (size_t i = 0; i < kTagEditorFields.size(); ++i) {
    const TagEditorField& field = kTagEditorFields[i];
    const wxRect r = RectOf(kTagEdits[i]);
    new wxStaticText(this, wxID_ANY, field.label, wxPoint(PixelsOf({0, 7, 0, 0, 0}).x, r.y + 3));
    edits_[i] = new wxTextCtrl(this, field.controlId, "", r.GetPosition(), r.GetSize());
    // The edit refuses more characters than the field has bytes; a typed field of wide
    // characters may still not fit, and is then marked.
    edits_[i]->SetMaxLength(static_cast<unsigned long>(field.limit));
    // Lengths are numbers: the edit refuses any other typed character (Save refuses a pasted one).
    if (TakesDigitsOnly(field)) edits_[i]->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    // The handler reads every edit and cutNotice_, which is made further down, so no edit's text
    // may change before this method ends.
    edits_[i]->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
      MarkLongFields();
      event.Skip();
    });
  }
  for (const Hint& hint : kHints) {
    const wxRect edit = RectOf(kTagEdits[hint.field]);
    // Field 5 has the Date button beside its edit, so its hint starts after the button instead.
    const int left = hint.field == 5 ? RectOf(kTagDateButton).GetRight() + 4 : edit.GetRight() + 6;
    auto* text = new wxStaticText(this, wxID_ANY, hint.text, wxPoint(left, edit.y + 4), wxDefaultSize);
    text->SetFont(text->GetFont().Smaller());
  }
  const wxRect dateRect = RectOf(kTagDateButton);
  date_ = new wxButton(this, kTagDateButton.id, "Date", dateRect.GetPosition(), dateRect.GetSize());

  const wxRect first = RectOf(kTagRadios[0]);
  new wxStaticText(this, wxID_ANY, "Dumped from", wxPoint(first.x, first.y - 16), wxDefaultSize);
  for (size_t i = 0; i < kDumpedFromRadios.size(); ++i) {
    const wxRect r = RectOf(kTagRadios[i]);
    // wxRB_GROUP on the first radio opens the group; the others join it by being created after it.
    radios_[i] = new wxRadioButton(this, kDumpedFromRadios[i].controlId, kDumpedFromRadios[i].label, r.GetPosition(),
                                   r.GetSize(), i == 0 ? wxRB_GROUP : 0);
    radios_[i]->Bind(wxEVT_RADIOBUTTON, &CTagEditorDlg::OnRadio, this);
  }
  // Must follow the four radios with no new group between, or it would not join theirs and
  // checking it would not clear them.
  noRadio_ = new wxRadioButton(this, wxID_ANY, "", first.GetPosition(), wxSize(1, 1));
  noRadio_->Hide();

  const wxRect noticeRect = RectOf(kTagCutNotice);
  // Without automatic resizing the label keeps its layout rectangle as the notice changes length.
  cutNotice_ = new wxStaticText(this, wxID_ANY, "", noticeRect.GetPosition(), noticeRect.GetSize(), wxST_NO_AUTORESIZE);
  cutNotice_->SetForegroundColour(wxColour(170, 0, 0));

  auto button = [this](const LayoutControl& c, const char* text) {
    const wxRect r = RectOf(c);
    return new wxButton(this, c.id, text, r.GetPosition(), r.GetSize());
  };
  save_ = button(kTagSaveButton, "Save");
  save_->SetDefault();
  button(kTagCancelButton, "Cancel");
  remove_ = button(kTagRemoveButton, "Remove ID666");
  apply_ = button(kTagApplyButton, "Apply");
  // Hidden until ShowModel decides between this button and the drag text; exactly one of them is
  // shown.
  apply_->Hide();
  const wxRect dragRect = RectOf(kTagDragText);
  dragText_ = new wxStaticText(this, kTagDragText.id, kDragFilesText, dragRect.GetPosition(), dragRect.GetSize());
  // Makes Escape act as the Cancel button. wxDialog itself closes for this id, which is why Cancel
  // gets no handler below.
  SetEscapeId(kTagCancelButton.id);

  save_->Bind(wxEVT_BUTTON, &CTagEditorDlg::OnSave, this);
  apply_->Bind(wxEVT_BUTTON, &CTagEditorDlg::OnApply, this);
  remove_->Bind(wxEVT_BUTTON, &CTagEditorDlg::OnRemove, this);
  date_->Bind(wxEVT_BUTTON, &CTagEditorDlg::OnDate, this);
}

void CTagEditorDlg::ApplyTooltips() {
  // A missing setting counts as "1"; any other value leaves the dialog without tooltips.
  if (settings_.GetProfileString(kSettingsSection, "ShowTools", "1") != "1") return;
  wxToolTip::Enable(true);
  for (const TagEditorTooltip& tip : kTagEditorTooltips) {
    if (wxWindow* control = FindWindow(tip.controlId)) control->SetToolTip(FromUtf8(tip.text));
  }
}

// Overwrites whatever was typed, so callers use it only when the model's state should replace the
// edits.
void CTagEditorDlg::ShowModel() {
  path_->SetValue(FromUtf8(model_.ShownPath()));
  const SongTag& fields = model_.Fields();
  for (size_t i = 0; i < kTagEditorFields.size(); ++i) {
    // ChangeValue: filling the edits is not the user typing.
    edits_[i]->ChangeValue(FromUtf8(fields.*kTagEditorFields[i].member));
  }
  const bool enabled = model_.FieldsEnabled();
  for (wxTextCtrl* edit : edits_) edit->Enable(enabled);
  for (wxRadioButton* radio : radios_) radio->Enable(enabled);
  remove_->Enable(enabled);
  date_->Enable(enabled);
  save_->Enable(model_.SaveEnabled());
  apply_->Show(model_.ApplyShown());
  dragText_->Show(!model_.ApplyShown());
  ShowRadios();
  // ChangeValue sends no text event, so the marks from the former contents have to be brought up
  // to date here.
  MarkLongFields();
}

void CTagEditorDlg::ShowRadios() {
  const std::optional<int> chosen = model_.DumpedFrom();
  bool any = false;
  for (size_t i = 0; i < radios_.size(); ++i) {
    if (chosen && *chosen == kDumpedFromRadios[i].dumpedFrom) {
      radios_[i]->SetValue(true);
      any = true;
    }
  }
  // Reached when the model has no choice or one that matches none of the four; checking the hidden
  // radio clears the visible one checked before.
  if (!any) noRadio_->SetValue(true);
}

// Judges each edit against the model's stored value and the field's limit, then gathers the cut
// fields into one notice, parted by "; ". With no cut field the notice ends up empty, which clears
// the label.
void CTagEditorDlg::MarkLongFields() {
  wxString notice;
  for (size_t i = 0; i < kTagEditorFields.size(); ++i) {
    const TagEditorField& field = kTagEditorFields[i];
    const FittedField fitted = FitTypedField(model_.Fields().*field.member, ToUtf8(edits_[i]->GetValue()), field.limit);
    // The null colour gives the edit its default background back.
    const wxColour background = fitted.cut ? kCutFieldColour : wxNullColour;
    if (edits_[i]->GetBackgroundColour() != background) {
      edits_[i]->SetBackgroundColour(background);
      edits_[i]->Refresh();
    }
    if (fitted.cut) {
      if (notice.empty())
        notice = "Too long for the tag, will be saved as: ";
      else
        notice += "; ";
      notice += wxString(field.label) + " \"" + FromUtf8(fitted.text) + "\"";
    }
  }
  if (cutNotice_->GetLabel() != notice) cutNotice_->SetLabel(notice);
}

// True only when the tag was written and no field was cut; OnSave closes the dialog on that alone.
// The "Dumped from" choice is not gathered here because OnRadio has already given it to the model.
bool CTagEditorDlg::WriteFields() {
  SongTag edited;
  bool cut = false;
  for (size_t i = 0; i < kTagEditorFields.size(); ++i) {
    const TagEditorField& field = kTagEditorFields[i];
    edited.*field.member = ToUtf8(edits_[i]->GetValue());
    // Worked out before Write, while the edits still hold the typed text; ShowModel replaces it
    // afterwards.
    cut = cut || FitTypedField(model_.Fields().*field.member, edited.*field.member, field.limit).cut;
  }
  if (!model_.Write(edited)) {
    // Nothing was written: the dialog stays open with the user's edits, and says why.
    wxMessageBox(FromUtf8("The tag could not be saved to " + model_.ShownPath() + ":\n" + model_.LastError()),
                 kErrorTitle, wxOK | wxICON_ERROR, this);
    return false;
  }
  ShowModel();  // the edits now show what the file holds
  return !cut;
}

void CTagEditorDlg::OnSave(wxCommandEvent&) {
  // A field that was cut stays open for the user to see what was kept; Save again closes. A Save
  // that could not write stays open too.
  if (WriteFields()) EndModal(wxID_OK);
}

// Ignores the result: Apply keeps the dialog open whether or not the write succeeded.
void CTagEditorDlg::OnApply(wxCommandEvent&) { WriteFields(); }

void CTagEditorDlg::OnRemove(wxCommandEvent&) {
  if (!model_.Remove()) {
    wxMessageBox(FromUtf8("The tag could not be removed from " + model_.ShownPath() + ":\n" + model_.LastError()),
                 kErrorTitle, wxOK | wxICON_ERROR, this);
  }
  // Runs after a failure too, so the controls match the model in either case.
  ShowModel();
}

// SetValue, unlike ChangeValue, sends the text event, so the new date is checked for length like
// typed text. The file is not touched until Save or Apply.
void CTagEditorDlg::OnDate(wxCommandEvent&) { edits_[5]->SetValue(FromUtf8(DateStampNow())); }

void CTagEditorDlg::OnRadio(wxCommandEvent& event) {
  for (const DumpedFromRadio& radio : kDumpedFromRadios) {
    if (radio.controlId == event.GetId()) model_.ChooseDumpedFrom(radio.dumpedFrom);
  }
}

void CTagEditorDlg::DropFiles(const std::vector<std::string>& paths) {
  // The edits are refilled only when the model reports true; otherwise what the user typed stays.
  if (model_.DropFiles(paths)) ShowModel();
  Layout();
}

void CTagEditorDlg::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_F1) {
    wxMessageBox(kTagEditorHelpText, kTagEditorHelpTitle, wxOK, this);
    // F1 ends here. Other keys must be skipped below, or typing, Enter and Escape would not reach
    // the controls.
    return;
  }
  event.Skip();
}

}  // namespace sorvel::ui
