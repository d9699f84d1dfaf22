/*
 * Keeps the song library in an SQLite database and answers searches over it. Open checks the file,
 * moves a damaged one aside and runs the migrations before a LibraryStore exists. A scan calls
 * PutFile, RemoveFile and SetWalkProblems between BeginWrite and CommitWrite, while cascading keys
 * and triggers keep songs, problems and the full-text index in step. A search turns its text into
 * a match expression and sorts the matching ids by a cached order, which is read again once
 * Version shows a change made here or by another connection.
 */
#include "library/library_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <system_error>
#include <unordered_map>

#include "files/user_folders.h"
#include "sqlite_db.h"

namespace sorvel::library {
namespace {

// Each step brings the schema from the version before it to its own (step i makes version i+1).
// A step is run in the same transaction that records the new version, so a kill in the middle of
// a migration leaves the old version whole.
const char* const kMigrations[] = {
    // 1: folders, files, songs with their tags, problems, and the full-text index over the
    // searchable text. The index reads its text from the songs table (external content) and is
    // kept in step with it by triggers. Prefix indexes of one to three characters make the
    // first letters typed in the search box as quick as whole words.
    R"sql(
CREATE TABLE folders(
  id INTEGER PRIMARY KEY,
  path BLOB NOT NULL UNIQUE
);
CREATE TABLE files(
  id INTEGER PRIMARY KEY,
  folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  path BLOB NOT NULL UNIQUE,
  kind INTEGER NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL
);
CREATE INDEX files_by_folder ON files(folder_id);
CREATE TABLE songs(
  id INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  entry BLOB NOT NULL,
  kind INTEGER NOT NULL,
  size INTEGER NOT NULL,
  title TEXT NOT NULL,
  game TEXT NOT NULL,
  artist TEXT NOT NULL,
  dumper TEXT NOT NULL,
  comments TEXT NOT NULL,
  date TEXT NOT NULL,
  emulator TEXT NOT NULL,
  ost_title TEXT NOT NULL,
  publisher TEXT NOT NULL,
  ost_disc INTEGER NOT NULL,
  ost_track INTEGER NOT NULL,
  copyright_year INTEGER NOT NULL,
  length_s INTEGER NOT NULL,
  fade_ms INTEGER NOT NULL,
  intro_ms INTEGER NOT NULL,
  loop_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL,
  xid6_fade_ms INTEGER NOT NULL,
  loop_count INTEGER NOT NULL,
  muted_voices INTEGER NOT NULL,
  amplification INTEGER NOT NULL,
  has_xid6 INTEGER NOT NULL,
  file_name TEXT NOT NULL
);
CREATE INDEX songs_by_file ON songs(file_id);
CREATE TABLE problems(
  id INTEGER PRIMARY KEY,
  folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  file_id INTEGER REFERENCES files(id) ON DELETE CASCADE,
  path BLOB NOT NULL,
  entry BLOB NOT NULL,
  reason TEXT NOT NULL
);
CREATE INDEX problems_by_folder ON problems(folder_id);
CREATE INDEX problems_by_file ON problems(file_id);
CREATE VIRTUAL TABLE song_text USING fts5(
  title, game, artist, dumper, comments, ost_title, file_name,
  content='songs', content_rowid='id',
  tokenize='unicode61 remove_diacritics 2', prefix='1 2 3');
CREATE TRIGGER songs_indexed AFTER INSERT ON songs BEGIN
  INSERT INTO song_text(rowid, title, game, artist, dumper, comments, ost_title, file_name)
  VALUES (new.id, new.title, new.game, new.artist, new.dumper, new.comments, new.ost_title, new.file_name);
END;
CREATE TRIGGER songs_unindexed AFTER DELETE ON songs BEGIN
  INSERT INTO song_text(song_text, rowid, title, game, artist, dumper, comments, ost_title, file_name)
  VALUES ('delete', old.id, old.title, old.game, old.artist, old.dumper, old.comments, old.ost_title, old.file_name);
END;
CREATE TRIGGER songs_reindexed AFTER UPDATE ON songs BEGIN
  INSERT INTO song_text(song_text, rowid, title, game, artist, dumper, comments, ost_title, file_name)
  VALUES ('delete', old.id, old.title, old.game, old.artist, old.dumper, old.comments, old.ost_title, old.file_name);
  INSERT INTO song_text(rowid, title, game, artist, dumper, comments, ost_title, file_name)
  VALUES (new.id, new.title, new.game, new.artist, new.dumper, new.comments, new.ost_title, new.file_name);
END;
)sql",
};
// A new migration has to raise kSchemaVersion with it, or the build stops here.
static_assert(std::size(kMigrations) == kSchemaVersion, "one migration per schema version");

// The list is positional: ReadSong takes column 0 as f.path, column 4 as s.title and column 26 as
// s.id, so a column put in the middle shifts the indexes there. A query using it must name the
// tables s and f.
constexpr char kSongColumns[] =
    "f.path, s.entry, s.kind, s.size, s.title, s.game, s.artist, s.dumper, s.comments, s.date, s.emulator, "
    "s.ost_title, s.publisher, s.ost_disc, s.ost_track, s.copyright_year, s.length_s, s.fade_ms, s.intro_ms, "
    "s.loop_ms, s.end_ms, s.xid6_fade_ms, s.loop_count, s.muted_voices, s.amplification, s.has_xid6, s.id";

// The game's own order: by game, as on its soundtrack (songs without a track after those with
// one), then by where the song is.
constexpr char kGameOrder[] = "s.game COLLATE NOCASE, s.ost_disc, s.ost_track = 0, s.ost_track, f.path, s.entry";

// The game order follows the chosen column so that equal keys still come out in a fixed order. Its
// term s.ost_track = 0 is 0 for a numbered track and 1 for none, so track 3 sorts as (0, 3), ahead
// of a song without a track at (1, 0).
std::string OrderBy(SortColumn column) {
  const std::string game = kGameOrder;
  switch (column) {
    case SortColumn::kDefault:
    case SortColumn::kGame: return game;
    // A song without a title sorts among the titles by its file name instead of gathering at the
    // top with the other empty ones.
    case SortColumn::kTitle: return "CASE WHEN s.title = '' THEN s.file_name ELSE s.title END COLLATE NOCASE, " + game;
    case SortColumn::kArtist: return "s.artist COLLATE NOCASE, " + game;
    case SortColumn::kLength: return "s.length_s, " + game;
    case SortColumn::kTrack: return "s.ost_disc, s.ost_track, " + game;
    case SortColumn::kLocation: return "f.path, s.entry";
  }
  // Reached for a value that is none of the enumerators, which an enum variable can hold.
  return game;
}

SongRecord ReadSong(const Statement& row) {
  SongRecord song;
  song.path = row.Text(0);
  song.entry = row.Text(1);
  // A stored number that is not kState reads as kSpc.
  song.kind = row.Int(2) == static_cast<int>(SongKind::kState) ? SongKind::kState : SongKind::kSpc;
  song.size = static_cast<uint64_t>(row.Int(3));
  SongTags& t = song.tags;
  t.title = row.Text(4);
  t.game = row.Text(5);
  t.artist = row.Text(6);
  t.dumper = row.Text(7);
  t.comments = row.Text(8);
  t.date = row.Text(9);
  t.emulator = row.Text(10);
  t.ostTitle = row.Text(11);
  t.publisher = row.Text(12);
  t.ostDisc = static_cast<int>(row.Int(13));
  t.ostTrack = static_cast<int>(row.Int(14));
  t.copyrightYear = static_cast<int>(row.Int(15));
  t.lengthSeconds = static_cast<int>(row.Int(16));
  t.fadeMs = static_cast<int>(row.Int(17));
  t.introMs = static_cast<int>(row.Int(18));
  t.loopMs = static_cast<int>(row.Int(19));
  t.endMs = static_cast<int>(row.Int(20));
  t.xidFadeMs = static_cast<int>(row.Int(21));
  t.loopCount = static_cast<int>(row.Int(22));
  t.mutedVoices = static_cast<int>(row.Int(23));
  t.amplification = static_cast<int>(row.Int(24));
  t.hasXid6 = row.Int(25) != 0;
  song.id = row.Int(26);
  return song;
}

std::string BaseName(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The names a song is found by: its entry's and its set's, or its file's.
std::string SearchableName(std::string_view path, std::string_view entry) {
  if (entry.empty()) return DisplayText(BaseName(path));
  // A song in a set is found by either name: entry "ct/01.spc" in "/m/ct.rsn" is built from
  // "01.spc" and "ct.rsn", with a space between so that they index as separate words.
  return DisplayText(BaseName(entry)) + " " + DisplayText(BaseName(path));
}

std::string BrokenName(const std::filesystem::path& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  return path.filename().string() + ".broken-" + stamp;
}

// Moves a damaged library and its write-ahead log aside; returns where it went.
std::filesystem::path MoveAside(const std::filesystem::path& path) {
  std::filesystem::path target = path.parent_path() / BrokenName(path);
  std::error_code error;
  // The stamp in the name counts whole seconds, so a second move within the same second would meet
  // the first one's name; "-2", "-3" and so on are tried until one is free.
  for (int n = 2; std::filesystem::exists(target, error); ++n) {
    target = path.parent_path() / (BrokenName(path) + "-" + std::to_string(n));
  }
  std::filesystem::rename(path, target, error);
  // SQLite finds these files by the database's name plus the suffix. Left behind, they would lie
  // beside the new library as if they were its own; moved under the same suffixes, they still
  // belong to the old one.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::filesystem::path side = path;
    side += suffix;
    std::filesystem::path sideTarget = target;
    sideTarget += suffix;
    if (std::filesystem::exists(side, error)) std::filesystem::rename(side, sideTarget, error);
  }
  return target;
}

bool IsDamage(int code) {
  // SQLite's extended codes carry the primary code in the low eight bits: SQLITE_CORRUPT_VTAB is
  // 267, and 267 & 0xff is 11, which is SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// "ok" from a quick check, or what it found.
std::string QuickCheck(Database& db) {
  // The argument 1 stops the check at the first problem, which is enough to tell that the file is
  // damaged. quick_check leaves out comparing indexes with their tables, so it takes less time
  // than a full integrity check.
  Statement check = db.Prepare("PRAGMA quick_check(1)");
  if (!check.Valid() || check.Step() != SQLITE_ROW) return db.Error();
  return check.Text(0);
}

}  // namespace

std::optional<std::filesystem::path> DefaultLibraryPath(std::string* error) {
  auto folder = SorvelFolderPath(UserFolder::kData, error);
  if (!folder) return std::nullopt;
  return *folder / "library.db";
}

// Turns typed text into an FTS5 query in which each word must occur as the beginning of an indexed
// word. The text chrono trig becomes "chrono"* AND "trig"*. The result is empty when no word is
// left to look for, and SearchIds then takes the whole library.
std::string BuildMatchExpression(const std::string& text) {
  std::string expression;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    size_t end = i;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ') ++end;
    if (end == i) break;
    const std::string_view word(text.data() + i, end - i);
    i = end;
    // A word of nothing but punctuation gives the tokenizer nothing to look for.
    const bool anyWordCharacter = std::any_of(word.begin(), word.end(), [](char c) {
      // Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as word characters, so
      // a word in Japanese is not dropped as punctuation.
      const auto u = static_cast<unsigned char>(c);
      return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    });
    if (!anyWordCharacter) continue;
    if (!expression.empty()) expression += " AND ";
    expression += '"';
    for (char c : DisplayText(word)) {
      // Inside a quoted FTS5 string a quote is written twice. The quoting also keeps typed words
      // such as OR or NOT from acting as operators.
      if (c == '"') expression += '"';
      expression += c;
    }
    expression += "\"*";
  }
  return expression;
}

