/*
 * Turns stored song data into text for display: where a song lies, its title, its length and
 * grouped counts. The title comes from the tags or, failing that, from a file name cleaned of
 * malformed UTF-8 so that odd bytes still give valid text. The functions share no state and each
 * returns a new string.
 */
#include "library/song_record.h"

#include <cstdio>

namespace sorvel::library {
namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // Checked before any later byte is read, so a lead byte at the very end of the text gives 0
  // instead of reading past it.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string SongLocation(std::string_view path, std::string_view entry) {
  std::string location(path);
  if (!entry.empty()) {
    location += ':';
    location += entry;
  }
  return location;
}

std::string DisplayText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8SequenceLength(bytes, i);
    // Only the bad byte is skipped, so what follows is still read: E2 then "A" gives U+FFFD and
    // "A".
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++i;
    } else {
      text.append(bytes.substr(i, length));
      i += length;
    }
  }
  return text;
}

std::string ShownTitle(const SongRecord& song) {
  if (!song.tags.title.empty()) return song.tags.title;
  const std::string_view name = song.entry.empty() ? std::string_view(song.path) : std::string_view(song.entry);
  const size_t slash = name.find_last_of('/');
  // A tag title was returned as it is; only the name passes through DisplayText.
  return DisplayText(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string LengthText(int seconds) {
  if (seconds <= 0) return {};
  char text[32];
  if (seconds >= 3600) {
    // 3725 seconds gives 1:02:05.
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  }
  return text;
}

std::string CountText(int64_t n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string text = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets them at i = 1 and 4,
    // while i > 0 keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace sorvel::library
