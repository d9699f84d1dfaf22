/*
 * Runs LibArchiveReader against real files on disk and judges it by the result code it returns,
 * the entries it lists and the files that exist afterwards. The first fixture builds small stored
 * RAR 4 archives in a scratch folder, then cuts, damages or replaces them. The second uses
 * archives found through RealArchive and skips a test when its archive is absent. A typical test
 * lists an archive, extracts an entry by name and then sweeps the folder with FilesBelow, because
 * a wrong file left on disk matters as much as a wrong result. Refused and failed extractions must
 * give a result other than kOk and leave nothing behind.
 */
#include "playlist/archive_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "playlist/libarchive_reader.h"
#include "unit/playlist/archive_test_support.h"

namespace sorvel::playlist {
namespace {

using test::BuildStoredRar4;
using test::FilesBelow;
using test::FileText;
using test::RarEntry;
using test::RarHost;
using test::RealArchive;
using test::ScratchFolder;
using test::SongSetEntries;
using test::WriteArchive;

class ArchiveReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive_ = WriteArchive(scratch_, "set.rsn", BuildStoredRar4(SongSetEntries()));
    // This is just a path; nothing creates the folder here. Extraction has to make both levels
    // itself, and a test that plants something in the target creates the folder first.
    target_ = scratch_ / "out" / "RAR contents";
  }
  ScratchFolder scratch_;
  std::filesystem::path archive_;
  std::filesystem::path target_;
  LibArchiveReader reader_;
};

TEST_F(ArchiveReaderTest, LibarchiveReadsRar) { EXPECT_TRUE(reader_.LoadUnrar()); }

// Entries are compared by position, so the listing must keep the archive's order and leave nothing
// out, including names it would refuse to extract. Names stay as stored: "../evil.spc" is listed
// with its dots and is merely not extractable.
TEST_F(ArchiveReaderTest, ListsEveryEntryWithItsKind) {
  const ArchiveListing listing = reader_.ListArchive(archive_);
  ASSERT_EQ(listing.result, ArchiveResult::kOk) << listing.detail;
  // An entry can be unextractable for different reasons: its name leaves the target, its kind is
  // not a plain file, or its data is encrypted. The last row, locked.spc, has a harmless name and
  // the kind kFile, so encryption alone decides it.
  struct Expected {
    const char* name;
    ArchiveEntryKind kind;
    bool extractable;
  };
  // clang-format off
  const Expected expected[] = {
      {"a.spc", ArchiveEntryKind::kFile, true},
      {"b.txt", ArchiveEntryKind::kFile, true},
      {"c.ZS1", ArchiveEntryKind::kFile, true},
      {"sub/d.spc", ArchiveEntryKind::kFile, true},
      {"../evil.spc", ArchiveEntryKind::kFile, false},
      {"/abs.spc", ArchiveEntryKind::kFile, false},
      {"folder.spc", ArchiveEntryKind::kFolder, false},
      {"link.spc", ArchiveEntryKind::kSymbolicLink, false},
      {"locked.spc", ArchiveEntryKind::kFile, false},
  };
  // clang-format on
  ASSERT_EQ(listing.entries.size(), std::size(expected));
  // The size check above is an ASSERT, so a short listing ends the test before this loop could
  // index past its end.
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(listing.entries[i].name, expected[i].name);
    EXPECT_EQ(listing.entries[i].kind, expected[i].kind) << expected[i].name;
    EXPECT_EQ(listing.entries[i].Extractable(), expected[i].extractable) << expected[i].name;
  }
  // Index 8 is locked.spc. One encrypted entry sets a flag on that entry while the listing as a
  // whole is still kOk; encrypted headers, tested further down, fail the whole listing.
  EXPECT_TRUE(listing.entries[8].encrypted);
}