// One sort order of the whole library. ids lists the songs in ascending order and rank is its
// inverse, so ids[rank[id]] == id. The version -1 marks an order that has not been read yet.
struct LibraryStore::Order {
  int64_t version = -1;
  std::vector<int64_t> ids;
  std::unordered_map<int64_t, uint32_t> rank;
};

// Statements prepared on first use and kept for later calls. One that returned rows has to be
// reset after use, or its read stays open on the connection.
struct LibraryStore::Statements {
  Statement insertFile, deleteFileSongs, deleteFileProblems, insertSong, insertProblem, fileByPath, updateFile;
  Statement song, dataVersion, match;
};

LibraryStore::LibraryStore(std::filesystem::path path, std::unique_ptr<Database> db)
    : path_(std::move(path)), db_(std::move(db)), statements_(std::make_unique<Statements>()) {}

// Defined here because destroying the unique_ptr members needs the complete types Order and
// Statements.
LibraryStore::~LibraryStore() = default;

// Without a store the message says why opening failed. With a store, a message that is not empty
// tells that a damaged library was moved aside and a new one begun.
LibraryStore::OpenOutcome LibraryStore::Open(const std::filesystem::path& path) {
  OpenOutcome outcome;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (std::filesystem::is_directory(path, error)) {
    outcome.message = "cannot open the library " + path.string() + ": it is a folder";
    return outcome;
  }
  auto db = std::make_unique<Database>();
  // Asked before the database is opened, because afterwards the file may exist in either case.
  const bool existed = std::filesystem::exists(path, error);
  std::string aside;

  // Reads the version and checks the file; false when it is damaged.
  auto checkVersion = [&](int& version, std::string& why) {
    Statement read = db->Prepare("PRAGMA user_version");
    if (!read.Valid() || read.Step() != SQLITE_ROW) {
      why = db->Error();
      // Three results are told apart: true with an empty why means the version was read, true with
      // a reason means a failure that is not damage, such as a lock, and false means damage. The
      // file is moved aside for damage but not for the middle case.
      return !IsDamage(db->ErrorCode());
    }
    version = static_cast<int>(read.Int(0));
    return true;
  };

  if (!db->Open(path, true)) {
    outcome.message = "cannot open the library " + path.string() + ": " + db->Error();
    return outcome;
  }
  int version = 0;
  std::string why;
  bool sound = checkVersion(version, why);
  // This comes before the journal mode and the migrations, both of which would write to the file.
  if (sound && why.empty() && version > kSchemaVersion) {
    outcome.message = "the library " + path.string() + " was written by a newer version of Sorvel (schema " +
                      std::to_string(version) + ", this one reads up to " + std::to_string(kSchemaVersion) +
                      "); it is left as it is";
    return outcome;
  }
  // A file at version 0 has had no migration recorded, so there are no library tables to check
  // yet.
  if (sound && why.empty() && existed && version > 0) {
    const std::string check = QuickCheck(*db);
    if (check != "ok") {
      sound = false;
      why = check;
    }
  }
  if (!sound) {
    // The connection is closed before the move, so that it no longer holds the file when a new one
    // takes its name.
    db->Close();
    const std::filesystem::path moved = MoveAside(path);
    aside = "the library " + path.string() + " was damaged (" + why + "); it was moved to " + moved.string() +
            " and a new library was started";
    if (!db->Open(path, true)) {
      outcome.message = aside + ", but the new one cannot be made: " + db->Error();
      return outcome;
    }
    // The damaged file may have given a version before the check failed. Starting again from 0
    // makes the migrations build the new, empty file.
    version = 0;
  } else if (!why.empty()) {
    // The library could not be read but is not known to be damaged, so it stays where it is.
    outcome.message = "cannot open the library " + path.string() + ": " + why;
    return outcome;
  }

  // Write-ahead logging lets the window search while a scan writes; with it, "normal"
  // synchronising still never leaves a torn transaction after a crash (only the last ones may be
  // missing after a power cut).
  if (!db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;")) {
    outcome.message = "cannot open the library " + path.string() + ": " + db->Error();
    return outcome;
  }
  // A library at version v runs the steps v up to kSchemaVersion - 1, each in a transaction of its
  // own. If a later step fails, the earlier ones stay recorded and the next Open continues from
  // there.
  for (int step = version; step < kSchemaVersion; ++step) {
    Transaction migration(*db);
    const bool done = migration.Began() && db->Exec(kMigrations[step]) &&
                      db->Exec("PRAGMA user_version = " + std::to_string(step + 1)) && migration.Commit();
    if (!done) {
      outcome.message = "cannot bring the library " + path.string() + " up to date: " + db->Error();
      return outcome;
    }
  }
  outcome.store.reset(new LibraryStore(path, std::move(db)));
  outcome.message = aside;
  return outcome;
}

