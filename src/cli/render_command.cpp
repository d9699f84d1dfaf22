// sorvel --render FILE -o OUT: the built-in core writes a song to a WAV file, or through
// libsndfile to a tagged FLAC, Ogg Vorbis, Opus or MP3 file.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "encoded_file.h"
#include "renderer.h"
#include "song_names.h"
#include "stop_signals.h"
#include "emulation/sound_unit.h"
#include "playback/playback_timing.h"
#include "playback/sound_format.h"
#include "playback/wav_file.h"
#include "settings/settings_store.h"
#include "songfiles/song_file.h"
#include "songfiles/spc_loader.h"

namespace sorvel::cli {

namespace {

constexpr long kMinSpeed = 1;
// The row of marks in ProgressBar::Show needs at least this many characters, because the format
// can print no more than the string holds.
constexpr int kProgressBarWidth = 40;
// "-o -" writes the WAV to standard output.
constexpr char kStandardOutputName[] = "-";

// Draws on stderr because stdout may be carrying the WAV itself. RenderInto calls Show as chunks
// are finished and End once after the render.
class ProgressBar {
 public:
  explicit ProgressBar(uint64_t totalChunks) : total_(totalChunks), shown_(isatty(STDERR_FILENO) == 1) {}

  void Show(uint64_t done) {
    if (!shown_ || total_ == 0) return;
    // Whole percents decide when to redraw, so a long render does not flood the terminal. With
    // 1,250 of 5,000 chunks done this gives 25, and 25 * 40 / 100 fills 10 of the 40 places. The
    // zero check above keeps the division valid.
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const int filled = percent * kProgressBarWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %.2f / %.2f s", filled, "########################################",
                 kProgressBarWidth - filled, "", percent, static_cast<double>(done) / kChunksPerSecond,
                 static_cast<double>(total_) / kChunksPerSecond);
    std::fflush(stderr);
  }

  // Moves past the bar so that a message after it starts on its own line. lastPercent_ is still -1
  // when nothing was drawn, and then no newline is written.
  void End() {
    if (shown_ && lastPercent_ >= 0) std::fputc('\n', stderr);
  }

 private:
  uint64_t total_;
  bool shown_;
  // Starts below any real percentage so that 0% is drawn too.
  int lastPercent_ = -1;
};

// Hands back the exit status so that a caller can report and leave in one return statement.
int Failed(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "sorvel: %s: %s\n", file.c_str(), reason.c_str());
  return kExitFailed;
}

// A bounded whole number for option name, or a usage message in error.
std::optional<long> NumberOption(const ParsedArgs& parsed, const std::string& name, long low, long high,
                                 std::string& error) {
  // An absent option and a bad value both give nothing; what tells them apart is `error`, which is
  // written for a bad value alone. Callers can therefore pass one string through several calls and
  // test it once, and if two options are bad the later message is the one shown.
  const auto text = parsed.Value(name);
  if (!text) return std::nullopt;
  const auto value = ParseWholeNumber(*text);
  if (!value || *value < low || *value > high) {
    error = "option '" + name + "' needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
            ", not '" + *text + "'";
    return std::nullopt;
  }
  return value;
}

// Gives nothing both for an absent option and for text that is no whole number, and sets no
// message. Callers ask parsed.Has to tell the two cases apart.
std::optional<long> WholeNumberOption(const ParsedArgs& parsed, const std::string& name) {
  const auto text = parsed.Value(name);
  return text ? ParseWholeNumber(*text) : std::nullopt;
}

