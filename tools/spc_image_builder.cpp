/*
 * Builds SPC and ZST sound-state images in memory for tests and can write them to disk. Each
 * builder starts from a zero-filled image of fixed size and stamps a signature and power-on
 * defaults into it. Chained setters then patch bytes at fixed offsets, so a later call overwrites
 * an earlier one, defaults included. Writes of byte runs go through shared helpers that clip
 * instead of growing the image, and both builders save through the same file writer.
 */
#include "tools/spc_image_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sorvel::test {
namespace {

constexpr char kSpcSignature[] = "SNES-SPC700 Sound File Data v0.30";
constexpr char kZstSignature[] = "ZSNES Save State File V0.6";
constexpr uint8_t kControlPowerOn = 0x80;  // timers stopped, boot ROM visible
constexpr uint8_t kDspFlg = 0x6C;
constexpr uint8_t kFlgEchoWriteOff = 0x20;

// Clips at the end of the image, so its size never changes. The early return also keeps the
// subtraction below from wrapping when the offset lies past the end.
void Put(std::vector<uint8_t>& image, size_t offset, std::span<const uint8_t> bytes) {
  if (offset >= image.size()) return;
  const size_t n = std::min(bytes.size(), image.size() - offset);
  std::copy_n(bytes.begin(), n, image.begin() + static_cast<std::ptrdiff_t>(offset));
}

// RAM images are 64 KiB: a run that would pass $FFFF stops there.
void PutRam(std::vector<uint8_t>& image, size_t ramOffset, uint16_t address, std::span<const uint8_t> bytes) {
  // The clamp keeps a long run out of the bytes that follow RAM in the image: five bytes at $FFFE
  // become two, at $FFFE and $FFFF.
  const size_t n = std::min<size_t>(bytes.size(), 0x10000 - address);
  Put(image, ramOffset + address, bytes.first(n));
}

}  // namespace

SpcImageBuilder::SpcImageBuilder() : image_(kSpcFileSize, 0) {
  // The signature is 33 bytes without its terminating zero, filling offsets 0 to 32, so the marker
  // bytes start at 33.
  std::memcpy(image_.data(), kSpcSignature, sizeof kSpcSignature - 1);
  image_[33] = 26;
  image_[34] = 26;
  image_[35] = 26;  // an ID666 tag is present
  image_[36] = 30;  // minor version
  Registers(0x0200, 0, 0, 0, 0x00, 0xEF);
  RamByte(0xF1, kControlPowerOn);
  // With echo writes off, the DSP cannot overwrite RAM contents under test. The other bits stay
  // clear, so the default is neither muted nor in reset.
  Dsp(kDspFlg, kFlgEchoWriteOff);
}

SpcImageBuilder& SpcImageBuilder::Registers(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t psw, uint8_t sp) {
  // PC is stored low byte first: 0x0200 becomes 00 02. The remaining registers follow as single
  // bytes with no padding.
  const uint8_t block[] = {static_cast<uint8_t>(pc), static_cast<uint8_t>(pc >> 8), a, x, y, psw, sp};
  Put(image_, kSpcRegistersOffset, block);
  return *this;
}

SpcImageBuilder& SpcImageBuilder::RamByte(uint16_t address, uint8_t v) {
  image_[kSpcRamOffset + address] = v;
  return *this;
}

SpcImageBuilder& SpcImageBuilder::Ram(uint16_t address, std::span<const uint8_t> bytes) {
  PutRam(image_, kSpcRamOffset, address, bytes);
  return *this;
}

SpcImageBuilder& SpcImageBuilder::Dsp(uint8_t reg, uint8_t v) {
  // Masking keeps the index within the 128 DSP registers, so 0xEC lands on 0x6C.
  image_[kSpcDspOffset + (reg & 0x7F)] = v;
  return *this;
}

SpcImageBuilder& SpcImageBuilder::ExtraRam(std::span<const uint8_t> bytes) {
  Put(image_, kSpcExtraRamOffset, bytes.first(std::min<size_t>(bytes.size(), 64)));
  return *this;
}

SpcImageBuilder& SpcImageBuilder::Text(TagField field, std::string_view text) {
  // Clearing the whole field first stops a short text from leaving the tail of a longer one
  // behind. Text that fills the width gets no terminating zero, and anything longer is cut.
  std::fill_n(image_.begin() + static_cast<std::ptrdiff_t>(field.offset), field.width, 0);
  const size_t n = std::min(text.size(), field.width);
  std::memcpy(image_.data() + field.offset, text.data(), n);
  return *this;
}