std::string LibraryStore::LastError() const { return db_->Error(); }

std::optional<int64_t> LibraryStore::FolderId(const std::string& path) {
  Statement find = db_->Prepare("SELECT id FROM folders WHERE path = ?");
  // Paths are stored as BLOBs because a Linux file name is bytes and need not be valid UTF-8. In
  // SQLite a TEXT value does not equal a BLOB, so a path bound as text would find nothing.
  find.BindBlob(1, path);
  if (find.Step() != SQLITE_ROW) return std::nullopt;
  return find.Int(0);
}

// Keeps the rule that no library folder lies inside another. A path already covered changes
// nothing and returns true with a message; a path that holds known folders takes over their files.
// Trailing slashes are dropped first, so "/music/" and "/music" are one folder, while "/" stays as
// it is.
bool LibraryStore::AddFolder(const std::string& given, std::string* message) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto say = [&](const std::string& text) {
    if (message) *message = text;
  };
  // Begun before the folders are read, so that the test for overlaps and the insert belong to one
  // transaction.
  Transaction change(*db_);
  if (!change.Began()) {
    say(db_->Error());
    return false;
  }
  std::vector<int64_t> inside;
  {
    Statement all = db_->Prepare("SELECT id, path FROM folders");
    while (all.Step() == SQLITE_ROW) {
      const std::string known = all.Text(1);
      const bool same = known == path;
      // The slash test keeps "/music" from counting as the holder of "/music2". "/" is named apart
      // because its prefix already includes the slash.
      const bool knownHoldsPath = path.size() > known.size() && path.compare(0, known.size(), known) == 0 &&
                                  (known == "/" || path[known.size()] == '/');
      if (same || knownHoldsPath) {
        say(DisplayText(path) + " is already in the library" +
            (same ? std::string() : " (inside " + DisplayText(known) + ")"));
        return true;
      }
      const bool pathHoldsKnown = known.size() > path.size() && known.compare(0, path.size(), path) == 0 &&
                                  (path == "/" || known[path.size()] == '/');
      if (pathHoldsKnown) inside.push_back(all.Int(0));
    }
  }
  Statement insert = db_->Prepare("INSERT INTO folders(path) VALUES (?)");
  insert.BindBlob(1, path);
  if (!insert.Run()) {
    say(db_->Error());
    return false;
  }
  // Taken right after the insert, since a later insert on this connection would replace the value.
  const int64_t id = sqlite3_last_insert_rowid(db_->Handle());
  // The songs of the folders inside the new one are its songs now.
  for (int64_t old : inside) {
    // The files have to move before their old folder is deleted, because ON DELETE CASCADE would
    // take them and their songs with it. Moving them also spares a new read of each file.
    Statement moveFiles = db_->Prepare("UPDATE files SET folder_id = ?1 WHERE folder_id = ?2");
    // Despite its name this statement deletes. Problems without a file come from a walk of the old
    // folder, and the next complete scan of the new one records its own. It has to run before
    // moveFileProblems, which would otherwise carry these rows over too.
    Statement moveProblems = db_->Prepare("DELETE FROM problems WHERE folder_id = ?2 AND file_id IS NULL");
    Statement drop = db_->Prepare("DELETE FROM folders WHERE id = ?1");
    moveFiles.Bind(1, id).Bind(2, old);
    moveProblems.Bind(2, old);
    Statement moveFileProblems = db_->Prepare("UPDATE problems SET folder_id = ?1 WHERE folder_id = ?2");
    moveFileProblems.Bind(1, id).Bind(2, old);
    drop.Bind(1, old);
    if (!moveFiles.Run() || !moveProblems.Run() || !moveFileProblems.Run() || !drop.Run()) {
      say(db_->Error());
      return false;
    }
  }
  // Counted before the commit; if that fails, the cost is one needless reading of the sort orders.
  ++localChanges_;
  if (!change.Commit()) {
    say(db_->Error());
    return false;
  }
  // Clears the caller's message, so that after success a message that is not empty means the
  // folder was already covered.
  say({});
  return true;
}

