// PCM WAV files: the 44-byte RIFF header of a canonical WAV and a writer that
// never leaves a half-written file under the target's name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "playback/sound_format.h"

namespace sorvel {

inline constexpr size_t kWavHeaderBytes = 44;
// RIFF sizes are 32-bit and count everything after the first 8 bytes, so the
// sample data of one file can be at most this long.
inline constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

// "RIFF" size "WAVE", a 16-byte "fmt " chunk holding format's fields in the
// wave-format record's order, then the "data" chunk header for dataBytes.
std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(const SoundFormat& format, uint32_t dataBytes);

// Writes samples into a temporary file beside the target ("NAME.tmp-XXXXXX")
// and renames it over the target only in Finish, after the header carries the
// final sizes and the data has reached the disk. Any failure, or destruction
// before Finish, removes the temporary file: the target is either the whole new
// file or whatever it was before.
class WavFileWriter {
 public:
  WavFileWriter() = default;
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  bool Open(const std::filesystem::path& target, const SoundFormat& format);
  // Appends sample bytes exactly as the format lays them out.
  bool Write(const void* data, size_t bytes);
  bool Finish();
  // Drops the temporary file; the target stays untouched.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  uint64_t DataBytes() const { return dataBytes_; }
  // Why the last failing call failed, e.g. "No space left on device".
  const std::string& LastError() const { return error_; }

 private:
  bool Fail(const std::string& reason);
  bool WriteAll(const void* data, size_t bytes);

  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  SoundFormat format_{};
  uint64_t dataBytes_ = 0;
  std::string error_;
};

}  // namespace sorvel
