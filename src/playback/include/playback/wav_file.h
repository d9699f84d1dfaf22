// PCM WAV files: the 44-byte RIFF header of a canonical WAV and a writer that
// never leaves a half-written file under the target's name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "files/output_file.h"
#include "playback/sound_format.h"

namespace sorvel {

inline constexpr size_t kWavHeaderBytes = 44;
// RIFF sizes are 32-bit and count everything after the first 8 bytes, so the
// sample data of one file can be at most this long.
inline constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

// "RIFF" size "WAVE", a 16-byte "fmt " chunk holding format's fields in the
// wave-format record's order, then the "data" chunk header for dataBytes.
std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(const SoundFormat& format, uint32_t dataBytes);

// Writes a WAV file as files/output_file.h says: a regular (or missing) target gets a temporary
// file beside it, renamed over it only in Finish, after the header carries the final sizes and
// the data has reached the disk; any failure, or destruction before Finish, removes the
// temporary file, so the target is either the whole new file or whatever it was before. A
// symbolic link is followed to its target; a FIFO or a device is written directly, as is an
// open descriptor (standard output). Such a stream cannot be rewound: its header is written at
// once with the data size the caller announces.
class WavFileWriter {
 public:
  WavFileWriter() = default;
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // expectedDataBytes: the sample bytes that will be written, when known; a stream's header
  // says this size (without it, the largest a WAV can hold, as for a stream of unknown length).
  bool Open(const std::filesystem::path& target, const SoundFormat& format,
            std::optional<uint64_t> expectedDataBytes = std::nullopt);
  // Writes to fd, which stays open and belongs to the caller.
  bool OpenDescriptor(int fd, const SoundFormat& format, std::optional<uint64_t> expectedDataBytes = std::nullopt);
  // Appends sample bytes exactly as the format lays them out.
  bool Write(const void* data, size_t bytes);
  bool Finish();
  // Drops the temporary file; the target stays untouched.
  void Abandon();

  bool IsOpen() const { return file_.IsOpen(); }
  // False when the bytes go straight to the target (a FIFO, a device, a descriptor).
  bool Replaces() const { return file_.Replaces(); }
  uint64_t DataBytes() const { return dataBytes_; }
  // Why the last failing call failed, e.g. "No space left on device".
  const std::string& LastError() const { return error_; }

 private:
  bool Fail(const std::string& reason);
  bool Start(const SoundFormat& format, std::optional<uint64_t> expectedDataBytes);

  OutputFile file_;
  SoundFormat format_{};
  uint64_t dataBytes_ = 0;
  std::string error_;
};

}  // namespace sorvel
