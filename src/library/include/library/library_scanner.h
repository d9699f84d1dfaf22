// Scanning the library's folders: every sub-folder (symbolic links followed, each real folder
// visited once, so a link loop ends), every song file (SPC, SP1-SP9, ZSNES states and movies) and
// every song inside RAR sets (.rar, .rsn), read into memory through the archive reader: nothing
// is extracted to disk. A file is read again only when its size or modification time changed;
// songs whose files are gone leave the library. Whatever cannot be read becomes one Problem with
// its reason, and the scan goes on.
//
// The scan writes in batches of files, each one transaction: a scan killed at any moment leaves
// every file either as it was before or as the scan read it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/library_store.h"

namespace sorvel::playlist {
class ArchiveReader;
}

namespace sorvel::library {

struct ScanProgress {
  size_t done = 0;   // files looked at so far
  size_t total = 0;  // files found (0 while the folders are being walked)
  std::string name;  // the file being read (display text)
};

struct ScanOptions {
  // Called for every file before it is read; from the scanning thread.
  std::function<void(const ScanProgress&)> progress;
  // Asked between files; true ends the scan (what was read so far stays).
  std::function<bool()> cancelled;
  // Files written per transaction (a transaction also ends after half a second): few enough
  // that a search never waits long for the write lock, enough that committing costs little.
  size_t filesPerTransaction = 200;
};

struct ScanSummary {
  int64_t added = 0;    // songs new to the library
  int64_t changed = 0;  // songs read again because their file changed
  int64_t removed = 0;  // songs whose file is gone or no longer holds them
  int64_t unchanged = 0;
  std::vector<Problem> problems;  // met by this scan
  bool cancelled = false;
  std::string error;  // non-empty: the database failed and the scan stopped
};

// Scans every folder of the library (or, with `onlyFolder`, that one).
ScanSummary ScanLibrary(LibraryStore& store, playlist::ArchiveReader& archives, const ScanOptions& options,
                        const std::string& onlyFolder = {});

// What kind of file a scan reads a name as, by its extension.
enum class ScanKind { kNone, kSong, kSet };
ScanKind ScanKindOf(std::string_view name);

}  // namespace sorvel::library
