// sorvel --library ... and songs named SET.rsn:entry, run as the user runs them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "library_fixture.h"
#include "support/child_process.h"

namespace sorvel::library {
namespace {

using namespace test;

// The code stays -1 when the child gave no exit code, which matches none of the expected ones.
struct CliRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Each test has its own scratch home with a small music tree. Every run within a test gets the
// same folders, so what one command stores in the library is there for the next.
class LibraryCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = home_ / "music";
    // The entries become "01 Frog's Theme.spc" and "02 Wind Scene.spc", but their soundtrack
    // numbers are 12 and 3, so archive order and soundtrack order differ.
    WriteSet(root_ / "snes" / "chrono.rsn",
             {{"Frog's Theme", "Chrono Trigger", "Mitsuda", 12}, {"Wind Scene", "Chrono Trigger", "Mitsuda", 3}});
    WriteSong(root_ / "snes" / "loose.spc", {"Peaceful Days", "Chrono Trigger", "Mitsuda", 20});
    // An empty file gives the scan a problem to report.
    WriteBytes(root_ / "snes" / "empty.spc", "");
  }
  CliRun Sorvel(std::vector<std::string> args) {
    // SORVEL_BINARY must be set in the environment: it is the program that is run.
    args.insert(args.begin(), std::getenv("SORVEL_BINARY"));
    sorvel::test::ChildOptions options;
    // Every folder variable points into the scratch home, so the runs neither see nor change the
    // user's own library.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      options.set_env[name] = (home_ / name).string();
    }
    options.set_env["SORVEL_AUDIO"] = "null";
    options.stdout_file = home_ / "out.txt";
    options.stderr_file = home_ / "err.txt";
    CliRun run;
    run.code = sorvel::test::RunChild(args, options, std::chrono::minutes(1)).value_or(-1);
    // The next run uses the same two files, so the output is copied into the result at once.
    run.out = sorvel::test::ReadWholeFile(home_ / "out.txt");
    run.err = sorvel::test::ReadWholeFile(home_ / "err.txt");
    return run;
  }

  ScratchFolder home_;
  std::filesystem::path root_;
};

TEST_F(LibraryCliTest, AddScanAndFindInSoundtrackOrder) {
  // A missing folder is refused and must not be remembered: the folder list below holds only
  // root_.
  EXPECT_EQ(Sorvel({"--library", "add", (home_ / "missing").string()}).code, 1);
  const CliRun add = Sorvel({"--library", "add", root_.string()});
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out, "Added " + root_.string() + " (sorvel --library scan reads its songs)\n");

  const CliRun scan = Sorvel({"--library", "scan"});
  ASSERT_EQ(scan.code, 0) << scan.err;
  // Two songs from the set and the loose one make three; the empty file counts as a problem and
  // not as a song.
  EXPECT_EQ(scan.out, "Problem: " + (root_ / "snes" / "empty.spc").string() +
                          ": the file is empty\n"
                          "3 songs added, 0 changed, 0 removed, 1 problems; 3 songs in the library\n");
  EXPECT_EQ(Sorvel({"--library", "folders"}).out, root_.string() + "\t3 songs\n");

  // Both words match parts of "Chrono Trigger", whatever their case.
  const CliRun find = Sorvel({"--library", "find", "CHR", "trig"});
  ASSERT_EQ(find.code, 0) << find.err;
  const std::string set = (root_ / "snes" / "chrono.rsn").string();
  // Ordered by soundtrack number, 3, 12 and 20, across the set and the loose file. The length tag
  // of 120 seconds is printed as 2:00.
  EXPECT_EQ(find.out, "Wind Scene\tChrono Trigger\t2:00\t" + set +
                          ":02 Wind Scene.spc\n"
                          "Frog's Theme\tChrono Trigger\t2:00\t" +
                          set +
                          ":01 Frog's Theme.spc\n"
                          "Peaceful Days\tChrono Trigger\t2:00\t" +
                          (root_ / "snes" / "loose.spc").string() + "\n");
  // The JSON gives the archive and the entry apart as well as joined by a colon in "location".
  const CliRun json = Sorvel({"--library", "find", "wind", "--json"});
  EXPECT_EQ(json.out,
            "[\n  {\"title\": \"Wind Scene\", \"game\": \"Chrono Trigger\", \"artist\": \"Mitsuda\", "
            "\"length_seconds\": 120, \"ost_disc\": 0, \"ost_track\": 3, \"path\": \"" +
                set + "\", \"entry\": \"02 Wind Scene.spc\", \"location\": \"" + set + ":02 Wind Scene.spc\"}\n]\n");
  // No match is still a valid, empty JSON array.
  EXPECT_EQ(Sorvel({"--library", "find", "nothing-like-it", "--json"}).out, "[]\n");

  EXPECT_EQ(Sorvel({"--library", "remove", root_.string()}).code, 0);
  EXPECT_EQ(Sorvel({"--library", "folders"}).out, "");
  // The folder is already gone, so removing it again fails.
  EXPECT_EQ(Sorvel({"--library", "remove", root_.string()}).code, 1);
}

TEST_F(LibraryCliTest, BadCommandLinesAreUsageErrors) {
  // A command that is unknown, incomplete or has too many words exits with 2; a well-formed one
  // that cannot be carried out, like the scan below, exits with 1.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--library"},
                                                                                    {"--library", "frobnicate"},
                                                                                    {"--library", "find"},
                                                                                    {"--library", "scan", "x"},
                                                                                    {"--library", "remove"}}) {
    const CliRun run = Sorvel(args);
    EXPECT_EQ(run.code, 2) << args.back() << ": " << run.err;
  }
  EXPECT_EQ(Sorvel({"--library", "scan"}).code, 1) << "no folders yet";
}

TEST_F(LibraryCliTest, ASongInASetIsPlayedRenderedAndShownByItsName) {
  // The same form that find prints as a location: the archive's path, a colon and the entry's
  // name.
  const std::string song = (root_ / "snes" / "chrono.rsn").string() + ":02 Wind Scene.spc";
  const CliRun info = Sorvel({"--info", song});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("Wind Scene"), std::string::npos) << info.out;
  const CliRun render = Sorvel({"--render", song, "-o", (home_ / "wind.wav").string(), "--seconds", "1"});
  ASSERT_EQ(render.code, 0) << render.err;
  // The bound tells a second of sound from a bare header: 16-bit stereo at 32000 Hz, for one,
  // takes 128000 bytes a second.
  EXPECT_GT(std::filesystem::file_size(home_ / "wind.wav"), 100000u);
  const CliRun play = Sorvel({"--play", song, "--seconds", "1"});
  EXPECT_EQ(play.code, 0) << play.err;
  // The archive exists and only the entry is wrong, so the message must blame the entry.
  const CliRun missing = Sorvel({"--info", (root_ / "snes" / "chrono.rsn").string() + ":nope.spc"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("the archive holds no such entry"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace sorvel::library