// Returns false both on an error and when no such folder is in the library. Deleting the folder's
// row cascades to its files, songs and problems, and the delete trigger on songs clears the
// full-text index.
bool LibraryStore::RemoveFolder(const std::string& given) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  Transaction change(*db_);
  if (!change.Began()) return false;
  Statement drop = db_->Prepare("DELETE FROM folders WHERE path = ?");
  drop.BindBlob(1, path);
  // sqlite3_changes counts the rows deleted directly and not those removed by the cascade, so zero
  // means that no folder had this path.
  if (!drop.Run() || sqlite3_changes(db_->Handle()) == 0) return false;
  ++localChanges_;
  return change.Commit();
}

std::vector<FolderInfo> LibraryStore::Folders() {
  std::vector<FolderInfo> folders;
  Statement all = db_->Prepare(
      "SELECT d.id, d.path, (SELECT count(*) FROM songs s JOIN files f ON f.id = s.file_id WHERE f.folder_id = d.id) "
      "FROM folders d ORDER BY d.path");
  while (all.Step() == SQLITE_ROW) folders.push_back({all.Int(0), all.Text(1), all.Int(2)});
  return folders;
}

int64_t LibraryStore::SongCount() {
  Statement count = db_->Prepare("SELECT count(*) FROM songs");
  return count.Step() == SQLITE_ROW ? count.Int(0) : 0;
}

