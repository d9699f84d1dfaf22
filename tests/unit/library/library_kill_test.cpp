// A scan killed at random moments (SIGKILL: no clean-up runs) must leave a library that opens
// without being taken for damaged, passes SQLite's integrity checks, and is completed by the next
// scan.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "library/library_scanner.h"
#include "library_fixture.h"
#include "playlist/libarchive_reader.h"

namespace sorvel::library {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

std::string Pragma(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* stmt = nullptr;
  std::string result = "cannot prepare";
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
    const int rc = sqlite3_step(stmt);
    result = rc == SQLITE_ROW    ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
             : rc == SQLITE_DONE ? "done"
                                 : sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

// Scans `folder` into the library at `path` in a child process; returns the child's id.
pid_t StartScan(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  auto outcome = LibraryStore::Open(path);
  if (!outcome.store || !outcome.message.empty()) ::_exit(3);
  outcome.store->AddFolder(folder.string());
  playlist::LibArchiveReader reader;
  ScanOptions options;
  options.filesPerTransaction = 3;  // many transactions, so kills land between and inside them
  const ScanSummary summary = ScanLibrary(*outcome.store, reader, options);
  ::_exit(summary.error.empty() ? 0 : 4);
}

int WaitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(LibraryKillTest, AScanKilledAtAnyMomentLeavesAConsistentLibrary) {
  ScratchFolder songs;
  const std::filesystem::path root = songs / "music";
  int expected = 0;
  for (int set = 0; set < 20; ++set) {
    std::vector<SongSpec> specs;
    for (int song = 0; song < 20; ++song)
      specs.push_back({"Song " + std::to_string(song), "Game " + std::to_string(set), "", song + 1});
    WriteSet(root / ("set" + std::to_string(set / 5)) / (std::to_string(set) + ".rsn"), specs);
    expected += 20;
  }
  for (int loose = 0; loose < 50; ++loose) {
    WriteSong(root / "loose" / (std::to_string(loose) + ".spc"), {"Loose " + std::to_string(loose), "Loose Game"});
    ++expected;
  }

  ScratchLibrary library;
  // How long a whole first scan takes here, so the kills fall across all of it.
  const auto start = Clock::now();
  ASSERT_EQ(WaitFor(StartScan(library.path, root)), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> moment(0, whole.count() * 6 / 5);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every fourth round starts from no library, so kills land in first scans as well as in
    // scans that finish what a killed one left.
    if (round % 4 == 0) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(library.path.string() + suffix);
    }
    // And some rounds scan with a folder of sets gone, so kills land while songs are removed.
    const bool hide = round % 4 == 2;
    if (hide) std::filesystem::rename(root / "set1", songs / "set1");
    const pid_t child = StartScan(library.path, root);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(child, SIGKILL);
    WaitFor(child);
    if (hide) std::filesystem::rename(songs / "set1", root / "set1");

    auto outcome = LibraryStore::Open(library.path);
    ASSERT_TRUE(outcome.store) << outcome.message;
    ASSERT_EQ(outcome.message, "") << "the library was taken for damaged";
    ASSERT_LE(outcome.store->SongCount(), expected);
    outcome.store.reset();
    ASSERT_EQ(Pragma(library.path, "PRAGMA integrity_check"), "ok");
    ASSERT_EQ(Pragma(library.path, "INSERT INTO song_text(song_text, rank) VALUES ('integrity-check', 1)"), "done")
        << "the search index matches the songs";
  }

  auto outcome = LibraryStore::Open(library.path);
  ASSERT_TRUE(outcome.store);
  outcome.store->AddFolder(root.string());
  playlist::LibArchiveReader reader;
  const ScanSummary summary = ScanLibrary(*outcome.store, reader, {});
  EXPECT_TRUE(summary.problems.empty());
  EXPECT_EQ(outcome.store->SongCount(), expected);
  EXPECT_EQ(outcome.store->Search({"loose game"}).size(), 50u);
}

}  // namespace
}  // namespace sorvel::library
