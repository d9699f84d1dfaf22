// Builds RAR 4 archives whose entries are stored (method 0x30, no compression), for tests of the
// archive reader. libarchive reads RAR but cannot write it, and the RAR 4 layout is simple:
//   marker block   "Rar!" 1A 07 00
//   archive header CRC16, type 0x73, flags, size 13, six reserved bytes
//   per entry      a file header (type 0x74: sizes, host system, CRC-32 of the data, DOS time,
//                  version 2.0, method, name size, attributes, name) followed by the data
//   end block      type 0x7B
// Each header's CRC16 is the low half of the CRC-32 of the header from its type byte on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::test {

struct RarEntry {
  enum class Kind { kFile, kFolder, kSymbolicLink };
  std::string name;  // stored as given: '/' or '\' separators, "..", a leading '/' are all kept
  std::string data;  // a file's bytes, or a link's target
  Kind kind = Kind::kFile;
  bool encrypted = false;  // marks the entry as password-protected (the data stays plain)
};

// The system the archive says it was made on: Unix entries carry mode bits, Windows entries
// DOS attributes (and readers turn their '\' separators into '/').
enum class RarHost : uint8_t { kWindows = 2, kUnix = 3 };

std::string BuildStoredRar4(const std::vector<RarEntry>& entries, RarHost host = RarHost::kUnix);

// CRC-32 (IEEE 802.3, reflected, as zip and RAR use it).
uint32_t Crc32(std::string_view bytes);

}  // namespace sorvel::test