// A number that changes when the library may have changed. data_version moves when another
// connection commits but not for this connection's own commits, which localChanges_ counts. With
// data_version 3 and 2 local changes it is 3 * 4294967296 + 2 = 12884901890.
int64_t LibraryStore::Version() {
  Statement& query = statements_->dataVersion;
  if (!query.Valid()) query = db_->Prepare("PRAGMA data_version");
  const int64_t others = query.Step() == SQLITE_ROW ? query.Int(0) : 0;
  query.Reset();
  return (others << 32) + localChanges_;
}

// Keeps one order per sort column and reads it again when Version has moved on. The reference is
// to the cached object, whose contents are replaced by a later call for the same column after a
// change.
const LibraryStore::Order& LibraryStore::OrderOf(SortColumn column) {
  std::unique_ptr<Order>& order = orders_[column];
  if (!order) order = std::make_unique<Order>();
  const int64_t version = Version();
  if (order->version == version) return *order;
  // The version was taken before the rows are read. A commit by another connection in between
  // makes the next call see a newer version and read again, so a change is not missed.
  order->version = version;
  order->ids.clear();
  order->rank.clear();
  Statement all = db_->Prepare("SELECT s.id FROM songs s JOIN files f ON f.id = s.file_id ORDER BY " + OrderBy(column));
  while (all.Step() == SQLITE_ROW) {
    order->rank.emplace(all.Int(0), static_cast<uint32_t>(order->ids.size()));
    order->ids.push_back(all.Int(0));
  }
  return *order;
}

