// Replacing files by rename, and writing through what cannot be replaced.
#include "files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_home.h"

namespace sorvel {
namespace {

SORVEL_USE_SCRATCH_HOME();

namespace fs = std::filesystem;
using test::FileText;
using test::ScratchFolder;
using test::WriteText;

// Sorted because a directory iterator has no fixed order. It does not descend: a subfolder or a
// link shows up under its own name only.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFile, ReplacesTheFileALinkChainEndsIn) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> make;  // sets up "out" in folder
    // For a link this is where the chain ends, which is where the new bytes must land; a dangling
    // link gets its missing target created.
    fs::path written;                                  // relative to folder
    std::vector<std::string> entries;                  // of folder afterwards
  };
  const std::vector<Case> cases{
      {"nothing there yet", [](const fs::path&) {}, "out", {"out"}},
      {"a regular file", [](const fs::path& f) { WriteText(f / "out", "old"); }, "out", {"out"}},
      {"a relative link",
       [](const fs::path& f) {
         // The link's relative target counts from the folder of the link, not from the working
         // directory.
         fs::create_directory(f / "real");
         WriteText(f / "real" / "file", "old");
         fs::create_symlink("real/file", f / "out");
       },
       "real/file",
       {"out", "real"}},
      {"an absolute link to a link",
       [](const fs::path& f) {
         WriteText(f / "file", "old");
         fs::create_symlink(f / "file", f / "middle");
         fs::create_symlink("middle", f / "out");
       },
       "file",
       {"file", "middle", "out"}},
      {"a dangling link", [](const fs::path& f) { fs::create_symlink("made", f / "out"); }, "made", {"made", "out"}},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    c.make(folder.Path());
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(folder / "out", "new bytes", &error)) << c.name << ": " << error;
    EXPECT_EQ(FileText(folder.Path() / c.written), "new bytes") << c.name;
    // An exact listing also proves that no temporary file is left beside the result.
    EXPECT_EQ(Entries(folder.Path()), c.entries) << c.name;
    if (c.written != "out") {
      EXPECT_TRUE(fs::is_symlink(folder / "out")) << c.name;
    }
  }
}

TEST(OutputFile, AReplacementKeepsThePermissionsOfTheFileItReplaces) {
  ScratchFolder folder;
  ASSERT_TRUE(WriteText(folder / "out", "old"));
  ::chmod((folder / "out").c_str(), 0640);
  // A rename puts a new file in place of the old one, so the mode has to be carried over. 0640 is
  // set with chmod, which the umask does not touch.
  ASSERT_TRUE(ReplaceFileContents(folder / "out", "new"));
  struct stat info {};
  ASSERT_EQ(::stat((folder / "out").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(OutputFile, WhatCannotBeWrittenIsRefusedWithTheReason) {
  ScratchFolder folder;
  fs::create_directory(folder / "folder");
  fs::create_symlink("loop-b", folder / "loop-a");
  fs::create_symlink("loop-a", folder / "loop-b");
  struct Case {
    fs::path target;
    const char* reason;
  };
  // The first three reasons are the system's own error texts; the empty path never names a file
  // and has a message of its own.
  const std::vector<Case> cases{
      {folder / "folder", "Is a directory"},
      {folder / "loop-a", "Too many levels of symbolic links"},
      {folder / "missing" / "out", "No such file"},
      {"", "no file name"},
  };
  for (const Case& c : cases) {
    OutputFile file;
    EXPECT_FALSE(file.Open(c.target)) << c.target;
    EXPECT_NE(file.LastError().find(c.reason), std::string::npos) << c.target << ": " << file.LastError();
  }
  // The refused targets left nothing behind, and the folder "missing" was not created on the way.
  EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"folder", "loop-a", "loop-b"}));
}

TEST(OutputFile, AFailureOrAnAbandonLeavesTheOldFileAndNoTempFile) {
  ScratchFolder folder;
  const fs::path target = folder / "out";
  ASSERT_TRUE(WriteText(target, "old"));
  std::string error;
  // The callback's refusal must fail the whole replacement and leave a reason in `error`.
  EXPECT_FALSE(ReplaceFileContents(target, "new", &error, [](const fs::path&) { return false; }));
  EXPECT_FALSE(error.empty());
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("half"));
    // The temporary file is named after the target and this process.
    const std::string prefix = "out.tmp-" + std::to_string(::getpid()) + "-";
    const std::vector<std::string> during = Entries(folder.Path());
    // "out" is a prefix of the temporary name and so sorts first, which makes during[1] the
    // temporary file.
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[1].rfind(prefix, 0), 0u) << during[1];
    EXPECT_EQ(RemoveStaleTempFiles(target), 0u) << "a living writer's file stays";
  }  // destroyed without Commit
  // Without Commit the four bytes of "half" must never reach the target.
  EXPECT_EQ(FileText(target), "old");
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"out"});
}

TEST(OutputFile, AFifoIsWrittenThroughAndStaysAFifo) {
  ScratchFolder folder;
  const fs::path fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Our own writer end keeps the reader from blocking forever should the FIFO be replaced.
  const int keepOpen = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(keepOpen, 0);
  std::optional<std::string> received;
  // The reader needs its own thread: the data does not fit into the pipe, so Write blocks until
  // someone drains it.
  std::thread reader([&] { received = FileText(fifo); });
  const std::string bytes(200000, 'w');  // more than a pipe holds
  OutputFile file;
  ASSERT_TRUE(file.Open(fifo)) << file.LastError();
  // Renaming over the FIFO would cut off its reader, so the bytes go straight into it, and a pipe
  // has no position to seek to.
  EXPECT_FALSE(file.Replaces());
  EXPECT_FALSE(file.CanSeek());
  EXPECT_TRUE(file.Write(bytes));
  EXPECT_TRUE(file.Commit()) << file.LastError();
  ::close(keepOpen);
  // The reader sees the end of the data only once every writer is closed, so keepOpen is closed
  // before the join. `received` may be read only after it.
  reader.join();
  EXPECT_EQ(received, bytes);
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(FileIo, ReadAtGivesWhatTheFileHoldsAndLeavesTheRest) {
  ScratchFolder folder;
  ASSERT_TRUE(WriteText(folder / "f", "0123456789"));
  const int fd = ::open((folder / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Case {
    uint64_t offset;
    size_t size;
    std::string expected;  // the buffer afterwards, '.' where it was left alone
  };
  // Reading {6, 8} finds four bytes, so four dots stay and `got` is 4. At the end (10) or beyond
  // it (99) nothing is read, and that still counts as success.
  const std::vector<Case> cases{{0, 4, "0123"}, {6, 8, "6789...."}, {10, 3, "..."}, {99, 2, ".."}};
  for (const Case& c : cases) {
    std::string buffer(c.size, '.');
    // Starts at a value no case expects, so a call that forgets to set it is noticed.
    size_t got = 99;
    EXPECT_TRUE(ReadAt(fd, c.offset, buffer.data(), buffer.size(), &got));
    EXPECT_EQ(buffer, c.expected) << c.offset;
    // The first dot marks how many bytes were read; without a dot the whole buffer was filled.
    EXPECT_EQ(got, c.expected.find('.') == std::string::npos ? c.size : c.expected.find('.')) << c.offset;
  }
  ::close(fd);
}

}  // namespace
}  // namespace sorvel
