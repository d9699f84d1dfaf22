// The archive decoder runs in a child process: whatever it does there (crash, spin, take all the
// memory it can) ends as a failure result here, with nothing written to the target folder, and
// this process goes on.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "playlist/libarchive_reader.h"
#include "unit/playlist/archive_test_support.h"

namespace sorvel::playlist {
namespace {

using test::BuildStoredRar4;
using test::FilesBelow;
using test::ScratchFolder;
using test::SongSetEntries;
using test::WriteArchive;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

void Crash() { ::raise(SIGSEGV); }
void Abort() { std::abort(); }
void Spin() {
  volatile unsigned counter = 0;
  for (;;) counter = counter + 1;
}
// Takes far more than the decoder's address-space limit, touching every page as a decoder does.
void TakeMemory() {
  const size_t size = size_t{3} << 30;
  void* block = std::malloc(size);
  if (!block) throw std::bad_alloc();
  std::memset(block, 1, size);
}

class ArchiveDecoderProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive_ = WriteArchive(scratch_, "set.rsn", BuildStoredRar4(SongSetEntries()));
    target_ = scratch_ / "out";
  }
  ScratchFolder scratch_;
  std::filesystem::path archive_;
  std::filesystem::path target_;
};

TEST_F(ArchiveDecoderProcessTest, ADecoderThatFailsGivesADamagedArchive) {
  struct Case {
    const char* name;
    LibArchiveReader::DecoderHook hook;
  };
  std::vector<Case> cases{{"crash", Crash}, {"abort", Abort}, {"spin past the CPU limit", Spin}};
  if (!kSanitized) cases.push_back({"memory past the limit", TakeMemory});
  ArchiveLimits limits;
  limits.maxTime = std::chrono::milliseconds(500);
  for (const Case& c : cases) {
    LibArchiveReader reader(limits);
    reader.SetDecoderHookForTesting(c.hook);
    const auto started = std::chrono::steady_clock::now();
    const ArchiveListing listing = reader.ListArchive(archive_);
    // A spinning child meets its CPU limit first, unless a busy machine starves it of CPU until
    // the parent's own deadline: then it is killed as timed out.
    const bool spins = c.hook == Spin;
    auto expected = [spins](ArchiveResult result) {
      return result == ArchiveResult::kBrokenData || (spins && result == ArchiveResult::kTimedOut);
    };
    EXPECT_PRED1(expected, listing.result) << c.name << ": " << listing.detail;
    EXPECT_TRUE(listing.entries.empty()) << c.name;
    EXPECT_PRED1(expected, reader.ExtractFromArchive(archive_, "a.spc", target_).result) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12)) << c.name;
    EXPECT_EQ(FilesBelow(target_), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(ArchiveDecoderProcessTest, ListingAndExtractionComeBackFromTheChild) {
  LibArchiveReader reader;
  const ArchiveListing listing = reader.ListArchive(archive_);
  ASSERT_EQ(listing.result, ArchiveResult::kOk) << listing.detail;
  ASSERT_EQ(listing.entries.size(), SongSetEntries().size());
  EXPECT_EQ(listing.entries[3].name, "sub/d.spc");
  EXPECT_EQ(listing.entries[3].size, 6u);
  EXPECT_TRUE(listing.entries[8].encrypted);
  EXPECT_EQ(listing.entries[7].kind, ArchiveEntryKind::kSymbolicLink);

  const ExtractOutcome outcome = reader.ExtractFromArchive(archive_, "SUB/D.SPC", target_);
  ASSERT_TRUE(outcome.Succeeded()) << outcome.detail;
  EXPECT_EQ(outcome.path, target_ / "sub" / "d.spc");
  EXPECT_EQ(test::FileText(outcome.path), "song d");
  EXPECT_EQ(reader.ExtractFromArchive(archive_, "missing.spc", target_).result, ArchiveResult::kNotFound);
  EXPECT_EQ(FilesBelow(target_), std::vector<std::string>{"sub/d.spc"});
}

// The same answers in this process, as the fuzz target runs the decoder.
TEST_F(ArchiveDecoderProcessTest, InProcessDecoderAnswersTheSame) {
  DecoderLimits inProcess;
  inProcess.separateProcess = false;
  LibArchiveReader here({}, inProcess), child;
  const ArchiveListing a = here.ListArchive(archive_), b = child.ListArchive(archive_);
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (size_t n = 0; n < a.entries.size(); ++n) {
    EXPECT_EQ(a.entries[n].name, b.entries[n].name);
    EXPECT_EQ(a.entries[n].kind, b.entries[n].kind);
    EXPECT_EQ(a.entries[n].size, b.entries[n].size);
    EXPECT_EQ(a.entries[n].encrypted, b.entries[n].encrypted);
  }
  EXPECT_EQ(a.result, b.result);
  EXPECT_EQ(here.ExtractFromArchive(archive_, "link.spc", target_).result, ArchiveResult::kUnsafeEntry);
  EXPECT_EQ(child.ExtractFromArchive(archive_, "link.spc", target_).result, ArchiveResult::kUnsafeEntry);
  EXPECT_EQ(child.ExtractFromArchive(archive_, "locked.spc", target_).result, ArchiveResult::kEncrypted);
}

}  // namespace
}  // namespace sorvel::playlist
