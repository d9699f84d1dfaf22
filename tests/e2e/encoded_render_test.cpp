// sorvel --render to FLAC, Ogg Vorbis, Opus and MP3: the sound against the WAV render of the same
// song (FLAC exactly, the lossy ones by length and loudness), the tags a music player lists, the
// names of a set's files, and what a bad request or a failing disk leaves behind.
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/encoded_file.h"
#include "cli/song_names.h"
#include "songfiles/song_file.h"
#include "render_test_support.h"
#include "support/rar_writer.h"
#include "support/test_files.h"
#include "tools/spc_image_builder.h"

namespace {

using namespace render_test;
using sorvel::cli::EncodedFileWriter;
using sorvel::cli::EncodedTags;
using sorvel::cli::OutputFormat;
using sorvel::test::SpcImageBuilder;

// A sound file read back in full. The samples are interleaved, so one frame takes `channels`
// entries, and tags holds only the kinds the file has, keyed by libsndfile's SF_STR_ numbers.
struct Decoded {
  int rate = 0;
  int channels = 0;
  std::vector<short> samples;
  std::map<int, std::string> tags;
};

// Reads through libsndfile, which turns whatever the file stores into 16-bit samples, so files of
// different formats and bit depths can be compared directly. Gives nullopt when the file cannot be
// opened as sound.
std::optional<Decoded> Decode(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return std::nullopt;
  Decoded decoded;
  decoded.rate = info.samplerate;
  decoded.channels = info.channels;
  std::vector<short> block(4096 * info.channels);
  // The count is in frames, not samples: a full stereo block of 4096 frames adds 8192 shorts, and
  // a short last block adds only what was read.
  for (sf_count_t got; (got = sf_readf_short(file, block.data(), 4096)) > 0;)
    decoded.samples.insert(decoded.samples.end(), block.begin(), block.begin() + got * info.channels);
  for (int kind : {SF_STR_TITLE, SF_STR_ALBUM, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE, SF_STR_TRACKNUMBER}) {
    if (const char* text = sf_get_string(file, kind)) decoded.tags[kind] = text;
  }
  sf_close(file);
  return decoded;
}

// How closely channel `channel` of `coded` follows `reference` over a stretch from `start` (in
// frames), at the best alignment within the codec's delay: the signal-to-difference ratio in dB.
// A lossy codec that keeps the sound gives tens of dB; a wrong stream (noise, swapped or mixed
// channels) gives about 0.
double SnrAtBestLag(const Decoded& reference, const Decoded& coded, int channel, size_t start) {
  // At 32000 Hz the window is 125 ms long and the search reaches 62.5 ms either way.
  constexpr size_t kWindow = 4000;
  constexpr long kMaxLag = 2000;
  const size_t frames = std::min(reference.samples.size(), coded.samples.size()) / reference.channels;
  double best = -100;
  for (long lag = -kMaxLag; lag <= kMaxLag; ++lag) {
    double signal = 0, difference = 0;
    // A start below kMaxLag would make f + lag wrap to a huge value at the lowest lags, which ends
    // their loop at once. The caller starts two seconds in, frame 64000 at 32000 Hz, so the whole
    // search range is used.
    for (size_t f = start; f < start + kWindow && f + lag < frames; ++f) {
      const double x = reference.samples[f * reference.channels + channel];
      const double y = coded.samples[(f + lag) * coded.channels + channel];
      signal += x * x;
      difference += (x - y) * (x - y);
    }
    // The added 1 keeps an exact match from dividing by zero. A difference with a hundredth of the
    // signal's power gives about 20 dB. A silent stretch gives minus infinity, which max passes
    // over, leaving best at -100.
    best = std::max(best, 10 * std::log10(signal / (difference + 1)));
  }
  return best;
}

// Sums in double because a full-scale square is about 1.07e9 and an int would overflow within
// three samples. An empty vector gives 0 instead of a division by zero.
double Rms(const std::vector<short>& samples) {
  double sum = 0;
  for (short s : samples) sum += double(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// A song that sounds the whole time: the demo song, built with the project.
fs::path DemoSong() {
  // Without the variable the path is empty, which the fixture's existence check then reports as a
  // failure.
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  return build ? fs::path(build) / "resources" / "demo" / "sorvel-demo.spc" : fs::path();
}

class EncodedRenderTest : public SorvelRunTest {
 protected:
  void SetUp() override {
    SorvelRunTest::SetUp();
    // A skip in the base's SetUp only returns from that function, so without this check a skipped
    // test would go on and could fail over the demo song.
    if (IsSkipped()) return;
    demo_ = DemoSong();
    ASSERT_TRUE(fs::exists(demo_)) << "the demo song is built with the project";
  }
  fs::path demo_;
};

TEST_F(EncodedRenderTest, FlacDecodesToExactlyTheWavSamples) {
  struct Case {
    std::vector<std::string> options;
  };
  // The default format, then one that changes rate, depth and channel count together, then an
  // uncommon rate that the MP3 writer refuses in BadRequestsExitTwoAndWriteNothing.
  const std::vector<Case> cases = {{{}}, {{"--rate", "44100", "--bits", "8", "--mono"}}, {{"--rate", "23900"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "default format" : c.options[1]);
    // Both renders get the same options, so the container is the only difference between the two
    // files.
    std::vector<std::string> common = {"--seconds", "4"};
    common.insert(common.end(), c.options.begin(), c.options.end());
    std::vector<std::string> wavArgs = {"--render", demo_.string(), "-o", (out_ / "song.wav").string()};
    std::vector<std::string> flacArgs = {"--render", demo_.string(), "-o", (out_ / "song.flac").string()};
    wavArgs.insert(wavArgs.end(), common.begin(), common.end());
    flacArgs.insert(flacArgs.end(), common.begin(), common.end());
    ASSERT_EQ(Run(wavArgs).code, 0);
    const RunResult flac = Run(flacArgs);
    ASSERT_EQ(flac.code, 0) << flac.err;
    const auto wav = Decode(out_ / "song.wav");
    const auto decoded = Decode(out_ / "song.flac");
    ASSERT_TRUE(wav && decoded);
    EXPECT_EQ(decoded->rate, wav->rate);
    EXPECT_EQ(decoded->channels, wav->channels);
    ASSERT_EQ(decoded->samples.size(), wav->samples.size());
    // Compared as one bool, so that a mismatch does not list elements of both vectors.
    EXPECT_TRUE(decoded->samples == wav->samples) << "FLAC is lossless";
    // Two silent renders would also be equal, so the match counts only if there is sound.
    EXPECT_GT(Rms(wav->samples), 100) << "the song is not silent";
    EXPECT_LT(fs::file_size(out_ / "song.flac"), fs::file_size(out_ / "song.wav"));
  }
}

TEST_F(EncodedRenderTest, LossyRendersKeepTheLengthAndLoudness) {
  struct Case {
    const char* name;
    const char* rate;  // the WAV to compare with is rendered at the same rate
    // MP3 gets ten times the room because it stores whole frames of 1152 samples and adds codec
    // delay: 0.1 s at 32000 Hz is 3200 samples, a little under three frames.
    double seconds_slack;
  };
  for (const Case& c :
       {Case{"song.ogg", "32000", 0.01}, Case{"song.opus", "48000", 0.01}, Case{"song.mp3", "32000", 0.1}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(
        Run({"--render", demo_.string(), "-o", (out_ / "ref.wav").string(), "--seconds", "5", "--rate", c.rate}).code,
        0);
    // No --rate is given here, so the rate check below also pins each format's default: 48000 for
    // Opus and 32000 for the other two.
    const RunResult r = Run({"--render", demo_.string(), "-o", (out_ / c.name).string(), "--seconds", "5"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto wav = Decode(out_ / "ref.wav");
    const auto decoded = Decode(out_ / c.name);
    ASSERT_TRUE(wav && decoded) << "libsndfile reads the file back";
    EXPECT_EQ(decoded->rate, wav->rate);
    EXPECT_EQ(decoded->channels, 2);
    // The sample count covers both channels: 320000 shorts / 2 / 32000 Hz is 5 seconds.
    const double seconds = double(decoded->samples.size()) / decoded->channels / decoded->rate;
    EXPECT_NEAR(seconds, 5.0, c.seconds_slack);
    // An amplitude ratio, hence 20 and not 10. One dB allows the level to be about 12% higher or
    // 11% lower.
    const double db = 20 * std::log10(Rms(decoded->samples) / Rms(wav->samples));
    EXPECT_NEAR(db, 0.0, 1.0) << "loudness within 1 dB of the WAV render";
    for (int channel : {0, 1}) {
      const double snr = SnrAtBestLag(*wav, *decoded, channel, decoded->rate * 2);
      // 12 dB means the difference holds about a sixteenth of the signal's power. Each channel is
      // measured alone, so swapped channels do not pass on loudness only.
      EXPECT_GT(snr, 12.0) << "channel " << channel << " follows the song (" << snr << " dB)";
    }
    EXPECT_LT(fs::file_size(out_ / c.name), fs::file_size(out_ / "ref.wav") / 3);
  }
}

TEST_F(EncodedRenderTest, TagsComeFromTheSongsTag) {
  SpcImageBuilder image;
  image.SongTitle("Lava Caves")
      .GameTitle("Quest IV")
      .Artist("A. Composer")
      .Comments("boss theme")
      .DumpDate("07/21/1996");
  const fs::path song = folder_ / "lava.spc";
  ASSERT_TRUE(image.WriteTo(song));
  for (const char* name : {"tags.flac", "tags.ogg", "tags.opus"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Run({"--render", song.string(), "-o", (out_ / name).string(), "--seconds", "1"}).code, 0);
    // Not const, because operator[] adds an empty text for a tag that is absent, which then shows
    // up as a plain mismatch.
    auto decoded = Decode(out_ / name);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->tags[SF_STR_TITLE], "Lava Caves");
    EXPECT_EQ(decoded->tags[SF_STR_ALBUM], "Quest IV");
    EXPECT_EQ(decoded->tags[SF_STR_ARTIST], "A. Composer");
    EXPECT_EQ(decoded->tags[SF_STR_COMMENT], "boss theme");
    // The song's month/day/year date comes out in year-month-day order.
    EXPECT_EQ(decoded->tags[SF_STR_DATE], "1996-07-21");
    // Asked with count, since operator[] would create the very entry that must be absent.
    EXPECT_EQ(decoded->tags.count(SF_STR_TRACKNUMBER), 0u) << "a song on its own has no track number";
  }
  // MP3 carries them in ID3 tags; the ID3v1 one at the end is there whatever the sound.
  ASSERT_EQ(Run({"--render", song.string(), "-o", (out_ / "tags.mp3").string(), "--seconds", "1"}).code, 0);
  const std::string mp3 = ReadWholeFile(out_ / "tags.mp3");
  ASSERT_GT(mp3.size(), 128u);
  const std::string id3v1 = mp3.substr(mp3.size() - 128);
  EXPECT_EQ(id3v1.substr(0, 3), "TAG");
  EXPECT_EQ(id3v1.substr(3, 10), "Lava Caves");
  // In ID3v1 the album follows 3 bytes of marker and 30 each for title and artist, so it starts at
  // 63. Only the text's own length is compared, which leaves the padding out.
  EXPECT_EQ(id3v1.substr(63, 8), "Quest IV");
}

// The extended tag, where a song has one: its full texts, the soundtrack's track number and the
// copyright year; in a set, the track number names the file too.
TEST_F(EncodedRenderTest, TheExtendedTagGivesTrackYearAndFullTexts) {
  // 49 bytes long. The basic tag below gets the first 32, "A Title Longer Than The Thirty-T", so
  // finding the full title in the output proves that it came from the extended tag.
  const std::string longTitle = "A Title Longer Than The Thirty-Two Bytes Of ID666";
  sorvel::Xid6Tag extended;
  extended.song = longTitle;
  // The track number sits in the high byte and a suffix letter in the low one, 0x0762 here. The
  // tag and the file name are expected to carry the 7 without the letter.
  extended.ostTrack = 7 << 8 | 'b';
  extended.copyrightYear = 1994;
  std::vector<uint8_t> bytes =
      SpcImageBuilder().SongTitle(longTitle.substr(0, 32)).GameTitle("Quest IV").LengthText("1").FadeText("0").Bytes();
  // Brings the image to exactly the offset where the extended tag begins, so the chunk appended
  // next lands in its place.
  bytes.resize(sorvel::kXid6Offset, 0);
  const std::vector<uint8_t> chunk = sorvel::Xid6ChunkBytes(extended);
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  const std::string song(bytes.begin(), bytes.end());
  ASSERT_TRUE(sorvel::test::WriteText(folder_ / "long.spc", song));
  ASSERT_EQ(Run({"--render", (folder_ / "long.spc").string(), "-o", (out_ / "long.flac").string()}).code, 0);
  auto decoded = Decode(out_ / "long.flac");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->tags[SF_STR_TITLE], longTitle);
  EXPECT_EQ(decoded->tags[SF_STR_ALBUM], "Quest IV") << "the ID666 field where the extended tag has none";
  EXPECT_EQ(decoded->tags[SF_STR_TRACKNUMBER], "7");
  EXPECT_EQ(decoded->tags[SF_STR_DATE], "1994");

  const fs::path set = folder_ / "ost.rsn";
  ASSERT_TRUE(sorvel::test::WriteText(set, sorvel::test::BuildStoredRar4({{"a.spc", song}})));
  // The trailing slash makes the output a folder, which the render creates itself.
  const RunResult r = Run({"--render", set.string(), "-o", (out_ / "ost").string() + "/", "--format", "ogg"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(out_ / "ost" / ("07 - " + longTitle + ".ogg"))) << "the set's own order (1) gives way";
}

TEST_F(EncodedRenderTest, FormatFollowsTheExtensionOrTheFlag) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int major;
  };
  // The cases show that extension and flag ignore letter case, that the flag wins over the
  // extension, and that an unknown extension falls back to WAV. Opus is listed as OGG because its
  // stream is stored in an Ogg container.
  const std::vector<Case> cases = {
      {"a.FLAC", {}, SF_FORMAT_FLAC},
      {"b.oga", {}, SF_FORMAT_OGG},
      {"c.audio", {"--format", "flac"}, SF_FORMAT_FLAC},
      {"d.mp3", {"--format", "WAV"}, SF_FORMAT_WAV},
      {"e.raw", {}, SF_FORMAT_WAV},
      {"f.opus", {"--quality", "2"}, SF_FORMAT_OGG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--render", demo_.string(), "-o", (out_ / c.name).string(), "--seconds", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    SF_INFO info{};
    SNDFILE* file = sf_open((out_ / c.name).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // The mask drops the sample encoding and byte order bits, leaving the container type alone.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major);
    sf_close(file);
  }
}

TEST_F(EncodedRenderTest, BadRequestsExitTwoAndWriteNothing) {
  const std::string song = demo_.string();
  // In order: an unknown and an empty format, a quality for the two lossless formats, a quality
  // out of range and one that is no number, rates that Opus and MP3 do not take, and FLAC to
  // standard output.
  const std::vector<std::vector<std::string>> cases = {
      {"-o", (out_ / "x.flac").string(), "--format", "aac"},
      {"-o", (out_ / "x.flac").string(), "--format", ""},
      {"-o", (out_ / "x.flac").string(), "--quality", "5"},
      {"-o", (out_ / "x.wav").string(), "--quality", "5"},
      {"-o", (out_ / "x.ogg").string(), "--quality", "11"},
      {"-o", (out_ / "x.ogg").string(), "--quality", "high"},
      {"-o", (out_ / "x.opus").string(), "--rate", "32000"},
      {"-o", (out_ / "x.mp3").string(), "--rate", "23900"},
      {"-o", "-", "--format", "flac"},
  };
  for (const auto& options : cases) {
    std::vector<std::string> args = {"--render", song, "--seconds", "1"};
    args.insert(args.end(), options.begin(), options.end());
    std::string line;
    for (const auto& a : options) line += a + " ";
    SCOPED_TRACE(line);
    const RunResult r = Run(args);
    EXPECT_EQ(r.code, 2);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("sorvel: ", 0), 0u) << r.err;
    // Exactly one newline means that the whole complaint is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(OutEntries().empty());
  }
}

TEST_F(EncodedRenderTest, AnUnwritableFolderExitsOneNamingIt) {
  const fs::path target = folder_ / "no-such-folder" / "x.flac";
  const RunResult r = Run({"--render", demo_.string(), "-o", target.string(), "--seconds", "1"});
  // The request itself is well formed, so the exit code is 1 for a failed run and not the 2 of a
  // bad request.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(target.string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
}

TEST_F(EncodedRenderTest, InterruptLeavesTheOldFileAndNothingElse) {
  const fs::path target = out_ / "long.flac";
  { std::ofstream(target) << "an earlier render"; }
  // Far more sound than can be rendered before the signal arrives, so the interrupt hits a file in
  // the making.
  const pid_t pid = Start({"--render", demo_.string(), "-o", target.string(), "--seconds", "20000"});
  // The new sound goes to a second file beside the target, so two entries mean that writing has
  // begun. The wait gives up after 500 steps of 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && OutEntries().size() < 2; ++i) usleep(10000);
  ASSERT_EQ(OutEntries().size(), 2u) << "the render never started writing";
  kill(pid, SIGINT);
  const RunResult r = Wait(pid);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
  EXPECT_EQ(OutEntries(), std::vector<std::string>{"long.flac"});
  EXPECT_EQ(ReadWholeFile(target), "an earlier render");
}

// A disk that fills in the middle of a file: the write fails with the reason, the partial file
// goes and the old one stays.
TEST_F(EncodedRenderTest, AFullDiskLeavesNoHalfFile) {
  for (OutputFormat format : {OutputFormat::kFlac, OutputFormat::kOgg, OutputFormat::kMp3}) {
    SCOPED_TRACE(sorvel::cli::OutputFormatName(format));
    const fs::path target = out_ / (std::string("full") + sorvel::cli::OutputFormatExtension(format));
    { std::ofstream(target) << "previous render"; }
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write then fails with EFBIG
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards. The writer runs inside the test process because the limit is set
    // there.
    small.rlim_cur = 16384;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EncodedFileWriter writer;
    const bool opened = writer.Open(target, format, sorvel::MakeSoundFormat(32000, 16, 2), std::nullopt, EncodedTags{});
    std::vector<uint8_t> noise(128000);
    uint32_t seed = 1;
    // A linear congruential generator with a fixed seed, so each run makes the same bytes. The top
    // byte is taken because the low bits repeat after short periods: the first seed, 0x41C67EA6,
    // gives 0x41. Noise hardly compresses, so even FLAC soon passes the limit.
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    bool wrote = opened;
    // Each write is one second of sound (32000 frames of 4 bytes). An encoder would have to stay
    // below about 6.5 kbit/s to fit 20 seconds into 16384 bytes.
    for (int i = 0; i < 20 && wrote; ++i) wrote = writer.Write(noise.data(), noise.size());
    // An encoder may hold data back, so the failure can surface in Write or as late as Finish, and
    // either counts.
    const bool finished = wrote && writer.Finish();
    // Limit and handler are restored before the outcome is checked, because a failed ASSERT
    // returns at once and would leave both in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(opened) << writer.LastError();
    EXPECT_FALSE(finished);
    EXPECT_NE(writer.LastError().find("too large"), std::string::npos) << writer.LastError();
    EXPECT_EQ(ReadWholeFile(target), "previous render");
    // The writer still exists here, so the partial file must already be gone after the failed
    // call, without help from the destructor.
    EXPECT_EQ(OutEntries(), std::vector<std::string>{target.filename().string()});
    // Leaves the folder empty, so the next format's listing holds its own file only.
    fs::remove(target);
  }
}

TEST(SetSongNames, SafeNumberedAndNeverTheSame) {
  // Shared by all the cases, so their order matters: the second and third "Title Theme" get (2)
  // and (3) because the first is already in the set, with letter case ignored.
  std::set<std::string> taken;
  struct Case {
    int track;
    const char* title;
    const char* name;
  };
  // Characters unfit for a file name and bytes that are not UTF-8 become one underscore each,
  // while the valid two-byte letter stays. Spaces and dots at the ends are dropped, and a title
  // with nothing left becomes "Track" and its number. Numbers have at least two digits, and 123
  // keeps all three.
  const std::vector<Case> cases = {
      {1, "Title Theme", "01 - Title Theme.flac"},
      {2, "AC/DC: \"Live\"?", "02 - AC_DC_ _Live__.flac"},
      {3, "  ...  ", "03 - Track 03.flac"},
      {4, "Ending.", "04 - Ending.flac"},
      {1, "title theme", "01 - title theme (2).flac"},
      {1, "TITLE THEME", "01 - TITLE THEME (3).flac"},
      {5, "tab\there\x7f", "05 - tab_here_.flac"},
      {6, "caf\xc3\xa9 \xff\xfe", "06 - caf\xc3\xa9 __.flac"},
      {123, "Long", "123 - Long.flac"},
  };
  for (const Case& c : cases) EXPECT_EQ(sorvel::cli::SetSongFileName(c.track, c.title, ".flac", taken), c.name);
  const std::string longTitle(300, 'x');
  EXPECT_EQ(sorvel::cli::SafeFileName(longTitle, "").size(), sorvel::cli::kMaxNameBytes);
  // Cut at a character boundary: 199 'x' and then a two-byte character does not fit.
  EXPECT_EQ(sorvel::cli::SafeFileName(std::string(199, 'x') + "\xc3\xa9", ""), std::string(199, 'x'));
}

TEST_F(EncodedRenderTest, ASetRendersOneTaggedFilePerSongByTrackAndTitle) {
  // Builds the bytes of a song with a length of one second and no fade, which fixes the sample
  // count checked at the end.
  auto song = [](const char* title) {
    const std::vector<uint8_t> bytes =
        SpcImageBuilder().SongTitle(title).GameTitle("Quest IV").LengthText("1").FadeText("0").Bytes();
    return std::string(bytes.begin(), bytes.end());
  };
  const fs::path set = folder_ / "quest.rsn";
  // The entries are stored out of order, yet the expected numbers agree with the entry names. The
  // text file must neither become a song nor take up a number.
  ASSERT_TRUE(sorvel::test::WriteText(set, sorvel::test::BuildStoredRar4({
                                               {"02.spc", song("Overworld")},
                                               {"01.spc", song("Title: Theme")},
                                               {"03.spc", song("")},
                                               {"info.txt", "not a song"},
                                           })));
  const fs::path album = out_ / "album";
  const RunResult r = Run({"--render", set.string(), "-o", album.string() + "/", "--format", "flac"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(album)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"01 - Title_ Theme.flac", "02 - Overworld.flac", "03 - 03.flac"}));
  auto first = Decode(album / "01 - Title_ Theme.flac");
  auto third = Decode(album / "03 - 03.flac");
  ASSERT_TRUE(first && third);
  EXPECT_EQ(first->tags[SF_STR_TITLE], "Title: Theme") << "the tag keeps the title as it is";
  EXPECT_EQ(first->tags[SF_STR_ALBUM], "Quest IV");
  EXPECT_EQ(first->tags[SF_STR_TRACKNUMBER], "1");
  EXPECT_EQ(third->tags[SF_STR_TRACKNUMBER], "3");
  EXPECT_EQ(third->tags[SF_STR_TITLE], "03") << "a song without a title is named after its entry";
  // One second at 32000 Hz in two channels is 64000 shorts. No --seconds was passed, so the length
  // can only come from the song's tag.
  EXPECT_EQ(first->samples.size(), 2u * 32000) << "each song its own tagged length";
}

}  // namespace
