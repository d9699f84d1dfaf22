/*
 * Writes sound data as a WAV file or stream. Open or OpenDescriptor starts with a header, Write
 * appends data, and Finish completes the sizes and commits the file. A failed file operation
 * stores its reason and abandons the file, as does destroying the writer before Finish.
 */
#include "playback/wav_file.h"

#include <algorithm>
#include <cstring>

namespace sorvel {

namespace {

// WAV numbers are little-endian. Shifting the bytes out gives that order on any machine: 0x1234
// becomes 34 12.
void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A RIFF chunk of odd length is followed by one pad byte that its size leaves out.
uint32_t PaddedSize(uint64_t bytes) { return static_cast<uint32_t>(bytes + (bytes & 1)); }

}  // namespace

std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(const SoundFormat& format, uint32_t dataBytes) {
  std::array<uint8_t, kWavHeaderBytes> h{};
  uint8_t* p = h.data();
  std::memcpy(p, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes but includes the pad byte. With a 44-byte
  // header and 5 data bytes it is 36 + 6 = 42, while the data size below stays 5.
  PutU32(p + 4, static_cast<uint32_t>(kWavHeaderBytes - 8 + PaddedSize(dataBytes)));
  std::memcpy(p + 8, "WAVE", 4);
  std::memcpy(p + 12, "fmt ", 4);
  // The length of the format fields that follow, offsets 20 to 35.
  PutU32(p + 16, 16);
  PutU16(p + 20, format.format_tag);
  PutU16(p + 22, format.channels);
  PutU32(p + 24, format.sample_rate);
  PutU32(p + 28, format.bytes_per_second);
  PutU16(p + 32, format.block_align);
  PutU16(p + 34, format.bits);
  std::memcpy(p + 36, "data", 4);
  PutU32(p + 40, dataBytes);
  return h;
}

WavFileWriter::~WavFileWriter() { Abandon(); }

// Returns false in every case, so a caller can record the failure and return it in one statement.
bool WavFileWriter::Fail(const std::string& reason) {
  error_ = reason;
  Abandon();
  return false;
}

bool WavFileWriter::Open(const std::filesystem::path& target, const SoundFormat& format,
                         std::optional<uint64_t> expectedDataBytes) {
  // Reusing the writer drops a file that was not finished.
  Abandon();
  error_.clear();
  if (!file_.Open(target)) return Fail(file_.LastError());
  return Start(format, expectedDataBytes);
}

bool WavFileWriter::OpenDescriptor(int fd, const SoundFormat& format, std::optional<uint64_t> expectedDataBytes) {
  Abandon();
  error_.clear();
  if (!file_.OpenDescriptor(fd)) return Fail(file_.LastError());
  return Start(format, expectedDataBytes);
}

bool WavFileWriter::Start(const SoundFormat& format, std::optional<uint64_t> expectedDataBytes) {
  format_ = format;
  dataBytes_ = 0;
  // A file is rewound for its sizes in Finish; a stream gets them now.
  const uint64_t announced =
      file_.CanSeek() ? 0 : std::min(expectedDataBytes.value_or(kWavMaxDataBytes), kWavMaxDataBytes);
  // A stream's header cannot be corrected later, so it announces the expected size, or the largest
  // allowed one if none is given. A seekable file gets 0 for now.
  const auto header = MakeWavHeader(format_, static_cast<uint32_t>(announced));
  if (!file_.Write(header.data(), header.size())) return Fail(file_.LastError());
  return true;
}

bool WavFileWriter::Write(const void* data, size_t bytes) {
  if (!file_.IsOpen()) {
    // An earlier failure's reason is kept, as it says more than "not open".
    if (error_.empty()) error_ = "not open";
    return false;
  }
  // Tested before writing, so the count stays within what the header can hold.
  if (dataBytes_ + bytes > kWavMaxDataBytes) return Fail("too long for a WAV file (4 GiB)");
  if (!file_.Write(data, bytes)) return Fail(file_.LastError());
  dataBytes_ += bytes;
  return true;
}

bool WavFileWriter::Finish() {
  if (!file_.IsOpen()) {
    if (error_.empty()) error_ = "not open";
    return false;
  }
  // The pad byte is not added to dataBytes_, because the data size must leave it out.
  if (dataBytes_ & 1) {
    const uint8_t pad = 0;
    if (!file_.Write(&pad, 1)) return Fail(file_.LastError());
  }
  // Only now is the data size known. A stream keeps the sizes that Start announced.
  if (file_.CanSeek()) {
    const auto header = MakeWavHeader(format_, static_cast<uint32_t>(dataBytes_));
    if (!file_.WriteAt(0, header.data(), header.size())) return Fail(file_.LastError());
  }
  // Committing comes last, so a failed pad or header write abandons the file instead.
  if (!file_.Commit()) return Fail(file_.LastError());
  return true;
}

void WavFileWriter::Abandon() { file_.Abandon(); }

}  // namespace sorvel
