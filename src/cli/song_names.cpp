/*
 * Turns what a song file says about itself into the tags of an encoded render, and titles into
 * file names. SongTagsFor reads the file and, for an SPC song, chooses each text between the two
 * tags, with Trimmed and TagDate tidying the fields. SetSongFileName puts a number before what
 * SafeFileName makes of the title, which is walked one UTF-8 sequence at a time. Nothing is kept
 * here between calls: the caller's `taken` set carries the names already given out.
 */
#include "song_names.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "songfiles/song_file.h"

namespace sorvel::cli {

namespace {

std::string Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return std::string(text.substr(start, text.find_last_not_of(' ') - start + 1));
}

// ID666 dump dates are mostly "MM/DD/YYYY"; tag readers expect the year first.
std::string TagDate(std::string_view text) {
  unsigned month = 0, day = 0, year = 0;
  char rest = 0;
  const std::string date = Trimmed(text);
  // A result of 3 means nothing follows the year, since one more character would fill `rest` and
  // give 4. So "1/2/1999" becomes "1999-01-02", while "01/02/99" fails the year test and is
  // returned as written, only trimmed.
  if (std::sscanf(date.c_str(), "%2u/%2u/%4u%c", &month, &day, &year, &rest) == 3 && month >= 1 && month <= 12 &&
      day >= 1 && day <= 31 && year >= 1000) {
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04u-%02u-%02u", year, month, day);
    return iso;
  }
  return date;
}

// The length of the UTF-8 sequence at text[at], 0 when it is not a valid one.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms of ASCII characters; a sequence cut
  // short by the end of the text is rejected before its bytes are read.
  if (length == 0 || at + length > text.size() || (length == 2 && lead < 0xC2)) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  return length;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  // Through unsigned char, because std::tolower is undefined for negative values other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

EncodedTags SongTagsFor(const std::string& path, int setTrack) {
  EncodedTags tags;
  int track = setTrack;
  const SongFileRead read = ReadSongFile(path);
  if (read.song && read.song->kind == SongFileKind::kSpc) {
    const SongTag& tag = read.song->tag;
    const Xid6Tag extended = read.song->xid6.value_or(Xid6Tag{});
    // A longer text that is present but blank counts as missing, so the ID666 field still gets its
    // turn.
    auto either = [](const std::optional<std::string>& longer, const std::string& field) {
      const std::string text = longer ? Trimmed(*longer) : std::string();
      return text.empty() ? Trimmed(field) : text;
    };
    tags.title = either(extended.song, tag.songTitle);
    tags.album = either(extended.game, tag.gameTitle);
    tags.artist = either(extended.artist, tag.artist);
    tags.comment = either(extended.comments, tag.comments);
    tags.date = extended.copyrightYear && *extended.copyrightYear > 0 ? std::to_string(*extended.copyrightYear)
                                                                      : TagDate(tag.dumpDate);
    // The OST track's number is its high byte; the low one may add a letter ("3b"), which a
    // track number tag cannot hold.
    if (extended.ostTrack && (*extended.ostTrack >> 8) > 0) track = *extended.ostTrack >> 8;
  }
  // Also reached when the file could not be read or is of another kind.
  if (tags.title.empty()) tags.title = std::filesystem::path(path).stem().string();
  if (track > 0) tags.track = std::to_string(track);
  return tags;
}

std::string SafeFileName(std::string_view name, std::string_view fallback) {
  std::string out;
  for (size_t at = 0; at < name.size();) {
    const size_t length = Utf8SequenceLength(name, at);
    if (length == 0) {
      out += '_';
      ++at;
      continue;
    }
    const auto c = static_cast<unsigned char>(name[at]);
    const bool control =
        c < 0x20 || c == 0x7F || (length == 2 && c == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0);
    const bool reserved = length == 1 && std::string_view("/\\:*?\"<>|").find(name[at]) != std::string_view::npos;
    // Cut at a character boundary, so the name stays valid UTF-8.
    if (out.size() + (control || reserved ? 1 : length) > kMaxNameBytes) break;
    if (control || reserved) {
      out += '_';
    } else {
      out.append(name.substr(at, length));
    }
    at += length;
  }
  const size_t start = out.find_first_not_of(" .");
  if (start == std::string::npos) return std::string(fallback);
  out = out.substr(start, out.find_last_not_of(" .") - start + 1);
  return out;
}

std::string SetSongFileName(int track, std::string_view title, std::string_view extension,
                            std::set<std::string>& taken) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", track);
  const std::string stem = std::string(number) + " - " + SafeFileName(title, "Track " + std::string(number));
  std::string name = stem + std::string(extension);
  // `taken` holds lower-case names, so an entry with capitals put there by a caller would never
  // match.
  for (int copy = 2; taken.count(LowerAscii(name)) != 0; ++copy) {
    name = stem + " (" + std::to_string(copy) + ")" + std::string(extension);
  }
  taken.insert(LowerAscii(name));
  return name;
}

}  // namespace sorvel::cli
