// The tag editor ("SPC File Info Box + ID666 Tag Editor") without its window: which file it
// edits, which controls are usable, the field limits, the "Dumped from" radios, the Date stamp,
// and Save, Apply and Remove over the ID666 tag code.
//
// The editor is in one of three states: disabled (no SPC file loaded), editing the loaded song,
// or editing a file dropped on it (Apply shown). A drop moves either of the first two into the
// third; nothing moves back.
//
// Texts are UTF-8 as the tag code reads them. A field the user left as it was is written back in
// its original bytes (a Japanese title stays in its own code page); a field the user changed is
// stored in UTF-8, cut at a character boundary when it does not fit, and FitTypedField tells the
// dialog so it can show the user the text that will be kept.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "songfiles/id666_tag.h"

namespace sorvel {

inline constexpr char kTagEditorTitle[] = "SPC File Info Box + ID666 Tag Editor";
inline constexpr char kTagEditorHelpText[] = "Hover above the controls to get the help you need.";
inline constexpr char kTagEditorHelpTitle[] = "Need Help?";
inline constexpr char kDragFilesText[] = "Drag files to edit";
inline constexpr char kNoFileLoadedLabel[] = "No File Loaded.";

// An edit of the tag editor and the field it holds; its limit is the field's width in bytes.
struct TagEditorField {
  int controlId;
  const char* label;
  std::string SongTag::*member;
  size_t limit;
};

// The eight tag edits: song, game, author, dumper, comments, date, length, fade.
extern const std::array<TagEditorField, 8> kTagEditorFields;

// The length and fade edits hold numbers: they take the digits 0-9 and nothing else.
bool TakesDigitsOnly(const TagEditorField& field);

// A "Dumped from" radio and the dumping program it stands for.
struct DumpedFromRadio {
  int controlId;
  const char* label;
  int dumpedFrom;
};
inline constexpr std::array<DumpedFromRadio, 4> kDumpedFromRadios{
    {{1045, "ZSNES", 1}, {1046, "SNES9x", 2}, {1074, "ZST2SPC", 3}, {1073, "UnKnown", 0}}};

// The editor's tooltips, shown only while the setting "ShowTools" is "1".
struct TagEditorTooltip {
  int controlId;
  const char* text;
};
extern const std::array<TagEditorTooltip, 18> kTagEditorTooltips;

// The date the Date button stamps: the first six characters of the date in the "%x" form of the
// C locale (month/day/), then the year in full: "12/18/2026". Regional settings never change it.
std::string DateStampText(const std::tm& localTime);
std::string DateStampNow();

// Whether the editor can edit `path`: the first two characters of its three-character extension
// are "sp" in any case (.spc, .sp1 to .sp9), and it is not the "No File Loaded." placeholder.
bool IsTagEditablePath(std::string_view path);

// A field's text as it will be stored.
struct FittedField {
  std::string text;  // what the field will hold; the dialog shows it in place of the typed text
  bool cut = false;  // the typed text did not fit and was shortened
};
// `asRead` is the field as the editor read it, `typed` the edit's text. Unchanged text is kept as
// it is (it is written back in its original bytes, whatever its length in UTF-8); changed text
// is cut at a character boundary to `width` bytes of UTF-8 and at any zero byte.
FittedField FitTypedField(std::string_view asRead, std::string_view typed, size_t width);

enum class TagEditorState { kDisabled, kEditingLoadedSong, kEditingDroppedFile };

class TagEditorModel {
 public:
  // Opening, with `label` the setting "Label" (the loaded song's path; "No File Loaded." when
  // absent). An editable file has its tag read into the fields; a zero byte for the dumping
  // program chooses ZSNES, a byte that is none of the four digits chooses no radio.
  explicit TagEditorModel(std::string label);

  TagEditorState State() const { return state_; }
  // The path shown in the top line (control 1048).
  const std::string& ShownPath() const { return shownPath_; }
  // The tag edits, the radios, Date and Remove ID666.
  bool FieldsEnabled() const { return state_ != TagEditorState::kDisabled; }
  // Save keeps the state it had at opening; Apply is shown only for a dropped file.
  bool SaveEnabled() const { return saveEnabled_; }
  bool ApplyShown() const { return state_ == TagEditorState::kEditingDroppedFile; }

  // The fields as last read from the shown file (what the edits are filled with).
  const SongTag& Fields() const { return asRead_; }
  // The chosen radio's program; none while no radio is chosen.
  std::optional<int> DumpedFrom() const { return dumpedFrom_; }
  void ChooseDumpedFrom(int dumpedFrom) { dumpedFrom_ = dumpedFrom; }

  // Files dropped on the editor, in the order given: each SPC file is shown and read in turn
  // (the last stays); other files are ignored. A dropped file's digit 0-3 chooses its radio,
  // any other byte leaves the radios as they are. True when an SPC file was taken.
  bool DropFiles(const std::vector<std::string>& paths);

  // Save and Apply: writes the eight texts of `edited` (each fitted as FitTypedField does) and
  // the chosen program to the shown file. With no radio chosen the program's bytes are left as
  // they are. The fields are read back afterwards. False, with nothing written, the fields as they
  // were and the reason in LastError, when a changed length or fade holds anything but digits
  // ("Length of SPC takes digits only") or the file cannot be written ("Permission denied", ...).
  bool Write(const SongTag& edited);

  // Remove ID666: empties the tag of the shown file (the dropped one when one is shown) and
  // reads it back; the radios change only for a digit 0-3 (after clearing the byte is zero, so
  // they stay). False when the file cannot be written.
  bool Remove();

  // Why the last Write or Remove failed (empty after one that succeeded).
  const std::string& LastError() const { return lastError_; }

 private:
  // Reads the shown file's fields; false (fields empty) when it cannot be opened.
  bool ReadShownFile();

  TagEditorState state_ = TagEditorState::kDisabled;
  bool saveEnabled_ = false;
  std::string shownPath_;
  SongTag asRead_;
  std::optional<int> dumpedFrom_;
  std::string lastError_;
};

}  // namespace sorvel