// Runs the render into an open writer (the WAV one or the encoder, which take the same calls) and
// puts the file in place, or leaves nothing when the render fails or is interrupted.
template <class Writer>
int RenderInto(Writer& writer, SoundUnit& unit, const RenderPlan& plan, const std::string& output) {
  ProgressBar progress(plan.total_chunks);
  // The first callback passes the sound to the writer and returns whether the write worked. The
  // second is called with the chunks done so far; besides drawing the bar it returns false once a
  // stop was requested, which is how Ctrl+C ends a render.
  const RenderResult result = RenderSong(
      unit, plan, [&](std::span<const uint8_t> bytes) { return writer.Write(bytes.data(), bytes.size()); },
      [&](const SoundUnit&, uint64_t done) {
        progress.Show(done);
        return !StopSignals::Requested();
      });
  // Ends the bar's line before any of the messages below.
  progress.End();
  switch (result) {
    case RenderResult::kSinkFailed: return Failed(output, "cannot be written (" + writer.LastError() + ")");
    case RenderResult::kCancelled: {
      // Asked while the writer is still open, because the answer picks the message after Abandon.
      // A file that is replaced whole has not been touched yet, while a pipe or standard output
      // has already received part of the sound.
      const bool replaced = writer.Replaces();
      writer.Abandon();
      return Failed(output,
                    replaced ? "interrupted; nothing was written" : "interrupted; the sound written is incomplete");
    }
    case RenderResult::kDone: break;
  }
  // Writing every chunk is not yet success: Finish can still fail, and the command reports done
  // when it has returned true.
  if (!writer.Finish()) return Failed(output, "cannot be written (" + writer.LastError() + ")");
  return kExitDone;
}

}  // namespace

// clang-format off
const std::vector<OptionRule> kRenderOptions = {{"-o", true},      {"--seconds", true}, {"--rate", true},
                                                {"--bits", true},  {"--mono", false},   {"--speed", true},
                                                {"--format", true}, {"--quality", true}};
// clang-format on

