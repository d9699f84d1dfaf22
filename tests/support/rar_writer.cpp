/*
 * Assembles a RAR 4 archive in memory by appending blocks to one string. A block is first written
 * from its type byte on, low byte first, through Put16 and Put32. Block then puts the checksum in
 * front, which must come last because the checksum covers everything after it. Entry data follows
 * its header raw, outside that checksum, and has its own CRC-32 inside the header.
 */
#include "support/rar_writer.h"

#include <array>

namespace sorvel::test {
namespace {

constexpr char kMarker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t kArchiveHeader = 0x73;
constexpr uint8_t kFileHeader = 0x74;
constexpr uint8_t kEndOfArchive = 0x7B;

constexpr uint16_t kLongBlock = 0x8000;  // a data area follows the header (ADD_SIZE)
constexpr uint16_t kPassword = 0x0004;   // the entry's data is encrypted
constexpr uint16_t kDirectory = 0x00E0;  // dictionary bits all set: the entry is a folder
constexpr uint8_t kVersion20 = 20;       // version needed to extract: 2.0
constexpr uint8_t kMethodStored = 0x30;
// Years since 1980 start at bit 25, the month at bit 21 and the day at bit 16, which gives
// 0x50210000.
constexpr uint32_t kDosTime = ((2020 - 1980) << 25) | (1 << 21) | (1 << 16);  // 2020-01-01 00:00

void Put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}
void Put32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A header from its type byte on, with its CRC16 put in front.
std::string Block(const std::string& fromType) {
  std::string block;
  Put16(block, static_cast<uint16_t>(Crc32(fromType) & 0xFFFF));
  return block + fromType;
}

uint32_t Attributes(const RarEntry& entry, RarHost host) {
  // DOS attributes have no link bit here, so a symbolic link gets 0x20 just like a file.
  if (host == RarHost::kWindows) return entry.kind == RarEntry::Kind::kFolder ? 0x10 : 0x20;
  switch (entry.kind) {
    case RarEntry::Kind::kFolder: return 0040755;
    case RarEntry::Kind::kSymbolicLink: return 0120777;
    case RarEntry::Kind::kFile: break;
  }
  return 0100644;
}

}  // namespace

uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (char byte : bytes) crc = table[(crc ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string BuildStoredRar4(const std::vector<RarEntry>& entries, RarHost host) {
  // The length is passed because the marker ends in a zero byte, which a plain C-string
  // construction would drop.
  std::string out(kMarker, sizeof kMarker);

  std::string main;
  main += static_cast<char>(kArchiveHeader);
  Put16(main, 0);   // flags
  // Counts the CRC too: 2 + 1 type + 2 flags + 2 size + 6 reserved.
  Put16(main, 13);  // header size
  Put16(main, 0);   // reserved
  Put32(main, 0);   // reserved
  out += Block(main);

  for (const RarEntry& entry : entries) {
    // A folder's data is ignored, so its sizes and CRC describe no bytes and nothing follows its
    // header.
    const std::string& data = entry.kind == RarEntry::Kind::kFolder ? std::string() : entry.data;
    uint16_t flags = kLongBlock;
    if (entry.kind == RarEntry::Kind::kFolder) flags |= kDirectory;
    if (entry.encrypted) flags |= kPassword;
    std::string header;
    header += static_cast<char>(kFileHeader);
    Put16(header, flags);
    // The fixed fields, CRC included, take 32 bytes, so the name "a.txt" gives 37. A new field
    // must be added to this sum.
    Put16(header, static_cast<uint16_t>(32 + entry.name.size()));
    Put32(header, static_cast<uint32_t>(data.size()));  // packed size
    Put32(header, static_cast<uint32_t>(data.size()));  // unpacked size
    header += static_cast<char>(host);
    Put32(header, Crc32(data));
    Put32(header, kDosTime);
    header += static_cast<char>(kVersion20);
    header += static_cast<char>(kMethodStored);
    Put16(header, static_cast<uint16_t>(entry.name.size()));
    Put32(header, Attributes(entry, host));
    header += entry.name;
    out += Block(header);
    out += data;
  }

  std::string end;
  end += static_cast<char>(kEndOfArchive);
  Put16(end, 0x4000);  // flags: the fixed bit of the end block
  Put16(end, 7);
  out += Block(end);
  return out;
}

}  // namespace sorvel::test
