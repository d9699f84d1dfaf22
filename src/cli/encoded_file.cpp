#include "encoded_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace sorvel::cli {

namespace {

struct FormatInfo {
  OutputFormat format;
  const char* name;
  const char* extension;
  int major;  // libsndfile's container and codec
  int codec;
};

constexpr FormatInfo kFormats[] = {
    {OutputFormat::kWav, "wav", ".wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
    {OutputFormat::kFlac, "flac", ".flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
    {OutputFormat::kOgg, "ogg", ".ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {OutputFormat::kOpus, "opus", ".opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {OutputFormat::kMp3, "mp3", ".mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

// The sample rates the Opus codec is defined for, and those of MPEG-1 and MPEG-2 layer III.
constexpr uint32_t kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
constexpr uint32_t kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

const FormatInfo& InfoOf(OutputFormat format) {
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return info;
  return kFormats[0];
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) {
  const std::string lower = Lower(name);
  for (const FormatInfo& info : kFormats)
    if (lower == info.name) return info.format;
  return std::nullopt;
}

OutputFormat OutputFormatOfPath(const std::filesystem::path& path) {
  const std::string extension = Lower(path.extension().string());
  if (extension == ".oga") return OutputFormat::kOgg;
  for (const FormatInfo& info : kFormats)
    if (extension == info.extension) return info.format;
  return OutputFormat::kWav;
}

const char* OutputFormatName(OutputFormat format) { return InfoOf(format).name; }
const char* OutputFormatExtension(OutputFormat format) { return InfoOf(format).extension; }

bool HasQuality(OutputFormat format) {
  return format == OutputFormat::kOgg || format == OutputFormat::kOpus || format == OutputFormat::kMp3;
}

std::string RateProblem(OutputFormat format, uint32_t rate) {
  auto allowed = [rate](const auto& rates) {
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
  };
  if (format == OutputFormat::kOpus && !allowed(kOpusRates))
    return "Opus takes 8000, 16000 or 48000 Hz of the rates offered, not " + std::to_string(rate);
  if (format == OutputFormat::kMp3 && !allowed(kMp3Rates))
    return "MP3 takes 8000, 16000, 32000, 44100 or 48000 Hz of the rates offered, not " + std::to_string(rate);
  return {};
}

uint32_t DefaultRate(OutputFormat format) { return RateProblem(format, 32000).empty() ? 32000 : 48000; }

// libsndfile writes through these callbacks into the OutputFile, which keeps the bytes in a
// temporary file. The encoders go back to fill in headers (FLAC's stream info, MP3's frame
// count), so the stream keeps its own position and end.
struct EncodedFileWriter::Stream {
  OutputFile* file = nullptr;
  SNDFILE* sound = nullptr;
  sf_count_t position = 0;
  sf_count_t end = 0;
  bool failed = false;

  static sf_count_t Length(void* self) { return static_cast<Stream*>(self)->end; }
  static sf_count_t Tell(void* self) { return static_cast<Stream*>(self)->position; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    Stream& s = *static_cast<Stream*>(self);
    const sf_count_t base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.end : 0;
    if (base + offset < 0) return -1;
    s.position = base + offset;
    return s.position;
  }
  // Nothing an encoder writes is read back.
  static sf_count_t Read(void*, sf_count_t, void*) { return 0; }
  static sf_count_t WriteBytes(const void* data, sf_count_t count, void* self) {
    Stream& s = *static_cast<Stream*>(self);
    if (s.failed || count < 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (s.position > s.end) {
      // A seek past the end leaves a gap of zeros, as a file would.
      const std::vector<uint8_t> gap(static_cast<size_t>(s.position - s.end), 0);
      if (!s.file->Write(gap.data(), gap.size())) {
        s.failed = true;
        return 0;
      }
      s.end = s.position;
    }
    // Bytes over ones already written go in their place; the rest is appended (the file's own
    // offset stays at the end, where Write appends).
    const sf_count_t inside = std::min(count, s.end - s.position);
    if (inside > 0 && !s.file->WriteAt(static_cast<uint64_t>(s.position), bytes, static_cast<size_t>(inside))) {
      s.failed = true;
      return 0;
    }
    if (inside < count && !s.file->Write(bytes + inside, static_cast<size_t>(count - inside))) {
      s.failed = true;
      return 0;
    }
    s.end = std::max(s.end, s.position + count);
    s.position += count;
    return count;
  }
};

EncodedFileWriter::EncodedFileWriter() = default;

EncodedFileWriter::~EncodedFileWriter() { Abandon(); }

bool EncodedFileWriter::Fail(const std::string& reason) {
  error_ = reason;
  Abandon();
  return false;
}

bool EncodedFileWriter::Open(const std::filesystem::path& target, OutputFormat format, const SoundFormat& pcm,
                             std::optional<int> quality, const EncodedTags& tags) {
  Abandon();
  error_.clear();
  pcm_ = pcm;
  if (format == OutputFormat::kWav) return Fail("WAV files are written by the WAV writer");
  if (const std::string problem = RateProblem(format, pcm.sample_rate); !problem.empty()) return Fail(problem);
  if (!file_.Open(target)) return Fail(file_.LastError());
  // The encoders rewrite their headers when they finish, which a pipe or a device cannot take.
  if (!file_.CanSeek())
    return Fail(std::string("a ") + OutputFormatName(format) +
                " file cannot be streamed; write it to a file, or use WAV");

  const FormatInfo& info = InfoOf(format);
  SF_INFO sfInfo{};
  sfInfo.samplerate = static_cast<int>(pcm.sample_rate);
  sfInfo.channels = pcm.channels;
  sfInfo.format = info.major | info.codec;
  // FLAC keeps the render's own sample width, so it decodes to exactly its samples.
  if (format == OutputFormat::kFlac && pcm.bits == 8) sfInfo.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_S8;
  if (!sf_format_check(&sfInfo)) return Fail(std::string("libsndfile cannot write ") + info.name + " here");

  stream_ = std::make_unique<Stream>();
  stream_->file = &file_;
  SF_VIRTUAL_IO io{&Stream::Length, &Stream::Seek, &Stream::Read, &Stream::WriteBytes, &Stream::Tell};
  stream_->sound = sf_open_virtual(&io, SFM_WRITE, &sfInfo, stream_.get());
  if (!stream_->sound) return Fail(stream_->failed ? file_.LastError() : sf_strerror(nullptr));

  if (quality && HasQuality(format)) {
    // libsndfile's scale runs the other way: 0 is the least compression, the best sound.
    double level = 1.0 - static_cast<double>(*quality) / kMaxQuality;
    sf_command(stream_->sound, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
  }
  // Tags go in before the first sample: the encoders write them at the head of the stream.
  const std::pair<int, const std::string*> strings[] = {
      {SF_STR_TITLE, &tags.title},     {SF_STR_ALBUM, &tags.album}, {SF_STR_ARTIST, &tags.artist},
      {SF_STR_COMMENT, &tags.comment}, {SF_STR_DATE, &tags.date},   {SF_STR_TRACKNUMBER, &tags.track},
  };
  for (const auto& [kind, text] : strings) {
    if (!text->empty()) sf_set_string(stream_->sound, kind, text->c_str());
  }
  return true;
}

bool EncodedFileWriter::Write(const uint8_t* data, size_t bytes) {
  if (!stream_ || !stream_->sound) {
    if (error_.empty()) error_ = "not open";
    return false;
  }
  // Samples go to libsndfile as 32-bit values, the render's own in the top bits, which every
  // encoder takes back exactly (FLAC's 16-bit and 8-bit forms too). Not as 16-bit ones:
  // libsndfile 1.2.0 encodes stereo MP3 from 16-bit samples wrongly (the sound comes out as noise
  // and differs from run to run), while its 32-bit and float paths are right.
  std::vector<int> samples;
  if (pcm_.bits == 8) {
    samples.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) samples[i] = (data[i] - 128) * (1 << 24);
  } else {
    samples.resize(bytes / 2);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8))) * (1 << 16);
  }
  const auto written = sf_write_int(stream_->sound, samples.data(), static_cast<sf_count_t>(samples.size()));
  if (written != static_cast<sf_count_t>(samples.size()) || stream_->failed) {
    return Fail(stream_->failed ? file_.LastError() : sf_strerror(stream_->sound));
  }
  return true;
}

bool EncodedFileWriter::Finish() {
  if (!stream_ || !stream_->sound) {
    if (error_.empty()) error_ = "not open";
    return false;
  }
  const int closed = sf_close(stream_->sound);
  stream_->sound = nullptr;
  if (stream_->failed) return Fail(file_.LastError());
  if (closed != 0) return Fail(sf_error_number(closed));
  if (!file_.Commit()) return Fail(file_.LastError());
  stream_.reset();
  return true;
}

void EncodedFileWriter::Abandon() {
  if (stream_ && stream_->sound) {
    // The encoder's last bytes go nowhere: the file is dropped.
    stream_->failed = true;
    sf_close(stream_->sound);
  }
  stream_.reset();
  file_.Abandon();
}

}  // namespace sorvel::cli
