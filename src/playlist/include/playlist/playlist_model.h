// What the playlist window shows and does, without the window.
//
// The model lists one folder or the playable entries of one archive, keeps the rows sorted and
// one row selected, and hands the song to play to the player window through the settings
// mailbox: it writes the full path into "PlaySPC", which the player's one-second tick plays. The
// player asks for the next or previous row by writing "Next" ("1" next, "2" previous); the
// window's 100 ms timer calls HandleNext(), which steps the selection (the last row wraps to the
// first; the first row stays put on "previous") and plays it. A window built on the model only
// turns its events into these calls and shows Rows(), Selection() and PathFieldText().
//
// Archive entries are extracted, one per play, into the folder "ArchiveDirectory" (default
// $XDG_CACHE_HOME/sorvel/RAR contents) keeping their sub-folders, and "PlaySPC" gets the
// extracted file's full path; the process's current folder is never changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/archive_reader.h"
#include "settings/settings_store.h"

namespace sorvel::playlist {

// What a play request did.
struct PlayOutcome {
  std::string path;  // the value written to "PlaySPC"
  // The extraction's result in archive mode (kOk in folder mode). As before, "PlaySPC" is
  // written even when it failed: the player's load of the missing file reports the failure.
  ArchiveResult extraction = ArchiveResult::kOk;
};

// Entries named like songs that a listing leaves out because they cannot be extracted safely,
// counted by the reason.
struct SkippedEntries {
  size_t links = 0;           // symbolic or hard links
  size_t escaping_names = 0;  // absolute names, or names climbing out with ".."
  size_t encrypted = 0;       // data this reader cannot decrypt
  size_t other_kinds = 0;     // folders, devices and the like
  size_t Total() const { return links + escaping_names + encrypted + other_kinds; }
};
SkippedEntries SkippedSongEntries(const ArchiveListing& listing);
// "2 entries skipped as unsafe: 1 link, 1 name leading out of the folder"; empty when none were.
std::string DescribeSkipped(const SkippedEntries& skipped);

// What a name dropped on the playlist window is.
enum class DroppedKind {
  kSong,     // a three-letter extension: load it, play it
  kIgnored,  // a four-letter extension
  kFolder,   // anything else: list it as a folder
};
DroppedKind ClassifyDroppedName(std::string_view name);

class PlaylistModel {
 public:
  // Uses `settings` for every key it reads and writes and `archives` for every archive; both
  // must outlive the model.
  PlaylistModel(SettingsStore& settings, ArchiveReader& archives);
  // Releases what Initialise's LoadUnrar took.
  ~PlaylistModel();
  PlaylistModel(const PlaylistModel&) = delete;
  PlaylistModel& operator=(const PlaylistModel&) = delete;

  // The window's creation: drops a stale "Next" request, asks the reader whether archives can be
  // read (ArchivesAvailable), then lists "Archive" when it is set, else the folder "Directory"
  // ("none" and empty mean the home folder) and selects "PlayListSelection".
  void Initialise();
  // False hides "Open RAR".
  bool ArchivesAvailable() const { return archivesAvailable_; }

  // Lists `folder` (archive mode off): its playable entries, sorted; rows played from now on
  // are taken from `folder`. No setting changes.
  void ListFolder(const std::filesystem::path& folder);
  // "Select Directory" after the folder dialog's OK: forgets "Archive", lists `chosen`, and
  // the folder with a trailing '/' becomes "Directory", the path field, the current and the
  // list folder.
  void SelectDirectory(const std::filesystem::path& chosen);
  // The Enter key with the path field holding `text`: when it equals the current folder
  // (ASCII case ignored), plays the selection and returns it; otherwise lists the typed folder
  // and returns nothing.
  std::optional<PlayOutcome> EnterKey(const std::string& text);
  // A folder dropped on the window: forgets "Archive" and lists the folder's "*.sp*" files;
  // "Directory" and the list folder become `path`.
  void DropFolder(const std::string& path);
  // A dropped song (the window loads it for its info): "PlaySPC" = `path`, "GetInfo" = "1".
  void DropSong(const std::string& path);

  // "Open RAR" after the file dialog's OK with archive `path`: "Path" takes the archive's
  // folder, the path field and the current folder show it, "Archive" takes it, its entries are
  // listed and archive mode is on. An archive of which nothing can be read (not an archive,
  // encrypted headers) changes only "Path": the rows shown stay playable from where they came.
  // Returns the listing's result.
  ArchiveResult OpenArchive(const std::string& path);
  // Lists the playable, extractable entries of `path`. An archive of which nothing can be read
  // leaves the rows as they were; one that fails part way lists the entries read before the
  // fault.
  ArchiveResult ListArchive(const std::string& path);

  const std::vector<std::string>& Rows() const { return rows_; }
  // The song entries the last archive listing left out.
  const SkippedEntries& Skipped() const { return skipped_; }
  // The selected row, or -1 with none.
  int Selection() const { return selection_; }
  // Selects `row`; a row outside the list leaves no selection.
  void Select(int row);

  // Plays the selected row (a double-click, Enter, or a "Next" request): writes "PlaySPC".
  // Without a selection nothing happens.
  std::optional<PlayOutcome> PlaySelection();
  // The timer's tick: reads and deletes "Next"; "1" steps to the next row (the last wraps to
  // the first), "2" to the previous one (the first stays), any other value greater than "0"
  // replays the selection; then plays it. Returns what was played.
  std::optional<PlayOutcome> HandleNext();

  // "PlayListSelection" = the selection (closing and destroying the window).
  void SaveSelection();

  bool ArchiveMode() const { return archiveMode_; }
  const std::string& PathFieldText() const { return pathField_; }
  const std::string& CurrentFolder() const { return currentFolder_; }
  const std::string& ListFolderPath() const { return listFolder_; }
  const std::string& ArchivePath() const { return archivePath_; }

 private:
  void SetRows(std::vector<std::string> rows);
  void ForgetArchive();

  SettingsStore& settings_;
  ArchiveReader& archives_;
  bool archivesAvailable_ = false;
  bool archiveMode_ = false;
  bool listed_ = false;  // the last ListArchive read the archive, at least in part
  std::string pathField_;
  std::string currentFolder_;
  std::string listFolder_;
  std::string archivePath_;
  std::vector<std::string> rows_;
  SkippedEntries skipped_;
  int selection_ = -1;
};

}  // namespace sorvel::playlist
