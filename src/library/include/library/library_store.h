// The library's store: one SQLite file ($XDG_DATA_HOME/sorvel/library.db) holding the folders
// the user added, every song file and set found below them with the size and modification time
// it had when read, every song with its tags, the problems met, and a full-text index of the
// searchable text.
//
// Every change is one transaction, so a process killed at any moment leaves the library as it
// was before or after that change. The schema carries a version (PRAGMA user_version) and is
// brought up to date by migrations when opened; a file from a newer program is refused and left
// untouched; a damaged file is moved aside (library.db.broken-<date>) and a new library started.
//
// One LibraryStore is one connection, for one thread; a background scan opens its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/song_record.h"

namespace sorvel::library {

class Database;

inline constexpr int kSchemaVersion = 1;

// $XDG_DATA_HOME/sorvel/library.db; nullopt, with *error set, when there is no data folder.
std::optional<std::filesystem::path> DefaultLibraryPath(std::string* error = nullptr);

struct FolderInfo {
  int64_t id = 0;
  std::string path;  // real bytes
  int64_t songs = 0;
};

// A file's identity for a rescan: it is read again when either changes.
struct FileStamp {
  int64_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

struct KnownFile {
  int64_t id = 0;
  FileStamp stamp;
  int64_t songs = 0;
};

enum class FileKind : int { kSong = 0, kSet = 1 };

struct Problem {
  std::string path;   // real bytes
  std::string entry;  // the set's entry, or empty
  std::string reason;
};

// The columns results can be ordered by. kDefault is the library's own order: by game, then as
// on the game's soundtrack (OST disc and track), then by set or file and entry.
enum class SortColumn { kDefault, kTitle, kGame, kArtist, kLength, kTrack, kLocation };

struct SearchRequest {
  std::string text;  // what the user typed: every word must begin a word of the song's text
  SortColumn sort = SortColumn::kDefault;
  bool descending = false;
  size_t limit = 0;  // 0: all
};

class LibraryStore {
 public:
  struct OpenOutcome {
    std::unique_ptr<LibraryStore> store;  // null when refused or failed
    // For the user: why the store could not be opened, or what was done to open it (a damaged
    // file moved aside). Empty when it simply opened.
    std::string message;
  };
  // Opens or creates the library at `path` (its folder is made when missing).
  static OpenOutcome Open(const std::filesystem::path& path);

  ~LibraryStore();
  LibraryStore(const LibraryStore&) = delete;
  LibraryStore& operator=(const LibraryStore&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Folders. AddFolder takes an absolute path as it is (the caller makes it absolute); a folder
  // inside one already added is not added again (message says so), and one that holds added
  // folders takes their songs over. False, with *message, when the database refused.
  bool AddFolder(const std::string& path, std::string* message = nullptr);
  // Forgets the folder with its songs and problems. False when no such folder was added.
  bool RemoveFolder(const std::string& path);
  std::vector<FolderInfo> Folders();
  std::optional<int64_t> FolderId(const std::string& path);

  int64_t SongCount();

  // Search: the ids of the matching songs in the asked order, and a song by id.
  std::vector<int64_t> SearchIds(const SearchRequest& request);
  std::optional<SongRecord> Song(int64_t id);
  // Both at once, for the command line.
  std::vector<SongRecord> Search(const SearchRequest& request);

  // Problems met by the last scans, one per unreadable thing.
  std::vector<Problem> Problems();

  // --- what a scan writes, inside BeginWrite/CommitWrite ---
  bool BeginWrite();
  bool CommitWrite();
  void RollbackWrite();
  // The files known below a folder, by path.
  std::map<std::string, KnownFile> KnownFiles(int64_t folderId);
  // Replaces everything known of the file at `path` (its songs and its problems) with what a
  // read found. Returns the file's id, or 0 when the database refused.
  int64_t PutFile(int64_t folderId, const std::string& path, FileKind kind, const FileStamp& stamp,
                  const std::vector<SongRecord>& songs, const std::vector<Problem>& problems);
  bool RemoveFile(int64_t fileId);
  // The problems of the folder walk itself (folders that cannot be read, link loops), replacing
  // those of the last walk.
  bool SetWalkProblems(int64_t folderId, const std::vector<Problem>& problems);

  // The last database error's words, for messages.
  std::string LastError() const;

 private:
  LibraryStore(std::filesystem::path path, std::unique_ptr<Database> db);
  struct Statements;
  struct Order;
  // Every song in the order of `column`, kept until the library changes (here or through
  // another connection): a search then only asks the full-text index which songs match and
  // puts them in this order, instead of reading and sorting every matching row each time.
  const Order& OrderOf(SortColumn column);
  int64_t Version();

  std::filesystem::path path_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<Statements> statements_;
  std::map<SortColumn, std::unique_ptr<Order>> orders_;
  int64_t localChanges_ = 0;  // writes through this connection (data_version counts only others')
};

// The MATCH expression for what the user typed: each word quoted as a string and made a prefix
// query, all words required. Empty when the text holds no word. User text never reaches the
// query syntax: quotes are doubled inside the string.
std::string BuildMatchExpression(const std::string& text);

}  // namespace sorvel::library