// All nine requests go to the same target, so the sweeps after the loop see the combined effect of
// the successes and the refusals.
TEST_F(ArchiveReaderTest, ExtractsOnlyEntriesThatStayInTheTarget) {
  struct Case {
    const char* asked;
    ArchiveResult result;
    const char* written;  // below the target, on success
    const char* bytes;
  };
  // The file on disk takes the archive's spelling, not the caller's: asking for "C.zs1" writes
  // "c.ZS1". folder.spc and link.spc have names that would stay in the target, yet give
  // kUnsafeEntry because of their kind.
  const Case cases[] = {
      {"a.spc", ArchiveResult::kOk, "a.spc", "song a"},
      {"C.zs1", ArchiveResult::kOk, "c.ZS1", "state c"},  // names compare without regard to case
      {"sub/d.spc", ArchiveResult::kOk, "sub/d.spc", "song d"},
      {"../evil.spc", ArchiveResult::kUnsafeEntry, nullptr, nullptr},
      {"/abs.spc", ArchiveResult::kUnsafeEntry, nullptr, nullptr},
      {"folder.spc", ArchiveResult::kUnsafeEntry, nullptr, nullptr},
      {"link.spc", ArchiveResult::kUnsafeEntry, nullptr, nullptr},
      {"locked.spc", ArchiveResult::kEncrypted, nullptr, nullptr},
      {"missing.spc", ArchiveResult::kNotFound, nullptr, nullptr},
  };
  // The working folder belongs to the whole process, so an extraction that changed into the target
  // would affect unrelated code. It is noted here and compared after the loop.
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  for (const Case& c : cases) {
    const ExtractOutcome outcome = reader_.ExtractFromArchive(archive_, c.asked, target_);
    EXPECT_EQ(outcome.result, c.result) << c.asked << ": " << outcome.detail;
    // A null `written` marks a case that must fail; its outcome must then carry an empty path, so
    // a caller cannot mistake a refusal for a file.
    if (c.written) {
      EXPECT_EQ(outcome.path, target_ / c.written) << c.asked;
      EXPECT_EQ(FileText(target_ / c.written), c.bytes) << c.asked;
    } else {
      EXPECT_TRUE(outcome.path.empty()) << c.asked;
    }
  }
  EXPECT_EQ(FilesBelow(target_), (std::vector<std::string>{"a.spc", "c.ZS1", "sub/d.spc"}));
  // Nothing escaped: the only files anywhere in the scratch folder are the archive and those.
  EXPECT_EQ(FilesBelow(scratch_.Path()), (std::vector<std::string>{"out/RAR contents/a.spc", "out/RAR contents/c.ZS1",
                                                                   "out/RAR contents/sub/d.spc", "set.rsn"}));
  // An escaped "../evil.spc" would have shown up in the sweep above as "out/evil.spc". An absolute
  // name lands outside the scratch folder, where that sweep cannot see it, so it gets its own
  // check.
  EXPECT_FALSE(std::filesystem::exists("/abs.spc"));
  EXPECT_EQ(std::filesystem::current_path(), workingFolder);
}

// The stored name holds a backslash and the archive is marked as made on Windows. Asking with a
// forward slash must still find the entry, so the separator has to be converted before names are
// compared, and the result must be a real sub-folder, not one file with a backslash in its name.
TEST_F(ArchiveReaderTest, WindowsSeparatorsBecomeSubFolders) {
  const auto path =
      WriteArchive(scratch_, "win.rar", BuildStoredRar4({{"sub\\w.spc", "from windows"}}, RarHost::kWindows));
  const ExtractOutcome outcome = reader_.ExtractFromArchive(path, "sub/w.spc", target_);
  ASSERT_EQ(outcome.result, ArchiveResult::kOk) << outcome.detail;
  EXPECT_EQ(FileText(target_ / "sub" / "w.spc"), "from windows");
}

TEST_F(ArchiveReaderTest, ReplacesAnEarlierCopyAndLeavesNoPartialFiles) {
  std::filesystem::create_directories(target_);
  // The old text is 33 bytes and the new one six, so writing over it without truncating would
  // leave the old tail behind and fail the comparison below.
  ASSERT_TRUE(test::WriteText(target_ / "a.spc", "an older, longer copy of the song"));
  ASSERT_EQ(reader_.ExtractFromArchive(archive_, "a.spc", target_).result, ArchiveResult::kOk);
  EXPECT_EQ(FileText(target_ / "a.spc"), "song a");
  // An exact list also catches a temporary file left beside the finished one.
  EXPECT_EQ(FilesBelow(target_), std::vector<std::string>{"a.spc"});
}

