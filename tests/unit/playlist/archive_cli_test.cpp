// sorvel --info, --play and --render on a song set in a RAR archive, run as the user runs them.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/render_test_support.h"
#include "tools/spc_image_builder.h"
#include "unit/playlist/archive_test_support.h"

namespace {

namespace fs = std::filesystem;
using render_test::ReadWholeFile;
using render_test::RunResult;
using render_test::SorvelRunTest;
using sorvel::test::BuildStoredRar4;
using sorvel::test::RarEntry;
using sorvel::test::SpcImageBuilder;

// Gives a complete SPC image as the content of an archive entry. Building the string from
// iterators keeps the image's zero bytes, where a C string would end at the first one. The tag
// asks for two seconds without a fade, which lets a test tell a one-second limit from the song's
// own length.
std::string SongBytes(const char* title) {
  const std::vector<uint8_t> bytes = SpcImageBuilder().SongTitle(title).LengthText("2").FadeText("0").Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// Runs the built program as a child process on a small song set and checks its exit code, its two
// output streams and the files it leaves.
class ArchiveCliTest : public SorvelRunTest {
 protected:
  // The base class points HOME and the XDG folders at its own folder; the other tests of this
  // program keep theirs.
  void SetUp() override {
    // The values must be copied before the base class changes the environment, because a later
    // setenv may invalidate the pointers that getenv returned. A variable that is not set is saved
    // as an empty string.
    for (const char* name : kHomeVariables) saved_.push_back(std::getenv(name) ? std::getenv(name) : "");
    SorvelRunTest::SetUp();
    // A skip inside the base SetUp only returns from that function, so it has to be tested for
    // here before the archive is built.
    if (IsSkipped()) return;
    // b.spc is stored ahead of A.spc, so the order in the archive differs from the playlist order,
    // which ignores case. Of the four entries two are playable songs: the text file and the name
    // that climbs out of the folder are left out.
    set_ = WriteSet("set.rsn", BuildStoredRar4({
                                   {"b.spc", SongBytes("Second song")},
                                   {"notes.txt", "not a song"},
                                   {"A.spc", SongBytes("First song")},
                                   {"../evil.spc", SongBytes("Escaped")},
                               }));
  }
  void TearDown() override {
    SorvelRunTest::TearDown();
    for (size_t i = 0; i < saved_.size(); ++i) ::setenv(kHomeVariables[i], saved_[i].c_str(), 1);
  }
  std::string WriteSet(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    EXPECT_TRUE(sorvel::test::WriteText(path, bytes));
    return path.string();
  }
  // Runs sorvel with stdout and stderr captured; the deadline only guards against a hang.
  RunResult RunCapturing(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    // The program's own path comes first, as argv[0].
    std::vector<std::string> argv{binary_};
    argv.insert(argv.end(), args.begin(), args.end());
    sorvel::test::ChildOptions options;
    options.stdout_file = folder_ / "stdout.txt";
    options.stderr_file = ErrFile();
    options.set_env = std::move(env);
    RunResult r;
    // When the wait yields no exit code, -1 stands in for it, which matches none of the codes the
    // tests expect.
    r.code = sorvel::test::WaitChild(sorvel::test::StartChild(argv, options), std::chrono::minutes(2)).value_or(-1);
    r.err = ReadWholeFile(ErrFile());
    // Standard output goes to a member and not into the result, so each run replaces the text of
    // the one before.
    out_text_ = ReadWholeFile(folder_ / "stdout.txt");
    return r;
  }
  // saved_ is filled in this order and restored by index, so both loops depend on it.
  static constexpr const char* kHomeVariables[] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME"};
  std::vector<std::string> saved_;
  std::string set_;
  std::string out_text_;
};

TEST_F(ArchiveCliTest, InfoListsTheSongsInPlaylistOrder) {
  const RunResult r = RunCapturing({"--info", set_});
  ASSERT_EQ(r.code, 0) << r.err;
  const size_t first = out_text_.find("First song");
  const size_t second = out_text_.find("Second song");
  ASSERT_NE(first, std::string::npos) << out_text_;
  ASSERT_NE(second, std::string::npos) << out_text_;
  EXPECT_LT(first, second);
  EXPECT_NE(out_text_.find("Entry:        A.spc"), std::string::npos) << out_text_;
  EXPECT_EQ(out_text_.find("Escaped"), std::string::npos) << "an entry outside the folder was read";
  EXPECT_EQ(out_text_.find("notes.txt"), std::string::npos);
}

TEST_F(ArchiveCliTest, RenderWritesOneWavPerSong) {
  // The trailing slash marks the output as a folder, which a set of several songs requires.
  const RunResult r = RunCapturing({"--render", set_, "-o", (out_ / "songs").string() + "/", "--seconds", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(out_)) {
    if (entry.is_regular_file()) written.push_back(fs::relative(entry.path(), out_).string());
  }
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"songs/A.spc.wav", "songs/b.spc.wav"}));
  const auto pcm = render_test::ReadPcm16(out_ / "songs" / "A.spc.wav");
  ASSERT_TRUE(pcm.has_value());
  // One second at 32 kHz. The --seconds option wins over the tag's two seconds, which would have
  // given 64000 frames.
  EXPECT_EQ(pcm->Frames(), 32000u);
}

TEST_F(ArchiveCliTest, RenderNeedsAFolder) {
  const RunResult r = RunCapturing({"--render", set_, "-o", (out_ / "one.wav").string()});
  // A wrong output argument exits with 2, whereas an archive that cannot be used exits with 1.
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_TRUE(OutEntries().empty());
}

TEST_F(ArchiveCliTest, PlayGoesThroughTheSetInOrder) {
  const RunResult r = RunCapturing({"--play", set_, "--seconds", "1"}, {{"SORVEL_AUDIO", "null"}});
  ASSERT_EQ(r.code, 0) << r.err;
  // An exact match, so nothing else may reach standard output. The total counts playable songs,
  // not archive entries.
  EXPECT_EQ(out_text_, "[1/2] A.spc\n[2/2] b.spc\n");
}

TEST_F(ArchiveCliTest, MalformedArchivesExitOneWithAMessage) {
  // The song image is much larger than the headers around it, so cutting the archive in half lands
  // inside the song's data.
  const std::string whole = BuildStoredRar4({{"a.spc", SongBytes("Cut")}});
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"cut.rsn", whole.substr(0, whole.size() / 2), "damaged or cut short"},
      {"garbage.rsn", std::string(4096, '\x5A'), "cannot be opened as a RAR archive"},
      {"empty.rar", BuildStoredRar4({{"notes.txt", "x"}}), "holds no songs"},
  };
  for (const auto& c : cases) {
    const std::string path = WriteSet(c.name, c.bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--info", path}, {"--play", path}, {"--render", path, "-o", out_.string() + "/"}}) {
      SCOPED_TRACE(args[0] + " " + c.name);
      const RunResult r = RunCapturing(args, {{"SORVEL_AUDIO", "null"}});
      EXPECT_EQ(r.code, 1) << r.err;
      // Searching backwards from position 0 can only match at the start, which makes this a test
      // for a prefix.
      EXPECT_EQ(r.err.rfind("sorvel: " + path + ": ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_TRUE(OutEntries().empty());
    }
  }
}

}  // namespace