SpcImageBuilder& SpcImageBuilder::SongTitle(std::string_view t) { return Text(kTagSongTitle, t); }
SpcImageBuilder& SpcImageBuilder::GameTitle(std::string_view t) { return Text(kTagGameTitle, t); }
SpcImageBuilder& SpcImageBuilder::DumperName(std::string_view t) { return Text(kTagDumperName, t); }
SpcImageBuilder& SpcImageBuilder::Comments(std::string_view t) { return Text(kTagComments, t); }
SpcImageBuilder& SpcImageBuilder::DumpDate(std::string_view t) { return Text(kTagDumpDate, t); }
SpcImageBuilder& SpcImageBuilder::LengthText(std::string_view t) { return Text(kTagLengthText, t); }
SpcImageBuilder& SpcImageBuilder::FadeText(std::string_view t) { return Text(kTagFadeText, t); }
SpcImageBuilder& SpcImageBuilder::Artist(std::string_view t) { return Text(kTagArtist, t); }

// Stores the digit as ASCII, so it expects 0 to 9: 3 is written as 0x33.
SpcImageBuilder& SpcImageBuilder::DumpedFrom(int digit) {
  image_[kTagDumpedFrom.offset] = static_cast<uint8_t>('0' + digit);
  image_[kTagDumpedFrom.offset + 1] = 0;
  return *this;
}

// Shares its field with LengthText but stores a little-endian number: 300 seconds becomes 2C 01.
// Only two bytes change; the rest of the field keeps its contents.
SpcImageBuilder& SpcImageBuilder::LengthBinary(uint16_t seconds) {
  image_[kTagLengthText.offset] = static_cast<uint8_t>(seconds);
  image_[kTagLengthText.offset + 1] = static_cast<uint8_t>(seconds >> 8);
  return *this;
}

// Takes an offset from the start of the file, not from the tag, so it can overwrite any part of
// the image with raw or malformed data. Bytes past the end are dropped.
SpcImageBuilder& SpcImageBuilder::TagBytes(size_t fileOffset, std::span<const uint8_t> bytes) {
  Put(image_, fileOffset, bytes);
  return *this;
}

// Returns a copy, so the builder can be changed further without affecting images already taken.
std::vector<uint8_t> SpcImageBuilder::Bytes() const { return image_; }

bool SpcImageBuilder::WriteTo(const std::filesystem::path& path) const { return WriteFileBytes(path, image_); }

ZstImageBuilder::ZstImageBuilder() : image_(kZstFileSize, 0) {
  std::memcpy(image_.data(), kZstSignature, sizeof kZstSignature - 1);
  image_[sizeof kZstSignature - 1] = 26;
  Registers(0x0200, 0, 0, 0, 0x00, 1, 0xEF);
  RamByte(0xF1, kControlPowerOn);
  Dsp(kDspFlg, kFlgEchoWriteOff);
}

ZstImageBuilder& ZstImageBuilder::Registers(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t pswByte16,
                                            uint8_t nzByte20, uint8_t sp) {
  // Unlike the packed SPC block, values start four bytes apart. Only the low byte of each slot is
  // written, or the low two for PC; the bytes between keep what they held.
  uint8_t* block = image_.data() + kZstRegistersOffset;
  block[0] = static_cast<uint8_t>(pc);
  block[1] = static_cast<uint8_t>(pc >> 8);
  block[4] = a;
  block[8] = x;
  block[12] = y;
  block[16] = pswByte16;
  block[20] = nzByte20;
  block[24] = sp;
  return *this;
}

ZstImageBuilder& ZstImageBuilder::RamByte(uint16_t address, uint8_t v) {
  image_[kZstRamOffset + address] = v;
  return *this;
}

ZstImageBuilder& ZstImageBuilder::Ram(uint16_t address, std::span<const uint8_t> bytes) {
  PutRam(image_, kZstRamOffset, address, bytes);
  return *this;
}

ZstImageBuilder& ZstImageBuilder::Dsp(uint8_t reg, uint8_t v) {
  image_[kZstDspOffset + (reg & 0x7F)] = v;
  return *this;
}

ZstImageBuilder& ZstImageBuilder::ExtraRam(std::span<const uint8_t> bytes) {
  Put(image_, kZstExtraRamOffset, bytes.first(std::min<size_t>(bytes.size(), 64)));
  return *this;
}

ZstImageBuilder& ZstImageBuilder::FileBytes(size_t fileOffset, std::span<const uint8_t> bytes) {
  Put(image_, fileOffset, bytes);
  return *this;
}

std::vector<uint8_t> ZstImageBuilder::Bytes() const { return image_; }

bool ZstImageBuilder::WriteTo(const std::filesystem::path& path) const { return WriteFileBytes(path, image_); }

bool WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, because buffered data may only fail to reach the disk at that point. A
  // failed write can leave a partial file behind.
  return std::fclose(file) == 0 && written;
}

}  // namespace sorvel::test