// Two links are planted: one where the extraction needs a folder, one at the name of the file
// itself. The first must stop the extraction, the second must give way to a new plain file, and
// neither may change what it points to.
TEST_F(ArchiveReaderTest, LinksPlantedInTheTargetAreNotFollowed) {
  ScratchFolder outside;
  ASSERT_TRUE(test::WriteText(outside / "a.spc", "keep me"));
  std::filesystem::create_directories(target_);
  std::filesystem::create_directory_symlink(outside.Path(), target_ / "sub");
  std::filesystem::create_symlink(outside / "a.spc", target_ / "a.spc");

  // The result is kWriteFailed and not kUnsafeEntry because the entry's name is fine; it is the
  // state of the target folder that prevents the write.
  EXPECT_EQ(reader_.ExtractFromArchive(archive_, "sub/d.spc", target_).result, ArchiveResult::kWriteFailed);
  // The link at the file's own name is replaced, not written through.
  ASSERT_EQ(reader_.ExtractFromArchive(archive_, "a.spc", target_).result, ArchiveResult::kOk);
  EXPECT_FALSE(std::filesystem::is_symlink(target_ / "a.spc"));
  EXPECT_EQ(FileText(target_ / "a.spc"), "song a");
  // A d.spc written through the "sub" link would appear in this list.
  EXPECT_EQ(FilesBelow(outside.Path()), std::vector<std::string>{"a.spc"});
  EXPECT_EQ(FileText(outside / "a.spc"), "keep me");
}

// Each limit is set by itself on a new reader, with the others left at their defaults, so the
// result can be traced to that one limit.
TEST_F(ArchiveReaderTest, LimitsEndTheOperationWithAResult) {
  ArchiveLimits fewEntries;
  fewEntries.maxEntries = 3;
  const ArchiveListing listing = LibArchiveReader(fewEntries).ListArchive(archive_);
  EXPECT_EQ(listing.result, ArchiveResult::kTooManyEntries);
  // The entries read before the limit are kept, so a caller gets a partial list together with the
  // reason it is partial.
  EXPECT_EQ(listing.entries.size(), 3u);
  // sub/d.spc is the fourth entry, so with a limit of three the search stops before reaching it.
  // The result must name the limit and not claim that the entry is missing.
  EXPECT_EQ(LibArchiveReader(fewEntries).ExtractFromArchive(archive_, "sub/d.spc", target_).result,
            ArchiveResult::kTooManyEntries);

  ArchiveLimits smallEntries;
  smallEntries.maxEntryBytes = 3;  // "song a" is six bytes
  EXPECT_EQ(LibArchiveReader(smallEntries).ExtractFromArchive(archive_, "a.spc", target_).result,
            ArchiveResult::kTooLarge);

  ArchiveLimits noTime;
  // With no time allowed, even this tiny archive must time out, which shows that both operations
  // look at the clock before they can finish.
  noTime.maxTime = std::chrono::milliseconds(0);
  EXPECT_EQ(LibArchiveReader(noTime).ListArchive(archive_).result, ArchiveResult::kTimedOut);
  EXPECT_EQ(LibArchiveReader(noTime).ExtractFromArchive(archive_, "a.spc", target_).result, ArchiveResult::kTimedOut);

  // FilesBelow returns an empty list for a folder that does not exist, so this holds whether or
  // not a refused extraction created the target.
  EXPECT_EQ(FilesBelow(target_), std::vector<std::string>{}) << "a refused extraction left a file";
}

// A missing file, a folder, a pipe and an empty file all have to give the same result. Zero bytes
// count as unopenable, not as an archive without entries.
TEST_F(ArchiveReaderTest, WhatIsNotAnArchiveFileCannotBeOpened) {
  const std::filesystem::path fifo = scratch_ / "pipe.rar";
  // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
  // here does. A reader that opened it without first looking at its type would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path paths[] = {scratch_ / "missing.rar", scratch_.Path(), fifo,
                                         WriteArchive(scratch_, "empty.rar", "")};
  for (const auto& path : paths) {
    EXPECT_EQ(reader_.ListArchive(path).result, ArchiveResult::kCannotOpen) << path;
    EXPECT_EQ(reader_.ExtractFromArchive(path, "a.spc", target_).result, ArchiveResult::kCannotOpen) << path;
  }
}