int RunRenderCommand(const std::vector<std::string>& args, const RenderContext& context) {
  // Skips the mode word in args[0]; the test for an empty vector keeps the iterator from stepping
  // past the end.
  const ParsedArgs parsed =
      ParseArgs(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), kRenderOptions);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  if (parsed.positionals.empty()) return UsageError("--render needs a song FILE");
  if (parsed.positionals.size() > 1)
    return UsageError("--render takes one song FILE, not '" + parsed.positionals[1] + "' as well");
  const auto output = parsed.Value("-o");
  if (!output || output->empty()) return UsageError("--render needs -o OUT.wav");
  // The output name suggests the format and --format overrides it, so "-o song.flac --format wav"
  // writes a WAV under that name.
  std::optional<OutputFormat> chosen = OutputFormatOfPath(*output == kStandardOutputName ? "" : *output);
  if (const auto named = parsed.Value("--format")) {
    chosen = OutputFormatNamed(*named);
    if (!chosen) return UsageError("option '--format' must be flac, ogg, opus, mp3 or wav, not '" + *named + "'");
  }
  const OutputFormat outputFormat = *chosen;
  if (outputFormat != OutputFormat::kWav && *output == kStandardOutputName)
    return UsageError(std::string("a ") + OutputFormatName(outputFormat) +
                      " render goes to a file; only WAV goes to standard output");

  std::string error;
  // Both range checks share `error`, which is tested after the second. Past that test it is empty
  // again, so --quality can use it further down.
  const auto speed = NumberOption(parsed, "--speed", kMinSpeed, kMaxSpeed, error);
  // Long enough for any tag; the WAV size limit is checked against the format below.
  const auto seconds = NumberOption(parsed, "--seconds", 1, 999999999, error);
  if (!error.empty()) return UsageError(error);
  const auto rate = WholeNumberOption(parsed, "--rate");
  // "--rate abc" parses to nothing, just like a missing option, so Has is needed to refuse it
  // instead of falling back to the default. A number such as 22050 parses but is not in the
  // offered list.
  if (parsed.Has("--rate") && (!rate || std::find(std::begin(kOfferedSampleRates), std::end(kOfferedSampleRates),
                                                  *rate) == std::end(kOfferedSampleRates)))
    return UsageError("option '--rate' must be 8000, 16000, 23900, 32000, 44100 or 48000, not '" +
                      *parsed.Value("--rate") + "'");
  // An offered rate can still be wrong for the chosen format, so the format gets its own say here.
  if (rate) {
    if (const std::string problem = RateProblem(outputFormat, static_cast<uint32_t>(*rate)); !problem.empty())
      return UsageError("option '--rate': " + problem);
  }
  // Checked in two steps: first that the number is in range, then that the format has a quality
  // setting at all.
  const auto quality = NumberOption(parsed, "--quality", kMinQuality, kMaxQuality, error);
  if (!error.empty()) return UsageError(error);
  if (quality && !HasQuality(outputFormat))
    return UsageError(std::string("option '--quality' is for ogg, opus and mp3; ") + OutputFormatName(outputFormat) +
                      " has none");
  const auto bits = WholeNumberOption(parsed, "--bits");
  if (parsed.Has("--bits") && (!bits || (*bits != 8 && *bits != 16)))
    return UsageError("option '--bits' must be 8 or 16, not '" + *parsed.Value("--bits") + "'");

  // Without options the sound is 16-bit stereo at the default rate of the output format.
  const SoundFormat format = MakeSoundFormat(rate ? static_cast<uint32_t>(*rate) : DefaultRate(outputFormat),
                                             bits ? static_cast<uint16_t>(*bits) : 16, parsed.Has("--mono") ? 1 : 2);
  const std::string& input = parsed.positionals[0];
  // Checked before anything reads the file: a FIFO or device is refused, not read.
  const SongFileRead read = ReadSongFile(input);
  if (const std::string problem = SongInputProblem(read); !problem.empty()) return Failed(input, problem);
  std::vector<std::string> notes = SongImageNotes(*read.song);
  const SongTiming timing = ReadSongTiming(AppSettings(), *read.song);
  // Tag timing is handed to the plan along with --seconds, and a song with neither gets a note
  // about the default length.
  const std::optional<TagTiming> tagTiming = TagTimingOf(timing);
  if (!seconds && timing.length.kind == SongLengthKind::kNoLength)
    notes.push_back("no length in the tag: renders " + std::to_string(kDefaultRenderSeconds) +
                    " s (--seconds N sets the length)");
  // Fixes the length of the render before any sound is made, which gives the progress bar its
  // total and the WAV check below its size.
  const RenderPlan plan =
      PlanRender(format, speed ? static_cast<int>(*speed) : kDefaultSpeed,
                 seconds ? std::optional<uint32_t>(static_cast<uint32_t>(*seconds)) : std::nullopt, tagTiming);
  // Refused before an output is opened, so a file already there is not disturbed. The limit is
  // shown in seconds by dividing it by the bytes one second takes: 16-bit stereo at 44100 Hz takes
  // 44100 * 2 * 2 = 176400.
  if (outputFormat == OutputFormat::kWav && plan.TotalBytes() > kWavMaxDataBytes)
    return UsageError("option '--seconds' is too long for a WAV file in this format (at most " +
                      std::to_string(kWavMaxDataBytes / format.bytes_per_second) + ")");

  // Held back until the option checks are over, so a usage error is not mixed with notes about the
  // song.
  PrintSongNotes(input, notes);
  SoundUnit& unit = BuiltInUnit();
  // Loads the song from the image read above, so the file is not opened a second time and the
  // checks, notes and timing belong to the same bytes that are played.
  if (!LoadSongFile(unit, *read.song)) return Failed(input, "cannot be read");

  StopSignals interrupts;  // before the temporary file exists, so no signal can strand it
  if (outputFormat != OutputFormat::kWav) {
    EncodedFileWriter writer;
    // The tags are built from the input's name and the track in `context`; the WAV branch below
    // passes none.
    if (!writer.Open(*output, outputFormat, plan.format, quality ? std::optional<int>(*quality) : std::nullopt,
                     SongTagsFor(input, context.set_track)))
      return Failed(*output, "cannot be written (" + writer.LastError() + ")");
    return RenderInto(writer, unit, plan, *output);
  }
  // "-" is standard output; a FIFO or a device is written through, a file replaced whole.
  WavFileWriter writer;
  // The data size is given at open because a WAV header states it ahead of the sound, and on a
  // pipe there is no going back to fill it in.
  const bool opened = *output == kStandardOutputName ? writer.OpenDescriptor(STDOUT_FILENO, format, plan.TotalBytes())
                                                     : writer.Open(*output, format, plan.TotalBytes());
  if (!opened) return Failed(*output, "cannot be written (" + writer.LastError() + ")");
  return RenderInto(writer, unit, plan, *output);
}

}  // namespace sorvel::cli
