// One song as the library keeps it: where it is (a file, or an entry of a set), what kind it is,
// and the tags read from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel::library {

enum class SongKind : int { kSpc = 0, kState = 1 };

// The tags of a song, from its ID666 tag and its extended (xid6) chunk. Texts are UTF-8. A
// number of 0 means the tag does not give it.
struct SongTags {
  std::string title;
  std::string game;
  std::string artist;
  std::string dumper;
  std::string comments;
  std::string date;
  std::string emulator;
  std::string ostTitle;
  std::string publisher;
  int ostDisc = 0;
  int ostTrack = 0;
  int copyrightYear = 0;
  // The ID666 play length in seconds (0: no length) and fade in milliseconds: the player's rule.
  int lengthSeconds = 0;
  int fadeMs = 0;
  // The xid6 lengths, in milliseconds, shown beside the ID666 one.
  int introMs = 0;
  int loopMs = 0;
  int endMs = 0;
  int xidFadeMs = 0;
  int loopCount = 0;
  int mutedVoices = 0;    // bit n set: voice n is muted
  int amplification = 0;  // as stored (0: none given)
  bool hasXid6 = false;
};

struct SongRecord {
  int64_t id = 0;
  // The real bytes of the path of the file holding the song: the song file itself, or the set.
  std::string path;
  // The entry's name inside the set ('/' separates its folders); empty for a loose file.
  std::string entry;
  SongKind kind = SongKind::kSpc;
  uint64_t size = 0;  // bytes of the song itself
  SongTags tags;

  bool InSet() const { return !entry.empty(); }
};

// "PATH" for a loose file, "SET.rsn:entry" for a song inside a set (real bytes).
std::string SongLocation(std::string_view path, std::string_view entry);

// Text for showing: every byte sequence that is not UTF-8 becomes U+FFFD.
std::string DisplayText(std::string_view bytes);

// The title to show: the tag's title, else the file or entry name without its folders.
std::string ShownTitle(const SongRecord& song);

// "m:ss" (or "h:mm:ss"); empty for 0.
std::string LengthText(int seconds);

// A count with thousands separated by commas: "12,345".
std::string CountText(int64_t n);

}  // namespace sorvel::library
