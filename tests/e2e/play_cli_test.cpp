// sorvel --play end to end, on the null audio device: songs end by themselves
// at their tag length on every core, --seconds and Ctrl+C end them early, and
// bad command lines and files are refused with the documented exit codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "settings/settings_store.h"
#include "sorvel_plugin.h"
#include "tools/spc_image_builder.h"
#include "testplugins/test_plugin_folders.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Each test runs the built program as a child process under a temporary home folder, then judges
// it from outside by exit code, captured stderr and the settings left in the profile. Song writes
// an input file, Play adds the binary and --play and waits for the exit, and Stderr and Setting
// read the results, so they mean something only after a run. Runs within one test share the same
// profile.
class PlayCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from here and gtest then leaves out the test body, so no test sees
    // options_ half filled.
    binary_ = SorvelBinary();
    if (binary_.empty() || !fs::exists(binary_)) GTEST_SKIP() << "sorvel not built";
    options_.set_env = {{"HOME", home_.Root().string()},
                        {"XDG_CONFIG_HOME", (home_.Root() / "config").string()},
                        {"XDG_CACHE_HOME", (home_.Root() / "cache").string()},
                        {"XDG_DATA_HOME", (home_.Root() / "data").string()},
                        {"SORVEL_AUDIO", "null"}};
    // A value inherited from the developer's shell must not reach the child: the tests look for
    // plug-ins in the folder beside the binary.
    options_.unset_env = {"SORVEL_PLUGIN_DIR"};
    options_.stderr_file = home_.Root() / "stderr.txt";
  }

  // Length is in seconds and fade in milliseconds, both as tag text. Reusing a name overwrites the
  // earlier file.
  std::string Song(const std::string& name, const std::string& length, const std::string& fade) {
    const fs::path path = home_.Root() / name;
    EXPECT_TRUE(SpcImageBuilder().SongTitle("Play Test").LengthText(length).FadeText(fade).WriteTo(path));
    return path.string();
  }
  // An empty optional never equals an int, so a run that yields no exit code fails the EXPECT_EQ
  // on it.
  std::optional<int> Play(std::vector<std::string> args) {
    args.insert(args.begin(), {binary_.string(), "--play"});
    return RunChild(args, options_, seconds(60));
  }
  std::string Stderr() { return ReadWholeFile(options_.stderr_file); }
  std::string Setting(const char* key) {
    SettingsStore profile(home_.Profile());
    // The marker tells a key that is missing from one stored with an empty value.
    return profile.GetProfileString(kSettingsSection, key, "(absent)");
  }

  // gtest builds a new fixture object for each test, so settings carry over between runs of one
  // test but not between tests.
  TempHome home_;
  fs::path binary_;
  ChildOptions options_;
};

TEST_F(PlayCliTest, SongEndsByItselfAtItsTagLengthOnEveryCore) {
  struct Case {
    const char* core;
    const char* pluginFile;  // needed in the build's plug-in folder, or nullptr
  };
  for (const Case& c : {Case{"1", nullptr}, Case{"2", SORVEL_SPCTOOL_FILE}, Case{"0", SORVEL_ZSNES_FILE}}) {
    // A missing plug-in skips only its own core; GTEST_SKIP here would also end the loop for the
    // cores after it.
    if (c.pluginFile && !fs::exists(binary_.parent_path() / "plugins" / c.pluginFile)) {
      std::printf("core %s: %s not built, skipped\n", c.core, c.pluginFile);
      continue;
    }
    const std::string song = Song("short.spc", "2", "400");
    EXPECT_EQ(Play({song, "--core", c.core}), 0) << "core " << c.core << ": " << Stderr();
    EXPECT_EQ(Setting("spclength"), "2");
    EXPECT_EQ(Setting("time"), "400") << "the fade read its length";
    EXPECT_EQ(Setting("Next"), "1") << "the end asked the playlist for the next song";
    EXPECT_EQ(Setting("Label"), "(absent)") << "the current song is forgotten at exit";
  }
}

