/*
 * Holds the tag editor's logic: it decides whether a path can be edited, reads its tag, and writes
 * or clears it on request. The tag as last read is the shared reference point: Write compares each
 * typed text with it to tell untouched fields from changed ones, so it is refreshed after every
 * successful write, every removal attempt and every accepted drop. The chosen dumping program is
 * kept apart from it, because a file without a usable digit must not always reset the radios.
 */
#include "options/tag_editor_model.h"

#include <locale.h>
#include <time.h>

#include "songfiles/song_file.h"
#include "songfiles/tag_text.h"

namespace sorvel {

// Write checks the fields in this order, so when both length and fade are wrong the error names
// the length. A field missing from this table would not be copied into the tag that is written.
const std::array<TagEditorField, 8> kTagEditorFields{{
    {1049, "Song Name", &SongTag::songTitle, kSongTitleWidth},
    {1050, "Title of Game", &SongTag::gameTitle, kGameTitleWidth},
    {1080, "Author of Song", &SongTag::artist, kArtistWidth},
    {1051, "Name of Dumper", &SongTag::dumperName, kDumperNameWidth},
    {1052, "Comments", &SongTag::comments, kCommentsWidth},
    {1054, "Date of dumping", &SongTag::dumpDate, kDumpDateWidth},
    {1075, "Length of SPC", &SongTag::lengthText, kLengthTextWidth},
    {1083, "FadeOut in ms's", &SongTag::fadeText, kFadeTextWidth},
}};

const std::array<TagEditorTooltip, 18> kTagEditorTooltips{{
    {1048, "The file name of the currently opened SPC."},
    {1049, "The song name of the SPC.  'could also be displayed in the Sorvel display box'"},
    {1050, "The name of the game the SPC was dumped from."},
    {1051, "You!  Or the person who accually dumped it."},
    {1052, "Any other comment you would like."},
    {1054, "The date the person who dumped it, did.  :\u00DE"},
    {1075, "Specify the amount of seconds the SPC is.  0 for no limit."},
    {1080, "The author of the currently opened SPC."},
    {1083,
     "Fade Out in milliseconds.  500 = 1\\2 second, 1000 = 1 second, 0 = no fade, if you have other "
     "SPC's in your playlist you want to fade,  etc."},
    {1045, "Check this if you dumped this game from ZSNES"},
    {1046, "Check this if you dumped this game from SNES9x"},
    {1073, "Check this if you don't know what emulator you got this from, or is neither ZSNES or SNES9x"},
    {1074, "Check this if you converted the SPC using ZST2SPC from Brakka"},
    {1029, "Save the current changes to the SPC"},
    {1062, "Puts the current date in the date box."},
    {2, "Cancel all changes"},
    {1053, "Remove the ID666 tag completly from the SPC"},
    {1043, "Apply the changes to the dragged file."},
}};

namespace {

// "%x" in the C locale is month/day/two-digit year; the stamp keeps "mm/dd/".
constexpr size_t kDatePrefixLength = 6;

// Uses a C locale of its own, so neither the process locale nor a later change to it affects the
// text. If that locale cannot be created the result is empty.
std::string FormatInCLocale(const char* format, const std::tm& time) {
  const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char text[64] = {};
  if (c != static_cast<locale_t>(0)) {
    ::strftime_l(text, sizeof text, format, &time, c);
    ::freelocale(c);
  }
  return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Empty text passes, so the user can clear the length or the fade.
bool AllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string DateStampText(const std::tm& localTime) {
  // For 5 March 1998 "%x" gives "03/05/98"; its first six characters are "03/05/", and "%Y" adds
  // "1998" to make "03/05/1998".
  return FormatInCLocale("%x", localTime).substr(0, kDatePrefixLength) + FormatInCLocale("%Y", localTime);
}

std::string DateStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return DateStampText(local);
}

bool IsTagEditablePath(std::string_view path) {
  // The length test keeps the subtraction below from wrapping around on paths shorter than three
  // characters.
  if (path == kNoFileLoadedLabel || path.size() < 3) return false;
  const std::string_view extension = path.substr(path.size() - 3);
  return LowerAscii(extension[0]) == 's' && LowerAscii(extension[1]) == 'p';
}

FittedField FitTypedField(std::string_view asRead, std::string_view typed, size_t width) {
  if (typed == asRead) return {std::string(typed), false};
  FittedField fitted{Utf8ToTagField(typed, width), false};
  // A shorter result is the sign of a cut. With a width of 5, "abcdé" takes 6 bytes; its last
  // character would be split, so "abcd" is kept and 4 differs from 6.
  fitted.cut = fitted.text.size() != typed.size();
  return fitted;
}

TagEditorModel::TagEditorModel(std::string label) : shownPath_(std::move(label)) {
  if (!IsTagEditablePath(shownPath_)) return;
  state_ = TagEditorState::kEditingLoadedSong;
  // Set before the file is read, so Save stays enabled even if the reading fails. A later drop
  // does not change it.
  saveEnabled_ = true;
  if (!ReadShownFile()) return;
  // A stored digit "0" is a real choice ("UnKnown") and is taken here; the branch below is for a
  // byte whose value is zero.
  if (asRead_.dumpedFrom) {
    dumpedFrom_ = asRead_.dumpedFrom;
  } else if (asRead_.dumpedFromByte == 0) {
    // Tools that left the byte empty were ZSNES's own dumps.
    dumpedFrom_ = 1;
  }
}

bool TagEditorModel::ReadShownFile() {
  // One read, which never waits on a FIFO and takes only a regular file.
  const SongFileRead read = ReadSongFile(shownPath_);
  // A failed read empties the fields, so texts of the file shown before cannot be taken for this
  // one's.
  asRead_ = read.song ? read.song->tag : SongTag{};
  return read.song.has_value();
}

bool TagEditorModel::DropFiles(const std::vector<std::string>& paths) {
  bool taken = false;
  for (const std::string& path : paths) {
    if (!IsTagEditablePath(path)) continue;
    shownPath_ = path;
    state_ = TagEditorState::kEditingDroppedFile;
    taken = true;
    // The path and state have already changed, so a file that cannot be read is still the one
    // shown. If a first file holds digit 2 and the next holds none, the choice stays 2.
    if (ReadShownFile() && asRead_.dumpedFrom) dumpedFrom_ = asRead_.dumpedFrom;
  }
  return taken;
}

bool TagEditorModel::Write(const SongTag& edited) {
  lastError_.clear();
  if (!FieldsEnabled()) return false;
  // A field whose text is as it was read reaches the writer unchanged, and the writer then keeps
  // its bytes.
  SongTag tag;
  for (const TagEditorField& field : kTagEditorFields) {
    const std::string& typed = edited.*field.member;
    // Only changed text is checked: a length already stored as "1:30" does not stop the user from
    // saving a new title. Returning here is harmless to the file, as nothing is written until the
    // loop ends.
    if (TakesDigitsOnly(field) && typed != asRead_.*field.member && !AllDigits(typed)) {
      lastError_ = std::string(field.label) + " takes digits only";
      return false;
    }
    tag.*field.member = FitTypedField(asRead_.*field.member, typed, field.limit).text;
  }
  tag.dumpedFrom = dumpedFrom_;
  if (!WriteSongTag(shownPath_, tag, &lastError_)) return false;
  // Makes the stored texts the new reference, so the next Write compares against what the file now
  // holds.
  ReadShownFile();
  return true;
}

bool TakesDigitsOnly(const TagEditorField& field) {
  return field.member == &SongTag::lengthText || field.member == &SongTag::fadeText;
}

bool TagEditorModel::Remove() {
  if (!FieldsEnabled()) return false;
  lastError_.clear();
  const bool cleared = ClearSongTag(shownPath_, &lastError_);
  // Read back even when clearing failed, so the fields show what the file really holds.
  if (ReadShownFile() && asRead_.dumpedFrom) dumpedFrom_ = asRead_.dumpedFrom;
  return cleared;
}

}  // namespace sorvel
