// sorvel --info, run as a separate process with its own home folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/song_fixtures.h"
#include "test_support_fixtures.h"

namespace sorvel {
namespace {

using test::ChildOptions;
using test::FileText;
using test::RunChild;
using test::ScratchFolder;
using test::SpcImageBuilder;

// What one run of sorvel left behind. An exit code of -1 means no code was obtained, a value no
// real exit status (0 to 255) can equal.
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Gives each test a fresh home folder, since gtest builds a new fixture object per test, and runs
// the built program in it. The tests therefore judge the program by its output, its exit code and
// its files alone.
class InfoCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("SORVEL_BINARY");
    // GTEST_SKIP returns from SetUp, and gtest then leaves the test body out, so Run is not
    // reached with an empty binary_.
    if (!binary || ::access(binary, X_OK) != 0) GTEST_SKIP() << "SORVEL_BINARY is not set to a built sorvel";
    binary_ = binary;
    // Checked before any folder is made: joined to an empty path, "config" would be relative and
    // land in the working directory.
    ASSERT_FALSE(home_.Path().empty());
    // Only the config folder is made here. The "sorvel" folder below it is left out, so a profile
    // found later was written by WriteProfile or by the program.
    std::filesystem::create_directories(home_ / "config");
  }

  // Runs sorvel with `args` and HOME and the XDG folders inside this test's own folder.
  RunResult Run(const std::vector<std::string>& args) const {
    // The same two file names serve every call within a test, so both texts are read into the
    // result before Run returns.
    const auto outPath = home_ / "stdout.txt";
    const auto errPath = home_ / "stderr.txt";
    ChildOptions options;
    // All four variables are set because the XDG ones take precedence over HOME: one inherited
    // from the developer's session would lead the program to real folders.
    options.set_env = {{"HOME", home_.Path().string()},
                       {"XDG_CONFIG_HOME", (home_ / "config").string()},
                       {"XDG_CACHE_HOME", (home_ / "cache").string()},
                       {"XDG_DATA_HOME", (home_ / "data").string()}};
    options.stdout_file = outPath;
    options.stderr_file = errPath;
    // The program's own path goes first as argv[0], and the caller's arguments follow in order.
    std::vector<std::string> argv{binary_};
    argv.insert(argv.end(), args.begin(), args.end());
    // The one-minute limit keeps a hanging sorvel from blocking the test run. Without a code the
    // result is -1, which fails every exit code check below.
    const std::optional<int> code = RunChild(argv, options, std::chrono::minutes(1));
    RunResult result;
    result.exitCode = code.value_or(-1);
    result.out = FileText(outPath).value_or("");
    result.err = FileText(errPath).value_or("");
    return result;
  }

  // Follows from the XDG_CONFIG_HOME that Run sets. The two must change together, or the checks on
  // the profile would look at a file the program does not use.
  std::filesystem::path Profile() const { return home_ / "config" / "sorvel" / "sorvel.INI"; }

  // The ASSERT returns from this helper only. It marks the test as failed, but the calling test
  // goes on.
  void WriteProfile(std::string_view text) const {
    std::filesystem::create_directories(Profile().parent_path());
    ASSERT_TRUE(test::WriteText(Profile(), text));
  }