// Every way of cutting the archive short ends with a result, and the last entry, whose data is
// cut, is never reported as extracted.
TEST_F(ArchiveReaderTest, TruncatedArchivesFailCleanly) {
  // The last entry has 300 bytes of data so that many of the cuts fall inside data, not just
  // inside headers.
  const std::string whole = BuildStoredRar4({{"a.spc", "song a"}, {"last.spc", std::string(300, 'L')}});
  const size_t lastDataEnd = whole.size() - 7;  // the end block is seven bytes
  // The longest cut tried is lastDataEnd - 1, which still lacks the final data byte of last.spc.
  // So no prefix in this loop holds the whole entry, and kOk would be wrong for each of them.
  for (size_t cut = 0; cut < lastDataEnd; ++cut) {
    const auto path = WriteArchive(scratch_, "cut.rar", whole.substr(0, cut));
    const ArchiveListing listing = reader_.ListArchive(path);
    // Which result the listing gives depends on where the cut falls, so only the number of entries
    // is bounded here.
    EXPECT_LE(listing.entries.size(), 2u) << "cut at " << cut;
    const ExtractOutcome outcome = reader_.ExtractFromArchive(path, "last.spc", target_);
    EXPECT_NE(outcome.result, ArchiveResult::kOk) << "cut at " << cut;
  }
  EXPECT_EQ(FilesBelow(target_), std::vector<std::string>{});

  // Cut inside the second entry's data: the first is still listed, and the fault is named.
  const auto path = WriteArchive(scratch_, "cut.rar", whole.substr(0, lastDataEnd - 100));
  // Taking 100 bytes off the end of the data leaves 200 of the 300 in last.spc. Both headers are
  // then complete and the fault lies in the data alone.
  const ArchiveListing listing = reader_.ListArchive(path);
  EXPECT_EQ(listing.result, ArchiveResult::kBrokenData);
  EXPECT_EQ(reader_.ExtractFromArchive(path, "last.spc", target_).result, ArchiveResult::kBrokenData);
}

// Each RAR 4 header carries a checksum; a damaged header ends the reading there.
TEST_F(ArchiveReaderTest, DamagedHeaderFailsItsChecksum) {
  std::string bytes = BuildStoredRar4({{"a.spc", "song a"}, {"b.spc", "song b"}});
  const size_t name = bytes.find("b.spc");
  ASSERT_NE(name, std::string::npos);
  // The name becomes "x.spc" but the header's checksum is left as it was, so the two no longer
  // agree.
  bytes[name] = 'x';
  const auto path = WriteArchive(scratch_, "bad.rar", bytes);
  const ArchiveListing listing = reader_.ListArchive(path);
  EXPECT_EQ(listing.result, ArchiveResult::kBrokenData);
  // The entry before the damaged header, a.spc, is still reported.
  EXPECT_EQ(listing.entries.size(), 1u);
  // x.spc is the name the damaged header now carries. A reader that ignored the checksum would
  // find and extract it; one that only skipped the header would say kNotFound.
  EXPECT_EQ(reader_.ExtractFromArchive(path, "x.spc", target_).result, ArchiveResult::kBrokenData);
  EXPECT_EQ(FilesBelow(target_), std::vector<std::string>{});
}

