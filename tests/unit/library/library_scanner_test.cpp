/*
 * Writes songs, sets and odd files into a scratch folder, scans them through the real archive
 * reader into a real library, and checks the counts, problems and songs that come out. The fixture
 * opens the store and adds the folder before each test body, so a test only has to lay out files,
 * scan, and then ask the store or the returned summary. Tests of rescans change the tree between
 * two scans of the same store, because the second result depends on what the first one left. The
 * last test scans on a second thread through its own connection while the fixture's store
 * searches.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "library/library_scanner.h"
#include "library_fixture.h"
#include "playlist/libarchive_reader.h"

namespace sorvel::library {
namespace {

using namespace test;

// The empty query matches the whole library. A sorted set makes the comparison independent of the
// order in which the search returns songs.
std::set<std::string> Locations(LibraryStore& store) {
  std::set<std::string> locations;
  for (const SongRecord& song : store.Search({})) locations.insert(SongLocation(song.path, song.entry));
  return locations;
}

// "path[:entry]: reason" for each problem, the path relative to `root`.
std::vector<std::string> ProblemLines(const std::vector<Problem>& problems, const std::filesystem::path& root) {
  std::vector<std::string> lines;
  for (const Problem& p : problems) {
    // Skips the root and the slash after it: with root "/x/music" (8 characters), "/x/music/a.spc"
    // is cut at 9 and gives "a.spc". The min covers a problem on the root itself, where 9 is past
    // the end of the path and substr would throw; it then gives an empty path.
    std::string path = p.path.substr(std::min(p.path.size(), root.string().size() + 1));
    lines.push_back(SongLocation(path, p.entry) + ": " + p.reason);
  }
  // Sorted by bytes, so an expected list must be written in that order and does not depend on how
  // the scan walks the folders.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Members are destroyed in reverse order, so store_ goes before the reader and the scratch folders
// declared above it. Keep it last.
class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = library_.Open();
    ASSERT_TRUE(store_);
    // The scanned folder is one level below the scratch folder, so a test can rename the whole of
    // it to a sibling that the scan does not visit. A fatal failure in SetUp keeps the test body
    // from running with a null store_.
    root_ = songs_ / "music";
    std::filesystem::create_directories(root_);
    ASSERT_TRUE(store_->AddFolder(root_.string()));
  }
  ScanSummary Scan(const ScanOptions& callbacks = {}) { return ScanLibrary(*store_, reader_, callbacks); }

  ScratchLibrary library_;
  ScratchFolder songs_;
  std::filesystem::path root_;
  playlist::LibArchiveReader reader_;
  std::unique_ptr<LibraryStore> store_;
};

TEST_F(ScannerTest, FindsSongsInEveryFolderAndInsideSets) {
  WriteSong(root_ / "a.spc", {"A", "Game A"});
  WriteSong(root_ / "sub" / "deeper" / "b.SP2", {"B", "Game B"});
  // All zero bytes, yet counted as a song: a .zst of this exact size is enough for the scan to
  // take it.
  WriteBytes(root_ / "sub" / "state.zst", std::string(sorvel::test::kZstFileSize, '\0'));
  WriteSet(root_ / "sets" / "chrono.rsn", {{"Wind Scene", "Chrono Trigger"}, {"Frog", "Chrono Trigger"}});
  WriteSet(root_ / "sets" / "other.RAR", {{"Only", "Other"}});
  WriteBytes(root_ / "notes.txt", "not a song");
  // Shares its first letters with .spc, so a match on only the start of the extension would
  // wrongly pick it up. Files of other kinds are passed over without a problem.
  WriteBytes(root_ / "sub" / "cover.spx", "not a song either");
  const ScanSummary summary = Scan();
  // Three loose files (a.spc, b.SP2, state.zst), two songs in chrono.rsn and one in other.RAR. The
  // upper-case names show that the extension is matched in any case.
  EXPECT_EQ(summary.added, 6);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(summary.problems.empty()) << ProblemLines(summary.problems, root_).front();
  const std::string r = root_.string();
  EXPECT_EQ(Locations(*store_),
            (std::set<std::string>{r + "/a.spc", r + "/sub/deeper/b.SP2", r + "/sub/state.zst",
                                   r + "/sets/chrono.rsn:01 Wind Scene.spc", r + "/sets/chrono.rsn:02 Frog.spc",
                                   r + "/sets/other.RAR:01 Only.spc"}));
}

TEST_F(ScannerTest, TagsComeFromTheSongAndTheSoundtrackOrdersAGame) {
  // Stored in the set out of soundtrack order; the xid6 chunk gives each its OST track.
  WriteSet(root_ / "chrono.rsn", {{"Frog's Theme", "Chrono Trigger", "Yasunori Mitsuda", 12, "Chrono Trigger OST"},
                                  {"Wind Scene", "Chrono Trigger", "Yasunori Mitsuda", 3},
                                  {"Peaceful Days", "Chrono Trigger", "Yasunori Mitsuda"}});
  // Both typed words also begin words in this song's game name, so it is found too, but it must
  // sort after the whole of Chrono Trigger.
  WriteSong(root_ / "loose.spc", {"Chrono Cross?", "Not Chrono Trigger", "Someone"});
  ASSERT_EQ(Scan().added, 4);
  std::vector<std::string> titles;
  for (const SongRecord& song : store_->Search({"chr tri"})) titles.push_back(song.tags.title);
  // Within the game, track 3 comes before track 12, which a comparison as text would reverse, and
  // the song with no track follows the numbered ones. The other game comes last.
  EXPECT_EQ(titles, (std::vector<std::string>{"Wind Scene", "Frog's Theme", "Peaceful Days", "Chrono Cross?"}));
  const std::vector<SongRecord> frog = store_->Search({"frog"});
  ASSERT_EQ(frog.size(), 1u);
  EXPECT_EQ(frog[0].tags.artist, "Yasunori Mitsuda");
  EXPECT_EQ(frog[0].tags.ostTitle, "Chrono Trigger OST");
  EXPECT_EQ(frog[0].tags.ostTrack, 12);
  EXPECT_EQ(frog[0].tags.lengthSeconds, 120);
  EXPECT_EQ(frog[0].tags.fadeMs, 5000);
  EXPECT_TRUE(frog[0].tags.hasXid6);
  // Only the frog song was given an OST title, and both words must match, so the other Chrono
  // Trigger songs drop out.
  EXPECT_EQ(store_->Search({"chrono ost"}).size(), 1u) << "the OST title is searched";
  EXPECT_EQ(store_->Search({"mitsu"}).size(), 3u) << "the artist is searched";
}

TEST_F(ScannerTest, EveryUnreadableThingIsAProblemAndTheScanGoesOn) {
  WriteSong(root_ / "good.spc", {"Good", "G"});
  WriteBytes(root_ / "empty.spc", "");
  WriteBytes(root_ / "short.spc", SongBytes({"Short", "G"}).substr(0, 300));
  // Longer than a song image, so the missing signature is what gets reported and not a short
  // length.
  WriteBytes(root_ / "text.spc", std::string(70000, 't'));
  // The cut falls inside the data of the single entry, which is a whole song image, so the archive
  // opens but its entry cannot be read to the end.
  WriteBytes(root_ / "damaged.rsn", sorvel::test::BuildStoredRar4({{"x.spc", SongBytes({"X", "G"})}}).substr(0, 2000));
  WriteBytes(root_ / "notrar.rsn", "plain text named like a set");
  // The first entry is marked encrypted and the second is not. The problem belongs to the entry
  // alone, and open.spc must still be added.
  WriteBytes(root_ / "locked.rsn", sorvel::test::BuildStoredRar4({{"in.spc", SongBytes({"In", "G"}), {}, true},
                                                                  {"open.spc", SongBytes({"Open", "G"})}}));
  // Opening a FIFO for reading blocks until a writer comes, so a scan that opened this one would
  // hang here instead of failing.
  ASSERT_EQ(::mkfifo((root_ / "fifo.spc").c_str(), 0644), 0);
  std::filesystem::create_directories(root_ / "loop");
  // The target is relative to loop, so it leads back to root_. Following it without a check would
  // go down loop/up/loop/up and on.
  std::filesystem::create_directory_symlink("..", root_ / "loop" / "up");
  std::filesystem::create_symlink("nowhere.spc", root_ / "dangling.spc");
  const ScanSummary summary = Scan();
  EXPECT_EQ(Locations(*store_),
            (std::set<std::string>{root_.string() + "/good.spc", root_.string() + "/locked.rsn:open.spc"}));
  const std::vector<std::string> expected = {
      "damaged.rsn: the archive is damaged or cut short",
      "dangling.spc: the symbolic link leads nowhere (No such file or directory)",
      "empty.spc: the file is empty",
      "fifo.spc: not a regular file (a FIFO, device or socket is never read)",
      "locked.rsn:in.spc: the archive is encrypted",
      "loop/up: a symbolic link loop: the folder holds itself",
      "notrar.rsn: the file cannot be opened as a RAR archive (Unrecognized archive format)",
      "short.spc: cut short: 300 of the 66,048 bytes of a song image",
      "text.spc: not an SPC file (no SPC signature)",
  };
  std::vector<std::string> lines = ProblemLines(summary.problems, root_);
  // The archive reader's own words follow a damaged set's reason in brackets: not compared.
  for (std::string& line : lines) {
    // Cuts from the first " (" on. Without a bracket, find gives npos and the line stays whole.
    // The other lines, notrar.rsn among them, are compared with their bracketed text.
    if (line.rfind("damaged.rsn", 0) == 0) line = line.substr(0, line.find(" ("));
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(ProblemLines(store_->Problems(), root_).size(), lines.size()) << "the store keeps the same problems";
}

TEST_F(ScannerTest, ARescanReadsOnlyWhatChangedAndForgetsWhatIsGone) {
  WriteSong(root_ / "a.spc", {"A", "G"});
  WriteSong(root_ / "b.spc", {"B", "G"});
  WriteSet(root_ / "set.rsn", {{"One", "S"}, {"Two", "S"}, {"Three", "S"}});
  ASSERT_EQ(Scan().added, 5);

  // Nothing was touched since the first scan, so all five songs must be recognised as they stand,
  // the three inside the set included.
  const ScanSummary again = Scan();
  EXPECT_EQ(again.added + again.changed + again.removed, 0);
  EXPECT_EQ(again.unchanged, 5);

  std::filesystem::remove(root_ / "b.spc");
  WriteSet(root_ / "set.rsn", {{"One", "S"}, {"Two", "S"}});  // one song fewer, another size
  WriteSong(root_ / "new" / "c.spc", {"C", "G"});
  // Counts are in songs, not files: c.spc is added, One and Two of the rewritten set are changed,
  // b.spc and Three are removed, and a.spc is unchanged. That leaves 1 + 2 + 1 = 4 songs.
  const ScanSummary changed = Scan();
  EXPECT_EQ(changed.added, 1);
  EXPECT_EQ(changed.changed, 2);
  EXPECT_EQ(changed.removed, 2);
  EXPECT_EQ(changed.unchanged, 1);
  EXPECT_EQ(store_->SongCount(), 4);
}

TEST_F(ScannerTest, AFolderThatCannotBeReadKeepsItsSongs) {
  WriteSong(root_ / "sub" / "a.spc", {"A", "G"});
  WriteSong(root_ / "b.spc", {"B", "G"});
  ASSERT_EQ(Scan().added, 2);
  // The whole folder gone (a drive not mounted): a problem, and the library stays as it was.
  std::filesystem::rename(root_, songs_ / "elsewhere");
  const ScanSummary summary = Scan();
  // A missing root must not be read as an empty one, or a scan with the drive away would drop the
  // whole library.
  EXPECT_EQ(summary.removed, 0);
  ASSERT_EQ(summary.problems.size(), 1u);
  EXPECT_EQ(summary.problems[0].reason, "the folder cannot be read (No such file or directory)");
  EXPECT_EQ(store_->SongCount(), 2);
  // Back again: nothing changed.
  std::filesystem::rename(songs_ / "elsewhere", root_);
  // A rename keeps the size and modification time of the files inside, so both songs are known
  // again without being read as changed.
  EXPECT_EQ(Scan().unchanged, 2);
  EXPECT_TRUE(store_->Problems().empty()) << "the walk's problems are those of the last scan";
}

TEST_F(ScannerTest, CancelKeepsWhatWasReadAndTheNextScanFinishes) {
  for (int i = 0; i < 10; ++i) WriteSong(root_ / (std::to_string(i) + "s.spc"), {"S", "G"});
  size_t calls = 0;
  ScanOptions callbacks;
  std::vector<ScanProgress> seen;
  callbacks.progress = [&](const ScanProgress& p) { seen.push_back(p); };
  // Answers false five times and true from the sixth call on, so the scan stops at the same place
  // in each run, with no timing involved.
  callbacks.cancelled = [&] { return ++calls > 5; };
  const ScanSummary summary = Scan(callbacks);
  EXPECT_TRUE(summary.cancelled);
  EXPECT_GT(store_->SongCount(), 0);
  EXPECT_LT(store_->SongCount(), 10);
  ASSERT_FALSE(seen.empty());
  // The total is the full ten even though the scan stopped at the fourth file, so progress is
  // measured against the whole job.
  EXPECT_EQ(seen.back().total, 10u);
  // Compares the last six characters, the length of "3s.spc". It also fixes the order: files are
  // read by name, so the fourth one is the last reported.
  EXPECT_EQ(seen.back().name.substr(seen.back().name.size() - 6), "3s.spc");
  const ScanSummary rest = Scan();
  EXPECT_FALSE(rest.cancelled);
  EXPECT_EQ(store_->SongCount(), 10);
  // Songs kept by the cancelled scan come back as unchanged and the rest as added. How they split
  // is left open; only the sum is fixed.
  EXPECT_EQ(rest.added + rest.unchanged, 10);
}

TEST_F(ScannerTest, NamesThatAreNotUtf8AreKeptByTheirBytes) {
  const std::string name = "caf\xe9.spc";  // Latin-1, as an old disk may hold it
  // The empty title makes ShownTitle fall back to the file name, which is what the last check
  // needs.
  WriteSong(root_ / name, {"", "G"});
  ASSERT_EQ(Scan().added, 1);
  const std::vector<SongRecord> songs = store_->Search({"caf"});
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0].path, (root_ / name).string()) << "the real bytes, for playing";
  EXPECT_EQ(ShownTitle(songs[0]), "caf\xEF\xBF\xBD.spc") << "a replacement character, for showing";
}

TEST_F(ScannerTest, ASetPastTheReadersLimitsIsAProblemWithTheSongsBeforeIt) {
  std::vector<sorvel::test::RarEntry> entries;
  for (int i = 0; i < 30; ++i) entries.push_back({std::to_string(i) + ".spc", SongBytes({"S", "G"})});
  WriteBytes(root_ / "big.rsn", sorvel::test::BuildStoredRar4(entries));
  // The set holds 30 entries of one song image each. A limit of 20 entries keeps 20 songs and
  // gives one problem for the archive; a limit of 1000 bytes refuses each entry by itself, giving
  // no songs and 30 problems.
  const struct {
    const char* name;
    size_t maxEntries;
    uint64_t maxEntryBytes;
    int64_t songs;
    size_t problems;
    const char* reason;
  } cases[] = {
      {"too many entries", 20, 64 << 20, 20, 1, "the archive holds too many entries"},
      {"entries too large", 10000, 1000, 0, 30, "the archive or the entry is too large"},
  };
  for (const auto& c : cases) {
    // The file does not change between the cases, so a second scan would pass it over as
    // unchanged. Taking the folder out and adding it again forgets it, and `added` counts from
    // nothing.
    ASSERT_TRUE(store_->RemoveFolder(root_.string()));
    ASSERT_TRUE(store_->AddFolder(root_.string()));
    playlist::ArchiveLimits limits;
    limits.maxEntries = c.maxEntries;
    limits.maxEntryBytes = c.maxEntryBytes;
    playlist::LibArchiveReader strict(limits);
    const ScanSummary summary = ScanLibrary(*store_, strict, {});
    EXPECT_EQ(summary.added, c.songs) << c.name;
    ASSERT_EQ(summary.problems.size(), c.problems) << c.name;
    EXPECT_EQ(summary.problems.back().reason, c.reason) << c.name;
  }
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizers' runtimes (gcc 12) do not hold their allocators' locks across fork(): a child
// forked while another thread allocates can wait forever on a lock no thread of its own holds, and
// the decoder then "takes too long" (seen under both, one run in a few on two cores; gdb shows the
// child in the allocator's mutex). There the scan decodes in this process; other builds keep the
// child, the window's way.
constexpr bool kDecodeInChild = false;
#else
constexpr bool kDecodeInChild = true;
#endif

// The window's way: a scan on a thread of its own, through its own connection, while the window
// searches through another.
TEST_F(ScannerTest, ConcurrentSearchesSeeTheLibraryGrowWhileAScanWrites) {
  for (int set = 0; set < 12; ++set) {
    std::vector<SongSpec> songs;
    for (int i = 0; i < 10; ++i) songs.push_back({"Song " + std::to_string(i), "Game " + std::to_string(set)});
    WriteSet(root_ / (std::to_string(set) + ".rsn"), songs);
  }
  // Only this flag is read while the scan runs. The summary is a plain object written by the other
  // thread and may be read only after join().
  std::atomic<bool> done{false};
  ScanSummary summary;
  std::thread scan([&] {
    auto own = LibraryStore::Open(library_.path);
    playlist::DecoderLimits decoder;
    decoder.separateProcess = kDecodeInChild;
    playlist::LibArchiveReader reader({}, decoder);
    ScanOptions options;
    // One file per transaction makes each commit add one whole set of ten songs, which is what the
    // checks in the loop rely on.
    options.filesPerTransaction = 1;
    summary = ScanLibrary(*own.store, reader, options);
    done = true;
  });
  size_t seen = 0;
  int searches = 0;
  // The checks in this loop must stay EXPECT: an ASSERT would return before join(), and destroying
  // a joinable std::thread ends the whole program.
  while (!done) {
    const size_t now = store_->SearchIds({"game"}).size();
    EXPECT_GE(now, seen) << "a search saw songs go away";
    // Counts may go 0, 10, 20 and so on up to 120. A value such as 13 would mean that a search saw
    // songs of a set whose transaction was not committed.
    EXPECT_EQ(now % 10, 0u) << "a search saw half a set";
    seen = now;
    ++searches;
  }
  scan.join();
  EXPECT_TRUE(summary.error.empty()) << summary.error;
  EXPECT_EQ(ProblemLines(summary.problems, root_), std::vector<std::string>{});
  EXPECT_EQ(store_->SearchIds({"game"}).size(), 120u);
  EXPECT_GT(searches, 0);
}

}  // namespace
}  // namespace sorvel::library