TEST_F(PlayCliTest, SecondsEndSongsThatWouldPlayOn) {
  const fs::path state = home_.Root() / "game.zst";
  ASSERT_TRUE(ZstImageBuilder().WriteTo(state));
  // Neither input ends by itself soon: the song's tag length is 0 and the save state is given
  // none, so exit code 0 has to come from --seconds.
  for (const std::string& file : {Song("endless.spc", "0", ""), state.string()}) {
    EXPECT_EQ(Play({file, "--seconds", "2"}), 0) << file << ": " << Stderr();
  }
  EXPECT_EQ(Setting("spclength"), "90000");
}

TEST_F(PlayCliTest, InterruptStopsCleanly) {
  for (int signal : {SIGINT, SIGTERM}) {
    const pid_t child = StartChild({binary_.string(), "--play", Song("endless.spc", "0", "")}, options_);
    // kill() with 0 or -1 would signal the whole process group or every process it may reach, so a
    // failed start must stop the test first.
    ASSERT_GT(child, 0);
    // The child needs time to install its handlers; a signal that comes earlier would kill it by
    // default action instead of giving exit code 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child, signal);
    EXPECT_EQ(WaitChild(child, std::chrono::milliseconds(30000)), 0) << "signal " << signal << ": " << Stderr();
  }
}

TEST_F(PlayCliTest, BadCommandLinesAndFilesAreRefused) {
  const std::string song = Song("song.spc", "1", "");
  const fs::path text = home_.Root() / "notes.txt";
  { std::ofstream(text) << "not a song\n"; }
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* messagePart;
  };
  // Code 2 is for a command line that cannot be accepted, code 1 for a well-formed one whose file
  // cannot be used.
  const std::vector<Case> cases = {
      {{}, 2, "exactly one FILE"},
      {{song, song}, 2, "exactly one FILE"},
      {{song, "--core", "3"}, 2, "--core"},
      {{song, "--seconds", "0"}, 2, "--seconds"},
      {{song, "--bogus"}, 2, "--bogus"},
      {{(home_.Root() / "missing.spc").string()}, 1, "missing.spc: No such file or directory"},
      {{home_.Root().string()}, 1, "Is a directory"},
      {{text.string()}, 1, "notes.txt: not an SPC file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Play(c.args), c.exitCode) << Stderr();
    EXPECT_NE(Stderr().find(c.messagePart), std::string::npos) << Stderr();
  }
}

// One input check for every mode, made before anything reads the file: a FIFO
// with no writer is refused at once instead of hanging a read.
TEST_F(PlayCliTest, EveryModeRefusesAFifoTheSameWay) {
  const fs::path fifo = home_.Root() / "pipe.spc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path out = home_.Root() / "out.wav";
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--play"}, {"--info"}, {"--render", "-o", out.string()}}) {
    // Built by hand because Play would put --play in front of every mode.
    std::vector<std::string> args{binary_.string()};
    args.insert(args.end(), mode.begin(), mode.end());
    args.push_back(fifo.string());
    // The time limit turns a blocked open or read into a failed check.
    EXPECT_EQ(RunChild(args, options_, seconds(20)), 1) << mode[0] << ": " << Stderr();
    EXPECT_NE(Stderr().find("pipe.spc: not a regular file"), std::string::npos) << mode[0] << ": " << Stderr();
  }
  EXPECT_FALSE(fs::exists(out));
}