TEST_F(ArchiveReaderTest, GarbageEndsWithAFailure) {
  // The fixed seed gives the same bytes on each run, so a round number in a failure message can be
  // reproduced.
  std::mt19937 random(13);
  // The third marker is built with an explicit length because it ends in a zero byte, which a
  // string made from the bare literal would lose.
  const std::string markers[] = {"", BuildStoredRar4({}).substr(0, 7), std::string("Rar!\x1a\x07\x01\x00", 8)};
  for (int round = 0; round < 300; ++round) {
    // Between 64 and 4159 random bytes follow the marker.
    std::string bytes(64 + static_cast<size_t>(random() % 4096), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    // Two rounds in three start like RAR 4 or RAR 5, so the reader gets past detection.
    bytes = markers[round % 3] + bytes;
    const auto path = WriteArchive(scratch_, "garbage.rar", bytes);
    const ArchiveListing listing = reader_.ListArchive(path);
    EXPECT_NE(listing.result, ArchiveResult::kOk) << "round " << round;
    EXPECT_NE(reader_.ExtractFromArchive(path, "a.spc", target_).result, ArchiveResult::kOk) << "round " << round;
  }
  EXPECT_EQ(FilesBelow(target_), std::vector<std::string>{});
}

// One damaged byte anywhere (in a header, its checksum, a name or the data) never makes a file
// appear outside the target, and every operation ends with a result.
TEST_F(ArchiveReaderTest, SingleByteDamageNeverEscapes) {
  const std::string whole = BuildStoredRar4({{"a.spc", "song a"}, {"sub/d.spc", "song d"}});
  for (size_t at = 0; at < whole.size(); ++at) {
    // The three masks change the lowest bit, the highest bit and all eight bits of the byte.
    for (const int flip : {0x01, 0x80, 0xFF}) {
      std::string bytes = whole;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      const auto path = WriteArchive(scratch_, "damaged.rar", bytes);
      // The listing's result is not checked, since it depends on which byte was hit; this test is
      // about where files end up.
      const ArchiveListing listing = reader_.ListArchive(path);
      for (const ArchiveEntry& entry : listing.entries) {
        // Entries are extracted under whatever name the damage left them, which is how a changed
        // name would get its chance to escape.
        if (entry.Extractable()) reader_.ExtractFromArchive(path, entry.name, target_);
      }
      // The entry is also asked for by its proper name, in case the damaged listing did not offer
      // it.
      reader_.ExtractFromArchive(path, "sub/d.spc", target_);
    }
  }
  // One sweep at the end is enough because all rounds extract into the same target and nothing is
  // removed between them. The set.rsn it allows comes from SetUp, and rfind with position 0 tests
  // whether the path starts with the target's prefix.
  for (const std::string& file : FilesBelow(scratch_.Path())) {
    EXPECT_TRUE(file == "damaged.rar" || file == "set.rsn" || file.rfind("out/RAR contents/", 0) == 0) << file;
  }
}

// Archives made by the RAR program.
class RealArchiveTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
  LibArchiveReader reader_;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on. The name must be a string literal because it is
// joined to the literals of the message.
#define REAL_ARCHIVE_OR_SKIP(variable, name)                \
  const std::filesystem::path variable = RealArchive(name); \
  if (variable.empty()) GTEST_SKIP() << "../shared/fixtures/rar/" name " is not there"

TEST_F(RealArchiveTest, Rar4WithLinkAndFolders) {
  REAL_ARCHIVE_OR_SKIP(path, "rar.rar");
  const ArchiveListing listing = reader_.ListArchive(path);
  ASSERT_EQ(listing.result, ArchiveResult::kOk) << listing.detail;
  ASSERT_EQ(listing.entries.size(), 5u);
  // The link must be recognised by its kind; its name gives no hint that extracting it would be
  // refused.
  EXPECT_EQ(listing.entries[1].kind, ArchiveEntryKind::kSymbolicLink);
  const ExtractOutcome outcome = reader_.ExtractFromArchive(path, "testdir/test.txt", scratch_.Path());
  ASSERT_EQ(outcome.result, ArchiveResult::kOk) << outcome.detail;
  EXPECT_EQ(FileText(scratch_ / "testdir/test.txt"), "test text document\r\n");
  EXPECT_EQ(reader_.ExtractFromArchive(path, "testlink", scratch_.Path()).result, ArchiveResult::kUnsafeEntry);
  // symlink_status looks at the link itself. A plain exists() follows it and would report a
  // dangling link as absent.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(scratch_ / "testlink")));
}

TEST_F(RealArchiveTest, Rar4CompressedExtractsByteExact) {
  REAL_ARCHIVE_OR_SKIP(path, "rar_compress_normal.rar");
  ASSERT_EQ(reader_.ExtractFromArchive(path, "LibarchiveAddingTest.html", scratch_.Path()).result, ArchiveResult::kOk);
  // Both entries share a file name and differ by folder, so dropping the folder would make the
  // second overwrite the first.
  ASSERT_EQ(reader_.ExtractFromArchive(path, "testdir/LibarchiveAddingTest.html", scratch_.Path()).result,
            ArchiveResult::kOk);
  const auto top = FileText(scratch_ / "LibarchiveAddingTest.html");
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->size(), 20111u);
  EXPECT_EQ(top->substr(0, 1), "<");
  // This compares optionals, so the second file must exist as well as match byte for byte.
  EXPECT_EQ(top, FileText(scratch_ / "testdir/LibarchiveAddingTest.html"));
}

// The names are looked up by value and not by index, so the order of entries is left open. The
// extraction then uses a name just as it was listed, which proves that the two operations agree on
// the encoding.
TEST_F(RealArchiveTest, Rar4UnicodeNamesListAsUtf8) {
  REAL_ARCHIVE_OR_SKIP(path, "rar_unicode.rar");
  const ArchiveListing listing = reader_.ListArchive(path);
  ASSERT_EQ(listing.result, ArchiveResult::kOk) << listing.detail;
  std::vector<std::string> names;
  for (const auto& entry : listing.entries) names.push_back(entry.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "abcdefghijklmnopqrsテスト.txt"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "表だよ/新しいフォルダ/新規テキスト ドキュメント.txt"), names.end());
  const ExtractOutcome outcome = reader_.ExtractFromArchive(path, "abcdefghijklmnopqrsテスト.txt", scratch_.Path());
  ASSERT_EQ(outcome.result, ArchiveResult::kOk) << outcome.detail;
  EXPECT_TRUE(std::filesystem::is_regular_file(scratch_ / "abcdefghijklmnopqrsテスト.txt"));
}

