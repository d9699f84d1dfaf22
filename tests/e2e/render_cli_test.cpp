// sorvel --render, run as the user runs it: exit codes, messages, the WAV it
// writes and what it leaves behind when it cannot.
#include <csignal>
#include <string>
#include <vector>

#include "render_test_support.h"
#include "tools/spc_image_builder.h"

namespace {

using namespace render_test;
using sorvel::test::SpcImageBuilder;
using sorvel::test::ZstImageBuilder;

// Starts the program as a child process on small song images built for each test, then checks its
// exit code, its messages and the bytes of the WAV. Inputs are written to folder_ and renders to
// out_, so OutEntries shows just what a render left behind, temporary files included. The tests
// expect code 2 for a command line that cannot be used and code 1 for a render that fails or is
// interrupted. The last tests compare whole files, first between two runs and then against stored
// MD5 sums.
class RenderCliTest : public SorvelRunTest {
 protected:
  std::string Song(const SpcImageBuilder& image, const std::string& name = "song.spc") {
    const fs::path path = folder_ / name;
    EXPECT_TRUE(image.WriteTo(path));
    return path.string();
  }
};

TEST_F(RenderCliTest, BadCommandLinesExitTwoWithOneLine) {
  // The song is a good one and the output folder is writable, so the arguments are the only reason
  // for a case to fail.
  const std::string song = Song(SpcImageBuilder());
  const std::string wav = (out_ / "x.wav").string();
  const std::vector<std::vector<std::string>> cases = {
      {"--render"},
      {"--render", song},
      {"--render", song, "-o"},
      {"--render", "-o", wav},
      {"--render", song, "-o", wav, "--rate", "22050"},
      {"--render", song, "-o", wav, "--rate", "fast"},
      {"--render", song, "-o", wav, "--bits", "24"},
      {"--render", song, "-o", wav, "--bits", "8x"},
      {"--render", song, "-o", wav, "--seconds", "0"},
      {"--render", song, "-o", wav, "--seconds", "-5"},
      {"--render", song, "-o", wav, "--seconds", "1.5"},
      {"--render", song, "-o", wav, "--seconds", "999999999"},
      {"--render", song, "-o", wav, "--speed", "0"},
      {"--render", song, "-o", wav, "--speed", "99999999"},
      {"--render", song, "-o", wav, "--loud"},
      {"--render", song, "-o", wav, "--mono=yes"},
      {"--render", song, song, "-o", wav},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    const RunResult r = Run(args);
    EXPECT_EQ(r.code, 2);
    // A result of 0 from rfind with start 0 means the message begins with the prefix; the newline
    // count then holds it to one line.
    EXPECT_EQ(r.err.rfind("sorvel: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(OutEntries().empty()) << "a bad command line writes nothing";
  }
}

TEST_F(RenderCliTest, UnreadableInputExitsOneNamingIt) {
  fs::create_directories(folder_ / "folder.spc");
  { std::ofstream(folder_ / "notes.txt") << "not a song"; }
  { std::ofstream(folder_ / "songs.rar") << "Rar!"; }
  // Four ways to be no song: a path that does not exist, a folder with a song's extension, plain
  // text, and a file that has only the first four characters of a RAR signature.
  const std::vector<std::string> inputs = {(folder_ / "missing.spc").string(), (folder_ / "folder.spc").string(),
                                           (folder_ / "notes.txt").string(), (folder_ / "songs.rar").string()};
  // An older file already stands at the output path. A failed render must neither truncate nor
  // replace it, so its text is compared after each input.
  const fs::path wav = out_ / "kept.wav";
  { std::ofstream(wav) << "an earlier render"; }
  for (const auto& input : inputs) {
    SCOPED_TRACE(input);
    const RunResult r = Run({"--render", input, "-o", wav.string(), "--seconds", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(input), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(wav), "an earlier render");
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"kept.wav"});
  }
}

TEST_F(RenderCliTest, UnwritableOutputExitsOneNamingIt) {
  const std::string song = Song(SpcImageBuilder());
  const std::string wav = (folder_ / "no-such-folder" / "out.wav").string();
  const RunResult r = Run({"--render", song, "-o", wav, "--seconds", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(wav), std::string::npos) << r.err;
  // This is the start of the system's text for ENOENT, so the message has to give the reason as
  // well as the path.
  EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
}

TEST_F(RenderCliTest, WavHeaderAndSizeMatchTheFormatAsked) {
  struct Case {
    std::vector<std::string> options;
    uint32_t rate;
    uint16_t bits;
    uint16_t channels;
  };
  // The cases mix "--rate 8000" with "--rate=48000" to cover both ways of giving a value. The
  // first has no options and so pins the defaults: 32000 Hz, 16 bits, stereo.
  const std::vector<Case> cases = {
      {{}, 32000, 16, 2},
      {{"--rate", "8000", "--bits", "8", "--mono"}, 8000, 8, 1},
      {{"--rate", "23900", "--bits", "8"}, 23900, 8, 2},
      {{"--rate", "44100", "--mono"}, 44100, 16, 1},
      {{"--rate=48000", "--bits=16"}, 48000, 16, 2},
      {{"--rate", "16000", "--speed", "1280"}, 16000, 16, 2},
  };
  const std::string song = Song(SpcImageBuilder());
  for (const Case& c : cases) {
    // Rate, bits and channels together differ in every case, so each render gets a file of its own
    // and the count after the loop can equal the number of cases. A new case needs a new
    // combination.
    const fs::path wav = out_ / ("r" + std::to_string(c.rate) + "-" + std::to_string(c.bits) + "-" +
                                 std::to_string(c.channels) + ".wav");
    SCOPED_TRACE(wav.filename().string());
    std::vector<std::string> args = {"--render", song, "-o", wav.string(), "--seconds", "2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto b = FileBytes(wav);
    const uint32_t blockAlign = c.channels * c.bits / 8;
    // Two seconds of sound: 16-bit stereo has 2 * 16 / 8 = 4 bytes a frame, so 32000 Hz gives 2 *
    // 32000 * 4 = 256000 bytes. The case with --speed expects the same formula, as --seconds sets
    // the length of the output whatever the speed.
    const uint32_t dataBytes = 2 * c.rate * blockAlign;
    ASSERT_EQ(b.size(), 44 + dataBytes);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own eight-byte chunk header, hence 36 and not 44 on top of the
    // data.
    EXPECT_EQ(U32At(b, 4), 36 + dataBytes);
    // Format code 1 is uncompressed PCM.
    EXPECT_EQ(U16At(b, 20), 1);
    EXPECT_EQ(U16At(b, 22), c.channels);
    EXPECT_EQ(U32At(b, 24), c.rate);
    EXPECT_EQ(U32At(b, 28), c.rate * blockAlign);
    EXPECT_EQ(U16At(b, 32), blockAlign);
    EXPECT_EQ(U16At(b, 34), c.bits);
    EXPECT_EQ(U32At(b, 40), dataBytes);
  }
  EXPECT_EQ(OutEntries().size(), cases.size()) << "no temporary file is left beside the output";
}

TEST_F(RenderCliTest, TagLengthAndFadeSetTheDefaultLength) {
  struct Case {
    const char* length;
    const char* fade;
    uint32_t centiseconds;
  };
  // The length is in seconds and the fade in milliseconds: "3" and "500" make 3.5 s, or 350
  // centiseconds. An empty fade adds nothing. A length of "0" gives 180 s, with the fade of 1000
  // not added to it.
  const std::vector<Case> cases = {{"3", "500", 350}, {"2", "", 200}, {"0", "1000", 18000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("length '") + c.length + "' fade '" + c.fade + "'");
    SpcImageBuilder image;
    image.LengthText(c.length).FadeText(c.fade);
    const fs::path wav = out_ / "tag.wav";
    const RunResult r = Run({"--render", Song(image), "-o", wav.string(), "--rate", "8000", "--bits", "8", "--mono"});
    ASSERT_EQ(r.code, 0) << r.err;
    // At 8000 Hz, 8 bits and mono a centisecond is 80 bytes, so the first case expects 44 + 350 *
    // 80 = 28044 bytes.
    EXPECT_EQ(fs::file_size(wav), 44u + c.centiseconds * 80);
  }
}

TEST_F(RenderCliTest, SaveStatesRenderThroughTheirLoader) {
  ZstImageBuilder state;
  const fs::path path = folder_ / "game.zst";
  ASSERT_TRUE(state.WriteTo(path));
  const fs::path wav = out_ / "state.wav";
  const RunResult r = Run({"--render", path.string(), "-o", wav.string(), "--seconds", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  // One second in the default format: 32000 frames of 4 bytes, after the 44-byte header.
  EXPECT_EQ(fs::file_size(wav), 44u + 128000);
}

// Ctrl+C in the middle: the render stops, says so, and leaves no file behind.
TEST_F(RenderCliTest, InterruptLeavesNothingBehind) {
  const std::string song = Song(SpcImageBuilder());
  const fs::path wav = out_ / "long.wav";
  // The length asked for is far more than the test needs, so that the render is still running when
  // the signal comes.
  const pid_t pid = Start({"--render", song, "-o", wav.string(), "--seconds", "20000"});
  // Wait for the temporary file to appear, so the signal lands mid-render.
  for (int i = 0; i < 500 && OutEntries().empty(); ++i) usleep(10000);
  // The wait above gives up after about five seconds (500 tries of 10 ms); without this check the
  // signal could arrive before any file exists and the cleanup would go untested.
  ASSERT_FALSE(OutEntries().empty()) << "the render never started writing";
  kill(pid, SIGINT);
  const RunResult r = Wait(pid);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(OutEntries().empty()) << OutEntries().front();
}

// The demo song (its whole tagged length, fade included) and a real file,
// rendered twice: the same bytes every run.
TEST_F(RenderCliTest, RenderIsByteForByteRepeatable) {
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  // Each entry is a song path followed by the options for it; the demo song has none and so plays
  // its tagged length.
  std::vector<std::vector<std::string>> renders = {
      {(fs::path(build) / "resources" / "demo" / "sorvel-demo.spc").string()}};
  const char* fixtures = std::getenv("SORVEL_FIXTURES_DIR");
  const fs::path twinkle = fixtures ? fs::path(fixtures) / "spc" / "Twinkle.spc" : fs::path();
  // The second song is optional: without the fixtures folder or the file, the demo song alone is
  // tested.
  if (!twinkle.empty() && fs::exists(twinkle)) renders.push_back({twinkle.string(), "--seconds", "5"});
  ASSERT_TRUE(fs::exists(renders[0][0])) << "the demo song is built with the project";
  for (const auto& render : renders) {
    SCOPED_TRACE(render[0]);
    const fs::path first = out_ / "first.wav";
    const fs::path second = out_ / "second.wav";
    std::vector<std::string> args = {"--render", render[0], "-o", first.string()};
    args.insert(args.end(), render.begin() + 1, render.end());
    ASSERT_EQ(Run(args).code, 0);
    // Index 3 is the path after "-o", so the second run differs from the first in its output name
    // alone.
    args[3] = second.string();
    ASSERT_EQ(Run(args).code, 0);
    const auto bytes = FileBytes(first);
    // Two files with a header and no sound would also be equal, so there must be data after the 44
    // bytes.
    EXPECT_GT(bytes.size(), 44u);
    EXPECT_TRUE(bytes == FileBytes(second));
  }
}

}  // namespace

namespace {

using namespace render_test;

// The WAV renders of the demo song, byte for byte, as their MD5 sums: the encoded formats were
// added beside the WAV path, which must not change by a byte. A deliberate change of the
// emulation or of the demo song changes these sums; update them then, and only then.
class WavGoldenTest : public SorvelRunTest {};

TEST_F(WavGoldenTest, WavRendersKeepTheirBytes) {
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  const fs::path demo = fs::path(build) / "resources" / "demo" / "sorvel-demo.spc";
  ASSERT_TRUE(fs::exists(demo));
  struct Case {
    std::vector<std::string> options;
    const char* md5;
  };
  // An entry holds the options and the MD5 of the whole file, header included, so a change in the
  // header alone also fails.
  const std::vector<Case> cases = {
      {{"--seconds", "3"}, "70f9920c878cbbc36b9bbc6fec2c0779"},
      {{"--seconds", "3", "--rate", "8000", "--bits", "8", "--mono"}, "fa0b094941a8f59372513977a5eae5a7"},
      {{}, "6af1d48a2b411795301aac4638da209e"},  // the tag's length and fade
  };
  for (const Case& c : cases) {
    const fs::path wav = out_ / "golden.wav";
    std::vector<std::string> args = {"--render", demo.string(), "-o", wav.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.md5);
    ASSERT_EQ(Run(args).code, 0);
    sorvel::test::ChildOptions options;
    options.stdout_file = folder_ / "md5.txt";
    ASSERT_EQ(sorvel::test::RunChild({"md5sum", wav.string()}, options, std::chrono::seconds(30)), 0);
    // md5sum prints 32 hex digits and then the file name; the cut keeps the digits only.
    EXPECT_EQ(ReadWholeFile(folder_ / "md5.txt").substr(0, 32), c.md5);
  }
}

}  // namespace
