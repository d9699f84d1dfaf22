/*
 * Words results for messages and decides from an entry's header alone whether it may be extracted.
 * Extractable relies on IsSafeEntryName, which judges the text of the name and never looks at the
 * disk.
 */
#include "playlist/archive_reader.h"

namespace sorvel::playlist {

const char* DescribeArchiveResult(ArchiveResult result) {
  switch (result) {
    case ArchiveResult::kOk: return "done";
    case ArchiveResult::kCannotOpen: return "the file cannot be opened as a RAR archive";
    case ArchiveResult::kBrokenData: return "the archive is damaged or cut short";
    case ArchiveResult::kEncrypted: return "the archive is encrypted";
    case ArchiveResult::kNotFound: return "the archive holds no such entry";
    case ArchiveResult::kUnsafeEntry: return "the entry is a link, a folder or names a place outside the folder";
    case ArchiveResult::kTooManyEntries: return "the archive holds too many entries";
    case ArchiveResult::kTooLarge: return "the archive or the entry is too large";
    case ArchiveResult::kTimedOut: return "reading the archive took too long";
    case ArchiveResult::kWriteFailed: return "the extracted file could not be written";
  }
  // Reached only by a value outside the enum, such as one cast from a number.
  return "unknown failure";
}

ArchiveListing ArchiveReader::ReadEntries(const std::filesystem::path&, const EntryWanted&, const EntryTaken&) {
  ArchiveListing listing;
  listing.result = ArchiveResult::kCannotOpen;
  listing.detail = "this reader cannot read entries into memory";
  return listing;
}

bool ArchiveEntry::Extractable() const {
  return kind == ArchiveEntryKind::kFile && !encrypted && IsSafeEntryName(name);
}

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  // "C:song.spc" has no leading separator yet still names a drive.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return false;
  }
  if (name.find('\0') != std::string_view::npos) return false;
  bool anyPart = false;
  size_t start = 0;
  // With "a/", start reaches size() and yields one last empty part; start then becomes size() + 1
  // and the loop ends.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    // Whole parts are compared: "a..b" passes, while "a/../b" is refused although it would resolve
    // inside.
    if (part == "..") return false;
    if (!part.empty() && part != ".") anyPart = true;
    start = end + 1;
  }
  // Names such as "./" hold no real part, so there is no file to write.
  return anyPart;
}

}  // namespace sorvel::playlist