// Finds ids without loading the songs' tags. Matches arrive in no useful order and are sorted by
// rank in the cached order, which saves sorting by text in SQL for each search.
std::vector<int64_t> LibraryStore::SearchIds(const SearchRequest& request) {
  const std::string match = BuildMatchExpression(request.text);
  const Order& order = OrderOf(request.sort);
  std::vector<int64_t> ids;
  // An empty search box, or one with nothing but punctuation, lists the whole library.
  if (match.empty()) {
    ids = order.ids;
  } else {
    Statement& query = statements_->match;
    if (!query.Valid()) query = db_->Prepare("SELECT rowid FROM song_text WHERE song_text MATCH ?");
    query.Bind(1, match);
    // Pairs sort by rank first and id second. If id 7 has rank 4 and id 9 has rank 1, the result
    // is 9, 7. Songs missing from the order share the highest rank and fall back to their ids.
    std::vector<std::pair<uint32_t, int64_t>> ranked;
    while (query.Step() == SQLITE_ROW) {
      const int64_t id = query.Int(0);
      const auto it = order.rank.find(id);
      // A song written by another connection since the order was read goes last.
      ranked.emplace_back(it == order.rank.end() ? UINT32_MAX : it->second, id);
    }
    query.Reset();
    std::sort(ranked.begin(), ranked.end());
    ids.reserve(ranked.size());
    for (const auto& [rank, id] : ranked) ids.push_back(id);
  }
  if (request.descending) std::reverse(ids.begin(), ids.end());
  // A limit of zero means no limit. Cutting after the reversal makes a descending search keep the
  // last songs of the ascending order, not its first ones.
  if (request.limit && ids.size() > request.limit) ids.resize(request.limit);
  return ids;
}

// Gives nothing when the id no longer exists, which can happen when a scan rewrites the song's
// file after a search.
std::optional<SongRecord> LibraryStore::Song(int64_t id) {
  Statement& query = statements_->song;
  if (!query.Valid()) {
    query = db_->Prepare(std::string("SELECT ") + kSongColumns +
                         " FROM songs s JOIN files f ON f.id = s.file_id WHERE s.id = ?");
  }
  query.Bind(1, id);
  std::optional<SongRecord> song;
  if (query.Step() == SQLITE_ROW) song = ReadSong(query);
  // The row's values have been copied into song by now; the reset ends the read so that it does
  // not hold an old view of the database.
  query.Reset();
  return song;
}