  std::string binary_;
  // Also holds the songs and the captured output, so a test's files do not meet those of another
  // test.
  ScratchFolder home_;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(InfoCommand, PrintsEveryFieldTheLengthsAndTheTitle) {
  const auto song = home_ / "song.spc";
  ASSERT_TRUE(SpcImageBuilder()
                  .SongTitle("Terra")
                  .GameTitle("Final Fantasy VI")
                  .DumperName("dumper")
                  .Comments("remark")
                  .DumpDate("12/31/1999")
                  .LengthText("120")
                  .FadeText("1500")
                  .Artist("Composer")
                  .DumpedFrom(1)
                  .WriteTo(song));
  // The song is passed by its full path, because the caption is expected to repeat the argument as
  // given.
  const RunResult result = Run({"--info", song.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The spaces after the labels are part of the expected text. The caption entry ends in a
  // newline, so it also proves that nothing, such as "- No ID666 Tag", follows the path of a
  // tagged song.
  for (const std::string& expected :
       std::vector<std::string>{"Terra", "Final Fantasy VI", "dumper", "remark", "12/31/1999", "Composer", "1 (ZSNES)",
                                "Play length:  120 s", "Fade:         1500 ms", "Title:        Terra",
                                "Caption:      Sorvel - " + song.string() + "\n"})
    EXPECT_TRUE(Contains(result.out, expected)) << "missing \"" << expected << "\" in\n" << result.out;
  // Nothing is written to the user's profile, not even the scratch keys.
  EXPECT_FALSE(std::filesystem::exists(Profile()));
}

TEST_F(InfoCommand, PrintsTheExtendedTagAndItsLengthsBesideThePlayersOwn) {
  // The two tags disagree on purpose: ID666 says 120 s, while the xid6 intro and three loops come
  // to 12 + 3 x 30.5 = 103.5 s. A play length of 120 can then only come from the ID666 field.
  const std::vector<uint8_t> bytes =
      test::WithXid6(SpcImageBuilder().SongTitle("Tagged").LengthText("120").Bytes(), test::EveryXid6Field());
  const auto song = home_ / "extended.spc";
  ASSERT_TRUE(test::WriteFileBytes(song, bytes));
  const RunResult result = Run({"--info", song.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // "Cr\xC3\xA9" and "dits" are separate literals because d is a hex digit and would be read as
  // part of the \xA9 escape. The mute value $81 has bits 0 and 7 set, and voices are counted from
  // 1, hence voices 1 and 8.
  for (const std::string& expected :
       std::vector<std::string>{"Extended tag (xid6):\n",
                                "  Song:       Cr\xC3\xA9"
                                "dits\n",
                                "  Game:       Game\n",
                                "  Artist:     Composer\n",
                                "  Dumper:     Dumper\n",
                                "  Date:       1995-03-21\n",
                                "  Emulator:   2 (Snes9x)\n",
                                "  Comments:   " + std::string(255, 'c') + "\n",
                                "  OST title:  Soundtrack\n",
                                "  OST disc:   2\n",
                                "  OST track:  14b\n",
                                "  Publisher:  Publisher\n",
                                "  Copyright:  1995\n",
                                "  Intro:      12.000 s\n",
                                "  Loop:       30.500 s\n",
                                "  End:        0.000 s\n",
                                "  Fade:       5.000 s\n",
                                "  Muted:      $81 (voices 1 8)\n",
                                "  Loop count: 3\n",
                                "  Amplify:    1.500\n",
                                "Play length:  120 s",
                                "Xid6 length:  intro 12.000 s, loop 30.500 s, end 0.000 s, fade 5.000 s, loop count 3"})
    EXPECT_TRUE(Contains(result.out, expected)) << "missing \"" << expected << "\" in\n" << result.out;
  // The player's length stays the ID666 one: the xid6 line follows it.
  EXPECT_LT(result.out.find("Play length:"), result.out.find("Xid6 length:"));

  // A song without the chunk prints no extended part.
  const auto plain = home_ / "plain.spc";
  ASSERT_TRUE(SpcImageBuilder().WriteTo(plain));
  const RunResult plainResult = Run({"--info", plain.string()});
  // The search respects case, so both spellings are needed: "xid6" stands in the heading of the
  // extended part, "Xid6" in the length line.
  EXPECT_FALSE(Contains(plainResult.out, "xid6")) << plainResult.out;
  EXPECT_FALSE(Contains(plainResult.out, "Xid6")) << plainResult.out;
}

TEST_F(InfoCommand, AnUntaggedSongHasNoLimitAndTheNoTagCaption) {
  const auto song = home_ / "plain.spc";
  ASSERT_TRUE(SpcImageBuilder().WriteTo(song));
  const RunResult result = Run({"--info", song.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // 99000 s is how a song without a length is shown; it matches the last second of 98999 in the
  // song length tests.
  EXPECT_TRUE(Contains(result.out, "99000 s")) << result.out;
  // The suffix follows the path with no space before the dash.
  EXPECT_TRUE(Contains(result.out, "Sorvel - " + song.string() + "- No ID666 Tag")) << result.out;
}

TEST_F(InfoCommand, TheUsersTimerFormatAndDisplayNameAreHonouredAndTheProfileIsLeftAlone) {
  // Each setting changes something visible: TimerFormat=1 reads the length as binary, DisName=0
  // shows the path in place of the title. The old spclength=42 must neither be printed nor be
  // replaced by this song's 200.
  const std::string profile = "; mine\n[Settings]\nTimerFormat=1\nDisName=0\nspclength=42\n";
  WriteProfile(profile);
  const auto song = home_ / "binary.spc";
  ASSERT_TRUE(SpcImageBuilder().SongTitle("Hidden").LengthBinary(200).WriteTo(song));
  const RunResult result = Run({"--info", song.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "Play length:  200 s")) << result.out;
  EXPECT_TRUE(Contains(result.out, "Title:        " + song.string())) << result.out;
  // Compares the whole file, comment line included. A deleted profile fails too, since FileText
  // then has no text to equal.
  EXPECT_EQ(FileText(Profile()), profile);
}

TEST_F(InfoCommand, ASaveStateGetsTheStateLengthAndTheNoTagCaption) {
  const auto state = home_ / "game.zst";
  ASSERT_TRUE(test::ZstImageBuilder().WriteTo(state));
  const RunResult result = Run({"--info", state.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // A save state has a fixed length of its own, 90000 s, distinct from the 99000 s of an untagged
  // song.
  EXPECT_TRUE(Contains(result.out, "90000 s")) << result.out;
  EXPECT_TRUE(Contains(result.out, "Sorvel - " + state.string() + "- No ID666 Tag")) << result.out;
}

TEST_F(InfoCommand, ControlCharactersInATagAreNotSentToTheTerminal) {
  const auto song = home_ / "escape.spc";
  // ESC ]2; starts the terminal sequence that sets the window title, and BEL (\x07) ends it.
  // Printed raw, this song title would rename the user's terminal window.
  ASSERT_TRUE(SpcImageBuilder().SongTitle("a\x1B]2;pwned\x07z").WriteTo(song));
  const RunResult result = Run({"--info", song.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(Contains(result.out, "\x1B"));
  // Each control byte becomes one question mark and the printable characters between them stay, so
  // the title remains readable.
  EXPECT_TRUE(Contains(result.out, "a?]2;pwned?z")) << result.out;
}

// Exit code 1 stands for a file that cannot be used, 2 for a command line that cannot be
// understood.
TEST_F(InfoCommand, FailuresAndBadCommandLinesHaveTheirExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errorText;
  };
  const std::string missing = (home_ / "missing.spc").string();
  // A folder whose name looks like an archive's is refused as a folder, not read as an archive.
  const std::string archiveNamedFolder = (home_ / "set.rar").string();
  // The folder must really exist, otherwise this case would get the "No such file or directory"
  // answer of the missing song.
  std::filesystem::create_directory(archiveNamedFolder);
  const std::vector<Case> cases{
      {{"--info", archiveNamedFolder}, 1, "sorvel: " + archiveNamedFolder + ": Is a directory"},
      {{"--info", missing}, 1, "sorvel: " + missing + ": No such file or directory"},
      {{"--info", home_.Path().string()}, 1, "sorvel: " + home_.Path().string() + ": Is a directory"},
      {{"--info"}, 2, "sorvel: "},
      {{"--info", "a.spc", "b.spc"}, 2, "sorvel: "},
      {{"--info", "--bogus", "a.spc"}, 2, "unknown option"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back();
    EXPECT_TRUE(Contains(result.err, c.errorText)) << result.err;
    // Errors go to stderr alone, so a script reading stdout gets nothing from a failed run.
    EXPECT_EQ(result.out, "") << c.args.back();
  }
}

}  // namespace
}  // namespace sorvel
