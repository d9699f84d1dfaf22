/*
 * Checks the library store by itself: songs are handed to it as records, with no files scanned,
 * and then searched, sorted, replaced and removed. The search tests share one small library that
 * their fixture fills in a single write transaction. The other store tests open their own scratch
 * library, and some close it and look at the file through a separate SQLite connection or as plain
 * bytes. For those the order matters, since the store must be closed before its file is read or
 * altered. The final test covers the text of the full-text query alone.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "library/library_store.h"
#include "library_fixture.h"
#include "support/scratch_home.h"

SORVEL_USE_SCRATCH_HOME();

namespace sorvel::library {
namespace {

using test::ScratchLibrary;

// Opens read-only, so a missing file is not created by the look itself. If any step fails there is
// no row and the result is -1; finalizing a null statement does nothing.
int UserVersion(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
  const int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return version;
}

void SetUserVersion(const std::filesystem::path& path, int version) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// Leaves the path empty, since the file's path is given to PutFile separately. An empty entry
// stands for a loose file, and track 0 for a song without a soundtrack number.
SongRecord Song(std::string entry, std::string title, std::string game, int track = 0, std::string artist = {}) {
  SongRecord song;
  song.entry = std::move(entry);
  song.tags.title = std::move(title);
  song.tags.game = std::move(game);
  song.tags.ostTrack = track;
  song.tags.artist = std::move(artist);
  song.size = 66048;
  return song;
}

// A library with one folder and a few songs in sets and loose files.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = library_.Open();
    ASSERT_TRUE(store_);
    ASSERT_TRUE(store_->AddFolder("/music"));
    folder_ = *store_->FolderId("/music");
    ASSERT_TRUE(store_->BeginWrite());
    // The songs are put in as tracks 3, 1, 2, so a result in soundtrack order cannot come from the
    // order of insertion.
    Put("/music/zelda.rsn", FileKind::kSet,
        {Song("03 Kakariko.spc", "Kakariko Village", "The Legend of Zelda: A Link to the Past", 3, "Koji Kondo"),
         Song("01 Title.spc", "Title Screen", "The Legend of Zelda: A Link to the Past", 1, "Koji Kondo"),
         Song("02 Overworld.spc", "Hyrule Field", "The Legend of Zelda: A Link to the Past", 2, "Koji Kondo")});
    Put("/music/pokemon.rsn", FileKind::kSet, {Song("01.spc", "Route 1", "Pokémon Stadium", 1, "Junichi Masuda")});
    // No title, so this song shows up in the expected lists under its file name.
    Put("/music/loose/Mega Man X - Storm Eagle.spc", FileKind::kSong, {Song({}, "", "Mega Man X")});
    // The title holds the quotes, operators and brackets of SQLite's full-text query language, to
    // show that they are searched as plain text.
    Put("/music/loose/quotes.spc", FileKind::kSong, {Song({}, "He said \"hi\" OR NEAR(x) * ^", "Odd")});
    ASSERT_TRUE(store_->CommitWrite());
  }
  void Put(const std::string& path, FileKind kind, std::vector<SongRecord> songs) {
    // The pair {66048, 1} is the same on each call, so a file put again is replaced because of its
    // path and not because the pair differs. A failed ASSERT here returns only from Put; the
    // calling test goes on.
    ASSERT_NE(store_->PutFile(folder_, path, kind, {66048, 1}, songs, {}), 0) << store_->LastError();
  }
  std::vector<std::string> Titles(const std::string& text, SortColumn sort = SortColumn::kDefault,
                                  bool descending = false) {
    std::vector<std::string> titles;
    // Uses the title as shown to the user, so untitled songs can be told apart by file name.
    for (const SongRecord& song : store_->Search({text, sort, descending})) titles.push_back(ShownTitle(song));
    return titles;
  }

  ScratchLibrary library_;
  std::unique_ptr<LibraryStore> store_;
  int64_t folder_ = 0;
};

TEST_F(SearchTest, EveryWordMustBeginAWordInAnyCaseIgnoringAccents) {
  using Titles_ = std::vector<std::string>;
  // The words may match in different fields: "zel kaka" takes one from the game and one from the
  // title, "kondo hyr" from the artist and the title. Results come by game and then by track, so
  // the three Zelda songs appear as 1, 2, 3.
  const struct {
    const char* typed;
    Titles_ expected;
  } cases[] = {
      {"zel", {"Title Screen", "Hyrule Field", "Kakariko Village"}},
      {"ZELDA link", {"Title Screen", "Hyrule Field", "Kakariko Village"}},
      {"zel kaka", {"Kakariko Village"}},
      {"kondo hyr", {"Hyrule Field"}},
      {"elda", {}},              // inside a word, not its start
      {"pokemon", {"Route 1"}},  // the tag says "Pokémon"
      {"POKÉ", {"Route 1"}},
      {"storm", {"Mega Man X - Storm Eagle.spc"}},                          // the file name
      {"03 kakariko", {"Kakariko Village"}},                                // the entry name
      {"zelda rsn", {"Title Screen", "Hyrule Field", "Kakariko Village"}},  // the set's name
      {"zel nothing", {}},
      {"\"hi\"", {"He said \"hi\" OR NEAR(x) * ^"}},
      {"near(x", {"He said \"hi\" OR NEAR(x) * ^"}},
      {"OR", {"He said \"hi\" OR NEAR(x) * ^"}},
      {"* ^ -",
       {"Mega Man X - Storm Eagle.spc", "He said \"hi\" OR NEAR(x) * ^", "Route 1", "Title Screen", "Hyrule Field",
        "Kakariko Village"}},  // no word at all: everything, by game
  };
  for (const auto& c : cases) EXPECT_EQ(Titles(c.typed), c.expected) << "typed: " << c.typed;
}

TEST_F(SearchTest, SortsByTheChosenColumnAndTheSoundtrackWithinAGame) {
  EXPECT_EQ(Titles("zelda", SortColumn::kTitle),
            (std::vector<std::string>{"Hyrule Field", "Kakariko Village", "Title Screen"}));
  EXPECT_EQ(Titles("zelda", SortColumn::kTitle, true),
            (std::vector<std::string>{"Title Screen", "Kakariko Village", "Hyrule Field"}));
  // The games sort as Mega Man X, Odd, Pokémon Stadium, The Legend of Zelda, and track 3 closes
  // the last one.
  EXPECT_EQ(Titles("", SortColumn::kGame).back(), "Kakariko Village") << "the soundtrack's last track of the last game";
  // Two songs have no artist. The tie between them puts Mega Man X before Odd.
  EXPECT_EQ(Titles("", SortColumn::kArtist).front(), "Mega Man X - Storm Eagle.spc") << "no artist sorts first";
  const std::vector<SongRecord> all = store_->Search({"", SortColumn::kLocation});
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(SongLocation(all.front().path, all.front().entry), "/music/loose/Mega Man X - Storm Eagle.spc");
  // Location means path first and entry second: zelda.rsn is the last path, and "03" the last
  // entry in it.
  EXPECT_EQ(SongLocation(all.back().path, all.back().entry), "/music/zelda.rsn:03 Kakariko.spc");
}

TEST_F(SearchTest, ASongReadsBackWithEveryField) {
  const auto ids = store_->SearchIds({"route"});
  ASSERT_EQ(ids.size(), 1u);
  const auto song = store_->Song(ids[0]);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->path, "/music/pokemon.rsn");
  EXPECT_EQ(song->entry, "01.spc");
  EXPECT_EQ(song->tags.game, "Pokémon Stadium");
  EXPECT_EQ(song->tags.artist, "Junichi Masuda");
  EXPECT_EQ(song->tags.ostTrack, 1);
  // An id that belongs to no song gives an empty result, which the caller has to test before using
  // it.
  EXPECT_FALSE(store_->Song(ids[0] + 1000));
}

TEST_F(SearchTest, ReplacingAFileReplacesItsSongsInTheIndex) {
  ASSERT_TRUE(store_->BeginWrite());
  Put("/music/pokemon.rsn", FileKind::kSet, {Song("01.spc", "Victory Road", "Pokémon Stadium")});
  ASSERT_TRUE(store_->CommitWrite());
  // The old title's word must be gone from the search index too, not just from the song's row. One
  // song went out and one came in, so the count below stays at six.
  EXPECT_TRUE(Titles("route").empty());
  EXPECT_EQ(Titles("victory"), std::vector<std::string>{"Victory Road"});
  EXPECT_EQ(store_->SongCount(), 6);
}

TEST_F(SearchTest, RemovingTheFolderForgetsItsSongs) {
  // The folder was added without the slash at the end; both spellings name the same folder.
  EXPECT_TRUE(store_->RemoveFolder("/music/"));
  EXPECT_EQ(store_->SongCount(), 0);
  EXPECT_TRUE(Titles("zelda").empty());
  EXPECT_FALSE(store_->RemoveFolder("/music")) << "a folder that is not in the library";
}

TEST(LibraryStoreTest, FoldersInsideOrAroundAddedOnesAreNotAddedTwice) {
  ScratchLibrary library;
  auto store = library.Open();
  std::string message;
  EXPECT_TRUE(store->AddFolder("/music/snes", &message));
  // Adding a folder that is already covered still returns true. Only the message tells the caller
  // that nothing was added, and the same holds for a folder inside an added one.
  EXPECT_TRUE(store->AddFolder("/music/snes/", &message));
  EXPECT_NE(message.find("already in the library"), std::string::npos);
  EXPECT_TRUE(store->AddFolder("/music/snes/rpg", &message));
  EXPECT_NE(message.find("inside /music/snes"), std::string::npos) << message;
  // Begins with the text "/music/snes" but lies beside it. A plain prefix comparison would take it
  // for a subfolder, so the check has to respect the slash.
  EXPECT_TRUE(store->AddFolder("/music/snes-extra"));  // a name that only begins alike
  ASSERT_TRUE(store->BeginWrite());
  // Gives the inner folder a song, so that the takeover below can be seen to carry songs along and
  // not only folder names.
  ASSERT_TRUE(store->PutFile(*store->FolderId("/music/snes"), "/music/snes/a.spc", FileKind::kSong, {1, 1},
                             {Song({}, "A", "G")}, {}));
  ASSERT_TRUE(store->CommitWrite());
  EXPECT_TRUE(store->AddFolder("/music"));  // takes the two folders inside it over
  const auto folders = store->Folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].path, "/music");
  // The song put in under /music/snes is now counted for /music: merging the folders must not drop
  // what was already read.
  EXPECT_EQ(folders[0].songs, 1);
}

TEST(LibraryStoreTest, ReopensWithTheCurrentSchemaInWriteAheadMode) {
  ScratchLibrary library;
  {
    auto store = library.Open();
    ASSERT_TRUE(store->AddFolder("/a"));
  }
  EXPECT_EQ(UserVersion(library.path), kSchemaVersion);
  auto store = library.Open();
  EXPECT_EQ(store->Folders().size(), 1u);
  // Bytes 18 and 19 of an SQLite file are its write and read format versions; 2 in both means
  // write-ahead logging, 1 the older rollback journal.
  EXPECT_EQ(sorvel::test::FileText(library.path)->substr(18, 2), std::string("\x02\x02", 2)) << "WAL in the header";
}

TEST(LibraryStoreTest, ALibraryFromANewerVersionIsRefusedAndLeftAlone) {
  ScratchLibrary library;
  // Creates the library and closes it at once, so the version is raised in a finished file that no
  // store holds open.
  library.Open().reset();
  SetUserVersion(library.path, kSchemaVersion + 1);
  const auto before = sorvel::test::FileText(library.path);
  const auto outcome = LibraryStore::Open(library.path);
  EXPECT_FALSE(outcome.store);
  EXPECT_NE(outcome.message.find("newer version of Sorvel"), std::string::npos) << outcome.message;
  // Compared byte for byte: refusing must not migrate, repair or move the file, unlike the
  // handling of a damaged one, because the newer program still needs it.
  EXPECT_EQ(sorvel::test::FileText(library.path), before);
}

TEST(LibraryStoreTest, ADamagedLibraryIsMovedAsideAndANewOneStarted) {
  const struct {
    const char* name;
    std::string bytes;  // empty: a real library with its pages scribbled over
  } cases[] = {
      {"not a database", std::string(8192, 'x')},
      {"damaged pages", {}},
  };
  for (const auto& c : cases) {
    // A new scratch library for each case, so the count of files moved aside starts from zero.
    ScratchLibrary library;
    std::string original = c.bytes;
    if (original.empty()) {
      {
        // The inner block closes the store before the file is read. Until then, committed songs
        // may still sit in the write-ahead log and be missing from the main file.
        auto store = library.Open();
        ASSERT_TRUE(store->AddFolder("/a"));
        ASSERT_TRUE(store->BeginWrite());
        std::vector<SongRecord> songs;
        // Enough songs to spread over several pages, so that garbling everything after the first
        // 4096 bytes has tables to hit.
        for (int i = 0; i < 300; ++i)
          songs.push_back(Song(std::to_string(i) + ".spc", std::to_string(i) + " title", "g"));
        ASSERT_TRUE(store->PutFile(*store->FolderId("/a"), "/a/s.rsn", FileKind::kSet, {1, 1}, songs, {}));
        ASSERT_TRUE(store->CommitWrite());
      }
      original = *sorvel::test::FileText(library.path);
      ASSERT_GT(original.size(), 8192u);
      // Page 2 onwards: the header stays a database header, the tables behind it are garbage.
      for (size_t i = 4096; i < original.size(); i += 7) original[i] = static_cast<char>(i * 31);
    }
    test::WriteBytes(library.path, original);
    const auto outcome = LibraryStore::Open(library.path);
    // Both a store and a message come back here: the caller can go on with the new library but has
    // to tell the user about the old one.
    ASSERT_TRUE(outcome.store) << c.name << ": " << outcome.message;
    EXPECT_NE(outcome.message.find("was damaged"), std::string::npos) << c.name << ": " << outcome.message;
    EXPECT_EQ(outcome.store->Folders().size(), 0u);
    EXPECT_TRUE(outcome.store->AddFolder("/b")) << "the new library works";
    std::vector<std::filesystem::path> aside;
    for (const auto& item : std::filesystem::directory_iterator(library.path.parent_path())) {
      // rfind with position 0 tests only the start of the name, so the new library.db and its
      // companion files are not counted.
      if (item.path().filename().string().rfind("library.db.broken-", 0) == 0) aside.push_back(item.path());
    }
    ASSERT_EQ(aside.size(), 1u) << c.name;
    // The kept file must equal the damaged bytes exactly, so the attempt to open it may not write
    // to it before it is moved.
    EXPECT_EQ(sorvel::test::FileText(aside[0]), original) << c.name << ": the damaged file is kept as it was";
  }
}

TEST(LibraryStoreTest, MatchExpressionQuotesEveryWord) {
  EXPECT_EQ(BuildMatchExpression("zel"), "\"zel\"*");
  // Runs of spaces yield no empty words, and AND makes each word a requirement. The star after the
  // closing quote turns the word into a prefix match.
  EXPECT_EQ(BuildMatchExpression("  a  b "), "\"a\"* AND \"b\"*");
  // Inside a quoted string of the query language, a quote is written twice.
  EXPECT_EQ(BuildMatchExpression("say\"x"), "\"say\"\"x\"*");
  // Words without a letter or digit are dropped. With none left the expression is empty, the case
  // in which a search lists everything.
  EXPECT_EQ(BuildMatchExpression("-- ^ *"), "");
  // The literal is split because a, b and c are hex digits: written as one, "\xffabc" would be a
  // single oversized escape. The stray byte becomes U+FFFD, bytes EF BF BD, and stays part of the
  // word.
  EXPECT_EQ(BuildMatchExpression("\xff"
                                 "abc"),
            "\"\xEF\xBF\xBD"
            "abc\"*")
      << "bytes that are not UTF-8";
}

}  // namespace
}  // namespace sorvel::library
