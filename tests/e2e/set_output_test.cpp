// The song-set modes with the world around them: a standard output its reader has closed
// (`sorvel --info SET.rsn | head -1`) and song entries the set cannot hand out safely.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "render_test_support.h"
#include "support/rar_writer.h"
#include "support/test_files.h"
#include "tools/spc_image_builder.h"

namespace {

using namespace render_test;
using sorvel::test::BuildStoredRar4;
using sorvel::test::RarEntry;
using sorvel::test::SpcImageBuilder;

// The tags give a length of 1 and a fade of 0, which keeps each song short where a test plays or
// renders it. The bytes go into a string because that is how the archive entries take their
// content.
std::string SongBytes(const char* title) {
  const std::vector<uint8_t> bytes = SpcImageBuilder().SongTitle(title).LengthText("1").FadeText("0").Bytes();
  return std::string(bytes.begin(), bytes.end());
}

class SetOutputTest : public SorvelRunTest {
 protected:
  void SetUp() override {
    SorvelRunTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the code
    // below would run with folder_ never set up.
    if (IsSkipped()) return;
    // The set's songs are extracted below TMPDIR: a private one shows whatever is left behind.
    tmp_ = folder_ / "tmp";
    fs::create_directories(tmp_);
    set_ = (folder_ / "set.rsn").string();
    std::vector<RarEntry> entries;
    for (const char* title : {"One", "Two", "Three", "Four"})
      entries.push_back({std::string(title) + ".spc", SongBytes(title)});
    ASSERT_TRUE(sorvel::test::WriteText(set_, BuildStoredRar4(entries)));
  }

  // Runs sorvel with a standard output whose reading end is closed before it starts, so its
  // first write meets a closed pipe whatever the timing. The exit code, or -1 after a signal.
  int RunIntoClosedPipe(const std::vector<std::string>& args, int* signal = nullptr) {
    // execv takes pointers to writable characters while args is const. The copies must outlive
    // argv and must not grow or change once their pointers are taken.
    std::vector<std::string> copies = args;
    std::vector<char*> argv{binary_.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Close-on-exec applies to this descriptor only: the duplicate made on standard error does not
    // inherit the flag, so it stays open in sorvel.
    const int err = ::open(ErrFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int ends[2];
    // -2 marks a failed setup, apart from the -1 for a signal. The caller accepts only 0 or 1, so
    // either one fails the test.
    if (err < 0 || ::pipe(ends) != 0) return -2;
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    ::setenv("SORVEL_AUDIO", "null", 1);
    // The environment is changed before the fork so that the child inherits it, and the parent
    // unsets both variables afterwards to keep them out of later runs.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(ends[1], STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::close(ends[0]);
      ::execv(binary_.c_str(), argv.data());
      ::_exit(127);
    }
    ::unsetenv("TMPDIR");
    ::unsetenv("SORVEL_AUDIO");
    ::close(err);
    ::close(ends[0]);
    ::close(ends[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Zero tells the caller that no signal ended the process. An exec that failed shows up as exit
    // code 127 instead.
    if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::string> TmpEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp_)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path tmp_;
  std::string set_;
};

TEST_F(SetOutputTest, AClosedOutputEndsTheSetAndLeavesNothingBehind) {
  const std::vector<std::vector<std::string>> cases = {
      {"--info", set_},
      {"--play", set_, "--seconds", "1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    int signal = 0;
    const int code = RunIntoClosedPipe(args, &signal);
    EXPECT_EQ(signal, 0) << "ended by signal " << strsignal(signal);
    EXPECT_TRUE(code == 0 || code == 1) << code << ": " << ReadWholeFile(ErrFile());
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(TmpEntries().empty()) << "left behind: " << TmpEntries().front();
  }
}

TEST_F(SetOutputTest, SkippedEntriesAreCountedWithTheirReason) {
  const std::string set = (folder_ / "mixed.rsn").string();
  ASSERT_TRUE(sorvel::test::WriteText(set, BuildStoredRar4({
                                               {"good.spc", SongBytes("Good")},
                                               {"../escape.spc", SongBytes("Escape")},
                                               {"/etc/absolute.spc", SongBytes("Absolute")},
                                               {"link.spc", "good.spc", RarEntry::Kind::kSymbolicLink},
                                               {"readme.txt", "not a song, not counted"},
                                           })));
  // Of the five entries, link.spc is the 1 link, and ../escape.spc and /etc/absolute.spc are the 2
  // names, which makes 3. good.spc is used and readme.txt is left out of the count.
  const std::string expected = "3 entries skipped as unsafe: 1 link, 2 names leading out of the folder";
  const std::vector<std::vector<std::string>> cases = {
      {"--info", set},
      {"--play", set, "--seconds", "1"},
      {"--render", set, "-o", (out_ / "wav").string() + "/"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> argv{binary_};
    argv.insert(argv.end(), args.begin(), args.end());
    sorvel::test::ChildOptions options;
    options.stderr_file = ErrFile();
    options.set_env = {{"SORVEL_AUDIO", "null"}, {"TMPDIR", tmp_.string()}};
    const RunResult r = Wait(StartChild(argv, options));
    EXPECT_EQ(r.code, 0) << r.err;
    // Matching up to the newline rejects any extra text after the reasons, while other lines on
    // standard error are still allowed.
    EXPECT_NE(r.err.find("sorvel: " + set + ": " + expected + "\n"), std::string::npos) << r.err;
  }
  // Only the --render case writes here, into a folder the test does not create itself. The output
  // name keeps .spc and adds .wav.
  EXPECT_TRUE(fs::exists(out_ / "wav" / "good.spc.wav")) << "the safe song is still rendered";
}

}  // namespace
