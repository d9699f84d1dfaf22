// The folders the playlist falls back on, and the "Delete Temp" command's work.
#pragma once

#include <filesystem>
#include <string>

#include "settings/settings_store.h"

namespace sorvel::playlist {

// The user's home folder ($HOME, else the password database's entry, else "/"): the folder the
// playlist lists when "Directory" is "none" or empty.
std::filesystem::path HomeFolder();

// Where archive entries are extracted: "ArchiveDirectory", or $XDG_CACHE_HOME/sorvel/RAR contents
// (~/.cache when XDG_CACHE_HOME is unset, empty or not absolute) when it is empty.
std::filesystem::path DefaultArchiveDirectory();
std::filesystem::path ArchiveDirectory(const SettingsStore& settings);

// "ArchiveDirectory" for a folder chosen with "Set Temp &Dir": the folder, a '/' and
// "RAR contents" (the root "/" gives "//RAR contents", as the command always adds the separator).
std::string ArchiveDirectoryForChosenFolder(const std::string& chosen);

inline constexpr char kDeleteTempQuestion[] =
    "Are you sure you want to delete the TEMP directory?\n"
    "WARNING: All of the SPC's in your temp dir will be deleted.";
inline constexpr char kDeleteTempDone[] = "Temp Directory has been deleted.  (Files are now in the recycling bin.)";
inline constexpr char kDeleteTempDoneCaption[] = "Complete.";
inline constexpr char kDeleteTempFailed[] = "The TEMP directory could not be moved to the Trash: ";

enum class TrashResult {
  kMoved,   // the folder is in the Trash now
  kAbsent,  // there was nothing to move
  kFailed,  // the folder exists and stays where it was
};

struct TrashOutcome {
  TrashResult result = TrashResult::kAbsent;
  std::string reason;  // GIO's words when it failed
};

// Moves `folder` (with everything in it) to the freedesktop Trash through GIO. A folder that does
// not exist is kAbsent; nothing is ever deleted outright.
TrashOutcome MoveToTrash(const std::filesystem::path& folder);

// "Delete Temp" after the user answered Yes: the archive folder goes to the Trash; the message to
// show follows. The completion text is shown when the folder went to the Trash or did not exist;
// a folder that exists and could not be moved is reported as such.
struct DeleteTempOutcome {
  TrashOutcome trash;
  std::string message;
  std::string caption;  // empty: the program's title
};
DeleteTempOutcome DeleteTemp(const SettingsStore& settings);

}  // namespace sorvel::playlist