// What the player takes as it is, the command line names: a file without the
// signature, one shorter than a song image, a song without a length.
TEST_F(PlayCliTest, PlaySaysWhatItFoundInTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> notes;
  };
  std::string image = ReadWholeFile(Song("whole.spc", "", ""));
  std::string unsigned_ = image;
  // Five bytes replace five, so the size stays that of a whole image and the signature is the one
  // thing changed.
  unsigned_.replace(0, 5, "XXXXX");
  // The first 1000 bytes keep the signature, so "short" expects one note, while "hello" lacks both
  // signature and size and expects two.
  const std::vector<Case> cases = {
      {"untagged", image, {"no length in the tag: plays until stopped"}},
      {"no signature", unsigned_, {"no SPC signature"}},
      {"short", image.substr(0, 1000), {"1000 bytes, shorter than a song image: the rest is zero"}},
      {"text", "hello", {"no SPC signature", "5 bytes, shorter than a song image: the rest is zero"}},
  };
  for (const Case& c : cases) {
    // The extension matters: plain text named notes.txt is expected to be refused, while "hello"
    // under an .spc name is expected to play with notes.
    const fs::path path = home_.Root() / (std::string(c.name) + ".spc");
    { std::ofstream(path, std::ios::binary) << c.bytes; }
    // The conversion makes this compare text; two const char pointers would compare addresses.
    if (std::string(c.name) == "untagged") {
      // It would play on: stopped by Ctrl+C once it has started.
      const pid_t child = StartChild({binary_.string(), "--play", path.string()}, options_);
      ASSERT_GT(child, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      kill(child, SIGINT);
      EXPECT_EQ(WaitChild(child, std::chrono::milliseconds(20000)), 0) << Stderr();
    } else {
      EXPECT_EQ(Play({path.string(), "--seconds", "1"}), 0) << c.name << ": " << Stderr();
    }
    for (const std::string& note : c.notes)
      EXPECT_NE(Stderr().find(path.string() + ": " + note), std::string::npos) << c.name << ": " << Stderr();
  }
}

// Tag text reaches the terminal through the same filter as --info's: a title
// cannot drive the terminal.
TEST_F(PlayCliTest, TagTextIsFilteredOnTheWayToTheTerminal) {
  const fs::path path = home_.Root() / "title.spc";
  // ESC ]2; up to BEL is the terminal sequence that sets the window title. The letter after \x07
  // must not be a hex digit, or the compiler would take it into the escape.
  ASSERT_TRUE(SpcImageBuilder().SongTitle("a\x1b]2;pwned\x07z").LengthText("1").WriteTo(path));
  options_.stdout_file = home_.Root() / "stdout.txt";
  EXPECT_EQ(Play({path.string()}), 0) << Stderr();
  // Both streams are searched, so the test holds whichever one shows the title.
  const std::string shown = ReadWholeFile(options_.stdout_file) + Stderr();
  EXPECT_EQ(shown.find("\x1b]2;"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
}

TEST_F(PlayCliTest, UnusableDeviceFailsWithAHint) {
  // This changes the environment of every later child in the test, until it is set back below.
  options_.set_env["SORVEL_AUDIO"] = "no-such-device";
  for (const char* core : {"1", "2"}) {
    if (std::string(core) == "2" && !fs::exists(binary_.parent_path() / "plugins" / SORVEL_SPCTOOL_FILE)) continue;
    EXPECT_EQ(Play({Song("song.spc", "5", ""), "--core", core}), 1) << Stderr();
    const std::string message = Stderr();
    // The message has to name the failure and offer two ways on: rendering to a file, or the null
    // device.
    EXPECT_NE(message.find("cannot open the audio device"), std::string::npos) << message;
    EXPECT_NE(message.find("--render"), std::string::npos) << message;
    EXPECT_NE(message.find("SORVEL_AUDIO=null"), std::string::npos) << message;
    EXPECT_EQ(Setting("DeviceError"), "1");
  }
  // The error left in the profile belonged to that run: the next run with a
  // usable device plays instead of reporting it again.
  options_.set_env["SORVEL_AUDIO"] = "null";
  EXPECT_EQ(Play({Song("song.spc", "5", ""), "--seconds", "1"}), 0) << Stderr();
}

}  // namespace
}  // namespace sorvel::test
