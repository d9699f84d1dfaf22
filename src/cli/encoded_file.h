// Renders written as FLAC, Ogg Vorbis, Opus or MP3 through libsndfile, tagged, with the same
// rule for the file as every other output of the program (files/output_file.h): the bytes go to
// a temporary file beside the target, renamed over it only when the encoder has finished, so a
// failure (a full disk, Ctrl+C) leaves the target as it was and no half file beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/output_file.h"
#include "playback/sound_format.h"

namespace sorvel::cli {

enum class OutputFormat { kWav, kFlac, kOgg, kOpus, kMp3 };

// The --format names: "wav", "flac", "ogg", "opus", "mp3" (any case).
std::optional<OutputFormat> OutputFormatNamed(std::string_view name);
// The format a file name asks for by its extension (".flac", ".ogg"/".oga", ".opus", ".mp3",
// any case); every other name, ".wav" or none, is a WAV file as it always was.
OutputFormat OutputFormatOfPath(const std::filesystem::path& path);
const char* OutputFormatName(OutputFormat format);
// ".flac", ".ogg", ...
const char* OutputFormatExtension(OutputFormat format);
// Whether --quality means something for the format (the lossy ones).
bool HasQuality(OutputFormat format);
// Empty when the encoder takes the sample rate; otherwise why not (Opus and MP3 know only some).
std::string RateProblem(OutputFormat format, uint32_t rate);
// The rate a render in this format gets when none is asked for: the player's 32 kHz where the
// encoder takes it, else 48 kHz.
uint32_t DefaultRate(OutputFormat format);

inline constexpr int kMinQuality = 0;
inline constexpr int kMaxQuality = 10;

// The tags written where the format holds them; empty ones are left out.
struct EncodedTags {
  std::string title;
  std::string album;  // the game
  std::string artist;
  std::string comment;
  std::string date;
  std::string track;  // "3"
};

class EncodedFileWriter {
 public:
  EncodedFileWriter();
  ~EncodedFileWriter();  // abandons a file that was not finished
  EncodedFileWriter(const EncodedFileWriter&) = delete;
  EncodedFileWriter& operator=(const EncodedFileWriter&) = delete;

  // Starts the file `target` names in `format` (not kWav) for PCM laid out as `pcm` says (8-bit
  // unsigned or 16-bit signed samples, interleaved). quality 0 (smallest) to 10 (best) for the
  // lossy formats, or the encoder's own default. False with LastError() set.
  bool Open(const std::filesystem::path& target, OutputFormat format, const SoundFormat& pcm,
            std::optional<int> quality, const EncodedTags& tags);
  bool Write(const uint8_t* data, size_t bytes);
  // Ends the encoder's stream and puts the file in place.
  bool Finish();
  void Abandon();

  // False when the bytes go straight to the target (a FIFO or a device).
  bool Replaces() const { return file_.Replaces(); }
  const std::string& LastError() const { return error_; }

  struct Stream;  // what libsndfile's callbacks reach

 private:
  bool Fail(const std::string& reason);

  OutputFile file_;
  std::unique_ptr<Stream> stream_;
  SoundFormat pcm_{};
  std::string error_;
};

}  // namespace sorvel::cli
