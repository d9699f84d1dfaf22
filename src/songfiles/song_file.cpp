/*
 * Turns a path or a block of bytes into a SongFile, judges whether it can be played and passes it
 * to the loader of its kind. Reading from disk ends in SongFileFromBytes, so files and archive
 * entries are cut and parsed by the same code. The kind, taken from the name, sets the read limit
 * and picks the parsing and the loader.
 */
#include "songfiles/song_file.h"

#include <algorithm>

#include "song_bytes.h"
#include "songfiles/spc_layout.h"
#include "songfiles/spc_loader.h"
#include "songfiles/state_loader.h"

namespace sorvel {
namespace {

// The header byte that says whether an ID666 tag follows the registers.
constexpr uint8_t kTagFollows = 26;

// How much of a file of this kind is worth reading: its image, and an SPC file's extended tag
// after it; nothing of a kind no loader plays.
size_t ReadLimit(SongFileKind kind) { return kind == SongFileKind::kSpc ? kSpcReadLimit : SongImageSize(kind); }

}  // namespace

SongFile SongFileFromBytes(std::string name, std::vector<uint8_t> bytes) {
  SongFile song;
  // Worked out before name is moved from on the next line.
  song.kind = SongFileKindOf(name);
  song.path = std::move(name);
  // The limit is 0 for archives and other kinds, which drops their bytes. The min keeps resize
  // from padding short input with zeros, which SongPlayProblem would then count as a whole image.
  bytes.resize(std::min(bytes.size(), ReadLimit(song.kind)));
  song.bytes = std::move(bytes);
  if (song.kind == SongFileKind::kSpc) {
    song.tag = ParseSongTag(song.bytes);
    // The size test guards the index: 35 bytes end just before the mark at offset 35, so hasTag
    // stays false.
    song.hasTag = song.bytes.size() > kSpcTagMarkOffset && song.bytes[kSpcTagMarkOffset] == kTagFollows;
    song.xid6 = ParseXid6(song.bytes);
  }
  return song;
}

SongFileRead ReadSongFile(const std::string& path) {
  SongFileRead result;
  // The limit for an SPC file is 66,048 + 8 + 65,536 = 131,592 bytes. A path with limit 0 is still
  // opened, so a missing archive gives an error.
  SongBytes read = ReadSongBytes(path, ReadLimit(SongFileKindOf(path)));
  if (!read.bytes) {
    result.error = std::move(read.error);
    return result;
  }
  result.song = SongFileFromBytes(path, std::move(*read.bytes));
  return result;
}

std::string SongKindProblem(SongFileKind kind) {
  switch (kind) {
    case SongFileKind::kSpc:
    case SongFileKind::kState: return {};
    case SongFileKind::kArchive: return "is an archive; extract the song from it first";
    case SongFileKind::kOther: break;
  }
  return "not an SPC file (.spc, .sp1-.sp9) or a ZSNES save state or movie (.zst, .zmv, ...)";
}

size_t SongImageSize(SongFileKind kind) {
  switch (kind) {
    case SongFileKind::kSpc: return kSpcFileSize;
    case SongFileKind::kState: return kStateImageEnd;
    case SongFileKind::kArchive:
    case SongFileKind::kOther: break;
  }
  return 0;
}

bool HasSpcSignature(const SongFile& song) {
  return song.bytes.size() >= kSpcSignatureTextLength &&
         std::equal(song.bytes.begin(), song.bytes.begin() + kSpcSignatureTextLength, kSpcSignature);
}

std::string SongPlayProblem(const SongFile& song) {
  // Must come before the length test: kinds no loader plays have an image size of 0, so no length
  // would look truncated.
  if (std::string problem = SongKindProblem(song.kind); !problem.empty()) return problem;
  if (song.kind == SongFileKind::kSpc && !HasSpcSignature(song)) return "no SPC signature";
  const size_t whole = SongImageSize(song.kind);
  if (song.bytes.size() < whole)
    return "truncated (" + std::to_string(song.bytes.size()) + " of " + std::to_string(whole) + " bytes)";
  return {};
}

bool LoadSongFile(SoundUnit& unit, const SongFile& song) {
  switch (song.kind) {
    case SongFileKind::kSpc: LoadSpcImage(unit, song.bytes); return true;
    case SongFileKind::kState: LoadStateImage(unit, song.bytes); return true;
    case SongFileKind::kArchive:
    case SongFileKind::kOther: break;
  }
  return false;
}

bool LoadSongFile(SoundUnit& unit, const std::string& path) {
  const SongFileRead read = ReadSongFile(path);
  return read.song && LoadSongFile(unit, *read.song);
}

}  // namespace sorvel