std::vector<SongRecord> LibraryStore::Search(const SearchRequest& request) {
  std::vector<SongRecord> songs;
  for (int64_t id : SearchIds(request)) {
    // A song that has gone since its id was found is left out, so the result may be shorter than
    // the list of ids.
    if (auto song = Song(id)) songs.push_back(std::move(*song));
  }
  return songs;
}

std::vector<Problem> LibraryStore::Problems() {
  std::vector<Problem> problems;
  Statement all = db_->Prepare("SELECT path, entry, reason FROM problems ORDER BY path, entry");
  while (all.Step() == SQLITE_ROW) problems.push_back({all.Text(0), all.Text(1), all.Text(2)});
  return problems;
}

// IMMEDIATE takes the write lock at once, so a conflict with another writer shows here and not in
// the middle of a batch. PutFile, RemoveFile and SetWalkProblems open no transaction themselves
// and count on this one.
bool LibraryStore::BeginWrite() { return db_->Exec("BEGIN IMMEDIATE"); }
bool LibraryStore::CommitWrite() {
  // data_version does not show this connection's own commits, so without this count OrderOf would
  // go on using its old orders after a scan.
  ++localChanges_;
  return db_->Exec("COMMIT");
}
void LibraryStore::RollbackWrite() { db_->Exec("ROLLBACK"); }

// Maps each path to its row, stamp and number of songs, which a scan compares with the disk. Files
// that gave no songs are included with 0, so they too are skipped while their stamp stays the
// same.
std::map<std::string, KnownFile> LibraryStore::KnownFiles(int64_t folderId) {
  std::map<std::string, KnownFile> files;
  Statement all = db_->Prepare(
      "SELECT f.path, f.id, f.size, f.mtime_ns, (SELECT count(*) FROM songs s WHERE s.file_id = f.id) "
      "FROM files f WHERE f.folder_id = ?");
  all.Bind(1, folderId);
  while (all.Step() == SQLITE_ROW) {
    files[all.Text(0)] = KnownFile{all.Int(1), FileStamp{all.Int(2), all.Int(3)}, all.Int(4)};
  }
  return files;
}

