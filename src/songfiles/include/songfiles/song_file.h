// One song file, read once: its bytes, its kind, its ID666 tag and its extended (xid6) tag. Every
// user of a song (playback control, the command line, the playlist, the library) decides from this
// object instead of opening the file again for each question.
//
// The extended tag is the chunk some dumping tools append after the 66,048-byte image, at $10200:
// the text "xid6", a 32-bit chunk size (the bytes after these eight), then sub-chunks of an id
// byte, a type byte and a 16-bit field. Type 0 keeps its value in that field; type 1 (text) and
// type 4 (a 32-bit integer) have that many bytes of data after the header, padded with zero bytes
// to a multiple of four.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulation/sound_unit.h"
#include "songfiles/id666_tag.h"
#include "songfiles/song_kind.h"

namespace sorvel {

// Where the extended tag starts in an SPC file, and the clock its lengths count in.
inline constexpr size_t kXid6Offset = 0x10200;
inline constexpr uint32_t kXid6TicksPerSecond = 64000;

// The extended tag; a field is empty when the chunk does not hold it. Texts are UTF-8 (converted
// as ID666 texts are, see tag_text.h).
struct Xid6Tag {
  std::optional<std::string> song;        // $01
  std::optional<std::string> game;        // $02
  std::optional<std::string> artist;      // $03
  std::optional<std::string> dumper;      // $04
  std::optional<uint32_t> date;           // $05, the date dumped as the number yyyymmdd
  std::optional<uint8_t> emulator;        // $06, the dumping program (0 unknown, 1 ZSNES, 2 Snes9x, ...)
  std::optional<std::string> comments;    // $07
  std::optional<std::string> ostTitle;    // $10, the official soundtrack's title
  std::optional<uint8_t> ostDisc;         // $11
  std::optional<uint16_t> ostTrack;       // $12, track number in the high byte, an optional letter in the low
  std::optional<std::string> publisher;   // $13
  std::optional<uint16_t> copyrightYear;  // $14
  std::optional<uint32_t> introTicks;     // $30, lengths in 1/64000 s
  std::optional<uint32_t> loopTicks;      // $31
  std::optional<uint32_t> endTicks;       // $32
  std::optional<uint32_t> fadeTicks;      // $33
  std::optional<uint8_t> mutedVoices;     // $34, one bit per voice, bit 0 voice 0
  std::optional<uint8_t> loopCount;       // $35, how many times the loop plays
  std::optional<uint32_t> amplification;  // $36, a gain in 16.16 fixed point ($10000 is 1)

  bool operator==(const Xid6Tag&) const = default;
};

struct SongFile {
  std::string path;  // as given (for an archive entry, the name it was made with)
  SongFileKind kind = SongFileKind::kOther;
  // The file's bytes, up to what its kind can use: an SPC file's image and extended tag, the
  // sound-unit part of a save state or movie; none for archives and other kinds.
  std::vector<uint8_t> bytes;
  SongTag tag;          // the ID666 fields of an SPC file (empty for other kinds)
  bool hasTag = false;  // an SPC file whose header says an ID666 tag follows (byte $23 is 26)
  std::optional<Xid6Tag> xid6;
};

struct SongFileRead {
  std::optional<SongFile> song;
  std::string error;  // when there is no song: why, for messages ("No such file or directory", ...)
};

// The most an SPC file's read takes: the image and an extended tag of up to 64 KiB (real ones hold
// a few hundred bytes). A save state or movie gives at most its sound-unit part.
inline constexpr size_t kXid6MaxChunkSize = 0x10000;
inline constexpr size_t kSpcReadLimit = kXid6Offset + 8 + kXid6MaxChunkSize;

// Opens path once, without waiting (a FIFO with no writer cannot hold it up), and refuses what is
// not a regular file; then reads as much of it as its kind (told by the name) can use and parses
// the tags. The errors are "No such file or directory" and the like for a path that does not
// open, "Is a directory", "not a regular file (a FIFO, device or socket is never read)", and
// "cannot be read (...)" for a read error.
SongFileRead ReadSongFile(const std::string& path);

// The same object made from bytes already in memory (an archive entry, say); the kind is told by
// name, and bytes beyond what the kind uses are dropped.
SongFile SongFileFromBytes(std::string name, std::vector<uint8_t> bytes);

// The ID666 fields of an SPC file's bytes; fields beyond the end of the bytes read empty.
SongTag ParseSongTag(std::span<const uint8_t> bytes);

// The extended tag of an SPC file's bytes (the whole file, from offset 0); nullopt when there is
// no "xid6" header at $10200. A sub-chunk cut off by the end of the chunk or of the bytes ends
// the parse, keeping what came before it.
std::optional<Xid6Tag> ParseXid6(std::span<const uint8_t> bytes);

// The chunk ParseXid6 reads back as `tag`, header included (for tools and tests that make files).
std::vector<uint8_t> Xid6ChunkBytes(const Xid6Tag& tag);

// The play length as the tag holds it: the decimal text of the length field, or with
// `binaryLength` (the SPCAmp form) the 16-bit little-endian number at $A9 written as decimal text.
// Empty when the bytes do not reach it. Playback's length rule (playback/song_length.h) decides
// from it.
std::string PlayLengthText(const SongFile& song, bool binaryLength);

// Why no loader plays this kind: "is an archive; extract the song from it first" or "not an SPC
// file (.spc, .sp1-.sp9) or a ZSNES save state or movie (.zst, .zmv, ...)"; empty for the two
// kinds the loaders take.
std::string SongKindProblem(SongFileKind kind);

// How many bytes a whole image of the kind holds (the extended tag of an SPC file not counted);
// 0 for kinds no loader plays.
size_t SongImageSize(SongFileKind kind);

// The SPC header text at the start of the bytes.
bool HasSpcSignature(const SongFile& song);

// Why the player does not start this song, or empty: a kind no loader plays (SongKindProblem),
// an SPC file without the header text ("no SPC signature": text or other junk named like a song),
// or bytes that end before the whole image ("truncated (300 of 66048 bytes)"). The loaders
// themselves take any bytes; this is the player's own judgement.
std::string SongPlayProblem(const SongFile& song);

// Loads the song into the unit with the loader of its kind (SPC file, or save state and movie);
// false for other kinds, with the unit untouched. The parts of the snapshot the bytes do not reach
// are zero.
bool LoadSongFile(SoundUnit& unit, const SongFile& song);

// ReadSongFile then LoadSongFile: false when the file cannot be read or is not a song kind.
bool LoadSongFile(SoundUnit& unit, const std::string& path);

}  // namespace sorvel
