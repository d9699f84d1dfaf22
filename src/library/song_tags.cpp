#include "song_tags.h"

#include <cstring>

#include "songfiles/song_kind.h"
#include "songfiles/spc_layout.h"

namespace sorvel::library {
namespace {

// A ZSNES state or movie holds the sound unit up to the end of the RAM under the boot ROM.
constexpr size_t kStateSoundEnd = 266815 + 64;

std::string WithThousands(size_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace

SongBytesRead ReadSongBytes(std::string_view name, std::string_view bytes) {
  SongBytesRead read;
  const bool state = SongFileKindOf(name) == SongFileKind::kState;
  read.kind = state ? SongKind::kState : SongKind::kSpc;
  if (bytes.empty()) {
    read.problem = "the file is empty";
    return read;
  }
  const size_t whole = state ? kStateSoundEnd : kSpcFileSize;
  if (bytes.size() < whole) {
    read.problem = "cut short: " + WithThousands(bytes.size()) + " of the " + WithThousands(whole) +
                   " bytes of a song image";
    return read;
  }
  if (!state && std::memcmp(bytes.data(), kSpcSignature, kSpcSignatureTextLength) != 0) {
    read.problem = "not an SPC file (no SPC signature)";
    return read;
  }
  return read;
}

}  // namespace sorvel::library