// Makes the store hold exactly these songs and problems for the path, and returns the file's id,
// or 0 on failure. A failure may leave part of the work done, so the caller has to roll back.
// Songs are deleted and inserted again, so an id held from before may no longer name the same
// song.
int64_t LibraryStore::PutFile(int64_t folderId, const std::string& path, FileKind kind, const FileStamp& stamp,
                              const std::vector<SongRecord>& songs, const std::vector<Problem>& problems) {
  Statements& st = *statements_;
  // These statements are prepared together, and fileByPath stands for the whole group in this
  // test.
  if (!st.fileByPath.Valid()) {
    st.fileByPath = db_->Prepare("SELECT id FROM files WHERE path = ?");
    st.insertFile = db_->Prepare("INSERT INTO files(folder_id, path, kind, size, mtime_ns) VALUES (?, ?, ?, ?, ?)");
    st.updateFile = db_->Prepare("UPDATE files SET folder_id = ?, kind = ?, size = ?, mtime_ns = ? WHERE id = ?");
    st.deleteFileSongs = db_->Prepare("DELETE FROM songs WHERE file_id = ?");
    st.deleteFileProblems = db_->Prepare("DELETE FROM problems WHERE file_id = ?");
    st.insertSong = db_->Prepare(
        "INSERT INTO songs(file_id, entry, kind, size, title, game, artist, dumper, comments, date, emulator, "
        "ost_title, publisher, ost_disc, ost_track, copyright_year, length_s, fade_ms, intro_ms, loop_ms, end_ms, "
        "xid6_fade_ms, loop_count, muted_voices, amplification, has_xid6, file_name) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
        "?23, ?24, ?25, ?26, ?27)");
    st.insertProblem =
        db_->Prepare("INSERT INTO problems(folder_id, file_id, path, entry, reason) VALUES (?, ?, ?, ?, ?)");
  }
  // Zero stands for a path not yet stored, since the ids SQLite hands out in this table start at
  // 1.
  int64_t fileId = 0;
  st.fileByPath.BindBlob(1, path);
  if (st.fileByPath.Step() == SQLITE_ROW) fileId = st.fileByPath.Int(0);
  // Ends the read of the files table before the same table is written below.
  st.fileByPath.Reset();
  if (fileId) {
    st.updateFile.Bind(1, folderId).Bind(2, static_cast<int>(kind)).Bind(3, stamp.size).Bind(4, stamp.mtimeNs);
    st.updateFile.Bind(5, fileId);
    // The file's row is updated and not deleted, so no cascade clears its songs and problems; they
    // have to be deleted by hand.
    st.deleteFileSongs.Bind(1, fileId);
    st.deleteFileProblems.Bind(1, fileId);
    if (!st.updateFile.Run() || !st.deleteFileSongs.Run() || !st.deleteFileProblems.Run()) return 0;
  } else {
    st.insertFile.Bind(1, folderId).BindBlob(2, path).Bind(3, static_cast<int>(kind)).Bind(4, stamp.size);
    st.insertFile.Bind(5, stamp.mtimeNs);
    if (!st.insertFile.Run()) return 0;
    // Kept now because the song inserts below change the connection's last row id.
    fileId = sqlite3_last_insert_rowid(db_->Handle());
  }
  for (const SongRecord& song : songs) {
    const SongTags& t = song.tags;
    Statement& in = st.insertSong;
    // The numbers follow the column list in the INSERT, from file_id at 1 to file_name at 27. A
    // new column has to be added there, here, and in kSongColumns and ReadSong if it is to be read
    // back.
    in.Bind(1, fileId).BindBlob(2, song.entry).Bind(3, static_cast<int>(song.kind));
    in.Bind(4, static_cast<int64_t>(song.size));
    in.Bind(5, t.title).Bind(6, t.game).Bind(7, t.artist).Bind(8, t.dumper).Bind(9, t.comments);
    in.Bind(10, t.date).Bind(11, t.emulator).Bind(12, t.ostTitle).Bind(13, t.publisher);
    in.Bind(14, t.ostDisc).Bind(15, t.ostTrack).Bind(16, t.copyrightYear).Bind(17, t.lengthSeconds);
    in.Bind(18, t.fadeMs).Bind(19, t.introMs).Bind(20, t.loopMs).Bind(21, t.endMs).Bind(22, t.xidFadeMs);
    in.Bind(23, t.loopCount).Bind(24, t.mutedVoices).Bind(25, t.amplification).Bind(26, t.hasXid6 ? 1 : 0);
    // Stored as a column because the full-text index takes its text from the songs table; the
    // insert trigger copies it from there.
    in.Bind(27, SearchableName(path, song.entry));
    if (!in.Run()) return 0;
  }
  for (const Problem& problem : problems) {
    Statement& in = st.insertProblem;
    // The row carries both ids, so it goes when either the file or the folder is deleted. A file
    // id that is not null also keeps it apart from the problems of a walk.
    in.Bind(1, folderId).Bind(2, fileId).BindBlob(3, problem.path).BindBlob(4, problem.entry);
    in.Bind(5, problem.reason);
    if (!in.Run()) return 0;
  }
  return fileId;
}

// The cascade removes the file's songs and problems with it, and the trigger on songs takes their
// words out of the index.
bool LibraryStore::RemoveFile(int64_t fileId) {
  Statement drop = db_->Prepare("DELETE FROM files WHERE id = ?");
  drop.Bind(1, fileId);
  return drop.Run();
}

// Replaces the problems met while walking the folder, which have no file row and so a null
// file_id. Problems belonging to files are left to PutFile. An empty list just clears the old
// ones, and a failure in between leaves the caller to roll back.
bool LibraryStore::SetWalkProblems(int64_t folderId, const std::vector<Problem>& problems) {
  Statement clear = db_->Prepare("DELETE FROM problems WHERE folder_id = ? AND file_id IS NULL");
  clear.Bind(1, folderId);
  if (!clear.Run()) return false;
  Statement in =
      db_->Prepare("INSERT INTO problems(folder_id, file_id, path, entry, reason) VALUES (?, NULL, ?, ?, ?)");
  for (const Problem& problem : problems) {
    in.Bind(1, folderId).BindBlob(2, problem.path).BindBlob(3, problem.entry).Bind(4, problem.reason);
    if (!in.Run()) return false;
  }
  return true;
}

}  // namespace sorvel::library
