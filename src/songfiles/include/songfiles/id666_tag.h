// The ID666 tag that SPC files carry between offsets 46 and 255: song, game, dumper, comment,
// date, play length, fade length, composer and the dumping program, each a fixed-width,
// zero-padded field.
//
// SongTag holds the texts as UTF-8: the readers convert each field from whatever the dumping tool
// wrote (UTF-8, Shift-JIS or Windows-1252, see tag_text.h) and the writers store UTF-8. A field
// whose text is unchanged is written back in its original bytes, so saving a tag never damages a
// Japanese field the user did not touch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "songfiles/song_title.h"

namespace sorvel {

struct SongTag {
  std::string songTitle;   // $2E, 32 bytes
  std::string gameTitle;   // $4E, 32 bytes
  std::string dumperName;  // $6E, 16 bytes
  std::string comments;    // $7E, 32 bytes
  std::string dumpDate;    // $9E, 10 bytes
  std::string lengthText;  // $A9, 3 bytes: play length in seconds; "0" or empty means no limit
  std::string fadeText;    // $AC, 4 bytes: fade-out length in milliseconds
  std::string artist;      // $B1, 32 bytes
  // $D2: the digit of the dumping program (0 unknown, 1 ZSNES, 2 SNES9x, 3 ZST2SPC). Read: no
  // value when the byte is not one of the four digits. Write: a value 0-9 is stored as its digit
  // and a zero byte; no value leaves the two bytes as they are.
  std::optional<int> dumpedFrom;
  uint8_t dumpedFromByte = 0;  // the byte at $D2 as read (the editor treats a zero byte as ZSNES)
};

// Each field's place in the file.
inline constexpr size_t kSongTitleOffset = 0x2E, kSongTitleWidth = 32;
inline constexpr size_t kGameTitleOffset = 0x4E, kGameTitleWidth = 32;
inline constexpr size_t kDumperNameOffset = 0x6E, kDumperNameWidth = 16;
inline constexpr size_t kCommentsOffset = 0x7E, kCommentsWidth = 32;
inline constexpr size_t kDumpDateOffset = 0x9E, kDumpDateWidth = 10;
inline constexpr size_t kLengthTextOffset = 0xA9, kLengthTextWidth = 3;
inline constexpr size_t kFadeTextOffset = 0xAC, kFadeTextWidth = 4;
inline constexpr size_t kArtistOffset = 0xB1, kArtistWidth = 32;
inline constexpr size_t kDumpedFromOffset = 0xD2;
// Clearing zeroes $D2-$D5; nothing at or after this offset is touched.
inline constexpr size_t kTagAreaEnd = 0xD6;

// All nine fields; a file that cannot be opened (or a field beyond the file's end) reads empty.
SongTag ReadSongTag(const std::string& path);
// Writes the nine fields in place (each field padded with zero bytes to its width, texts cut at
// a character boundary to fit). Never changes the file's length or any byte outside the fields
// (an extended tag after the image stays as it was). False, with nothing written and the reason in
// *why ("Permission denied", "not a regular file", "the file is too short to hold an ID666 tag",
// ...), when the file cannot be opened for writing, is not a regular file or is too short to
// hold the tag area; false with the reason also when the write itself fails.
bool WriteSongTag(const std::string& path, const SongTag& tag, std::string* why = nullptr);
// Empties the tag in place: zero texts, length "0", $D2-$D5 zero. Same failures as WriteSongTag.
bool ClearSongTag(const std::string& path, std::string* why = nullptr);

// The song title only (UTF-8); empty means the file has no tag.
std::string ReadTagTitle(const std::string& path);

}  // namespace sorvel