TEST_F(RealArchiveTest, Rar5StoredListsAndExtracts) {
  REAL_ARCHIVE_OR_SKIP(path, "rar5_stored.rar");
  const ArchiveListing listing = reader_.ListArchive(path);
  ASSERT_EQ(listing.result, ArchiveResult::kOk) << listing.detail;
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, "helloworld.txt");
  ASSERT_EQ(reader_.ExtractFromArchive(path, "helloworld.txt", scratch_.Path()).result, ArchiveResult::kOk);
  EXPECT_EQ(FileText(scratch_ / "helloworld.txt"), "hello libarchive test suite!\n");
}

// Cut anywhere before the end block, the archive never gives its entry as extracted.
TEST_F(RealArchiveTest, Rar5CutShortNeverExtracts) {
  REAL_ARCHIVE_OR_SKIP(path, "rar5_stored.rar");
  const auto whole = FileText(path);
  ASSERT_TRUE(whole.has_value());
  const size_t endBlock = whole->size() - 8;
  for (size_t cut = 0; cut < endBlock; ++cut) {
    const auto copy = WriteArchive(scratch_, "cut.rar", whole->substr(0, cut));
    // The call merely has to return; its result varies with the place of the cut and is left open.
    reader_.ListArchive(copy);
    EXPECT_NE(reader_.ExtractFromArchive(copy, "helloworld.txt", scratch_ / "out").result, ArchiveResult::kOk)
        << "cut at " << cut;
  }
  // Cut inside the file header: the listing says so instead of showing an empty archive.
  const auto copy = WriteArchive(scratch_, "cut.rar", whole->substr(0, 40));
  // Reporting kOk with no entries would look the same as a valid empty archive.
  EXPECT_EQ(reader_.ListArchive(copy).result, ArchiveResult::kBrokenData);
}

// In a solid archive an entry can depend on the data of those before it, so the reader may have to
// unpack its predecessors to reach test3.bin. None of them may be written to the target.
TEST_F(RealArchiveTest, Rar5SolidExtractsOneEntryAlone) {
  REAL_ARCHIVE_OR_SKIP(path, "rar5_multiple_files_solid.rar");
  ASSERT_EQ(reader_.ExtractFromArchive(path, "test3.bin", scratch_.Path()).result, ArchiveResult::kOk);
  EXPECT_EQ(FilesBelow(scratch_.Path()), std::vector<std::string>{"test3.bin"});
  const auto bytes = FileText(scratch_ / "test3.bin");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), 4096u);
  EXPECT_EQ((*bytes)[0], '\x02');
}

TEST_F(RealArchiveTest, TruncatedRar4FailsCleanly) {
  REAL_ARCHIVE_OR_SKIP(path, "rar_invalid1.rar");
  EXPECT_EQ(reader_.ListArchive(path).result, ArchiveResult::kBrokenData);
  // The fault must be reported as broken data, not as kNotFound, which would suggest that the
  // archive had been read to its end.
  EXPECT_EQ(reader_.ExtractFromArchive(path, "test", scratch_.Path()).result, ArchiveResult::kBrokenData);
  EXPECT_EQ(FilesBelow(scratch_.Path()), std::vector<std::string>{});
}

// With encrypted headers not even the names can be read, so the whole listing fails. For the same
// reason asking for a.spc gives kEncrypted and not kNotFound: the reader cannot tell whether the
// entry is there.
TEST_F(RealArchiveTest, EncryptedHeadersAreAClearFailure) {
  REAL_ARCHIVE_OR_SKIP(path, "rar_encryption_header.rar");
  const ArchiveListing listing = reader_.ListArchive(path);
  EXPECT_EQ(listing.result, ArchiveResult::kEncrypted) << listing.detail;
  EXPECT_EQ(reader_.ExtractFromArchive(path, "a.spc", scratch_.Path()).result, ArchiveResult::kEncrypted);
  // The wording itself is fixed here, so a change to the message needs a change to this line.
  EXPECT_STREQ(DescribeArchiveResult(ArchiveResult::kEncrypted), "the archive is encrypted");
}

}  // namespace
}  // namespace sorvel::playlist
