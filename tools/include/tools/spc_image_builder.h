// Builders for small, code-made song files: an SPC file image and a ZSNES save
// state that hold exactly what a test sets, so a test shows its own fixture.
//
// SpcImageBuilder defaults (a runnable image):
//   header   "SNES-SPC700 Sound File Data v0.30", 26 26 at 33-34, 26 at 35 (the
//            file carries an ID666 tag), 30 at 36 (minor version)
//   pc $0200, a = x = y = 0, psw $00, sp $EF
//   RAM      all zero (opcode $00 is NOP, so the program area from $0200 runs
//            NOPs until a test fills it), except control $F1 = $80: timers
//            stopped, boot ROM visible, as the hardware leaves them at power-on
//   DSP      all zero except FLG ($6C) = $20: not muted, echo writes disabled,
//            so a test voice sounds and the echo buffer never overwrites RAM
//   extra RAM (the 64 bytes under the boot ROM) zero; tag area zero.
//
// ZstImageBuilder defaults: the same RAM, DSP and registers, with the N/Z byte
// (register block byte 20) at 1, that is N and Z clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace sorvel::test {

// SPC file layout.
inline constexpr size_t kSpcFileSize = 66048;
inline constexpr size_t kSpcRegistersOffset = 37;  // pc (2), a, x, y, psw, sp
inline constexpr size_t kSpcRamOffset = 256;
inline constexpr size_t kSpcDspOffset = 65792;
inline constexpr size_t kSpcUnusedOffset = 65920;  // 64 bytes no loader reads
inline constexpr size_t kSpcExtraRamOffset = 65984;

// ID666 text fields: offset and width inside the file.
struct TagField {
  size_t offset;
  size_t width;
};
inline constexpr TagField kTagSongTitle{46, 32};
inline constexpr TagField kTagGameTitle{78, 32};
inline constexpr TagField kTagDumperName{110, 16};
inline constexpr TagField kTagComments{126, 32};
inline constexpr TagField kTagDumpDate{158, 10};
inline constexpr TagField kTagLengthText{169, 3};
inline constexpr TagField kTagFadeText{172, 4};
inline constexpr TagField kTagArtist{177, 32};
inline constexpr TagField kTagDumpedFrom{210, 2};

// ZSNES save-state layout (movies use the same offsets).
inline constexpr size_t kZstRamOffset = 199699;
inline constexpr size_t kZstRegistersOffset = 265251;  // 26-byte block
inline constexpr size_t kZstDspOffset = 266623;
inline constexpr size_t kZstUnusedOffset = 266751;
inline constexpr size_t kZstExtraRamOffset = 266815;
inline constexpr size_t kZstFileSize = kZstExtraRamOffset + 64;

class SpcImageBuilder {
 public:
  SpcImageBuilder();

  SpcImageBuilder& Registers(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t psw, uint8_t sp);
  SpcImageBuilder& RamByte(uint16_t address, uint8_t v);
  // Bytes past $FFFF are dropped.
  SpcImageBuilder& Ram(uint16_t address, std::span<const uint8_t> bytes);
  SpcImageBuilder& Dsp(uint8_t reg, uint8_t v);               // reg taken modulo 128
  SpcImageBuilder& ExtraRam(std::span<const uint8_t> bytes);  // up to 64 bytes, from $FFC0

  // ID666 text fields: cut to the field width, the rest zero.
  SpcImageBuilder& SongTitle(std::string_view text);
  SpcImageBuilder& GameTitle(std::string_view text);
  SpcImageBuilder& DumperName(std::string_view text);
  SpcImageBuilder& Comments(std::string_view text);
  SpcImageBuilder& DumpDate(std::string_view text);
  SpcImageBuilder& LengthText(std::string_view text);
  SpcImageBuilder& FadeText(std::string_view text);
  SpcImageBuilder& Artist(std::string_view text);
  SpcImageBuilder& DumpedFrom(int digit);           // '0'+digit and a zero byte at $D2
  SpcImageBuilder& LengthBinary(uint16_t seconds);  // the SPCAmp form: u16 at $A9
  // Raw bytes anywhere in the file (header and tag area included); bytes past
  // the end of the image are dropped.
  SpcImageBuilder& TagBytes(size_t fileOffset, std::span<const uint8_t> bytes);

  std::vector<uint8_t> Bytes() const;  // kSpcFileSize bytes
  bool WriteTo(const std::filesystem::path& path) const;

 private:
  SpcImageBuilder& Text(TagField field, std::string_view text);
  std::vector<uint8_t> image_;
};

class ZstImageBuilder {
 public:
  ZstImageBuilder();

  // pswByte16 is the status word as the state stores it (its N and Z bits are
  // replaced on load); nzByte20 carries N and Z: Z when 0, N is bit 7.
  ZstImageBuilder& Registers(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t pswByte16, uint8_t nzByte20,
                             uint8_t sp);
  ZstImageBuilder& RamByte(uint16_t address, uint8_t v);
  ZstImageBuilder& Ram(uint16_t address, std::span<const uint8_t> bytes);
  ZstImageBuilder& Dsp(uint8_t reg, uint8_t v);
  ZstImageBuilder& ExtraRam(std::span<const uint8_t> bytes);
  // Raw bytes anywhere in the file, e.g. the ignored bytes of the register block.
  ZstImageBuilder& FileBytes(size_t fileOffset, std::span<const uint8_t> bytes);

  std::vector<uint8_t> Bytes() const;  // kZstFileSize bytes
  bool WriteTo(const std::filesystem::path& path) const;

 private:
  std::vector<uint8_t> image_;
};

// Writes bytes as the whole content of path (for truncated or odd files).
bool WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace sorvel::test
