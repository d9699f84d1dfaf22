// What an encoded render says about its song: the tags it carries, and for a song set the name
// of each song's file, "NN - Title.flac".
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "encoded_file.h"

namespace sorvel::cli {

// The tags of the song at `path`: title, game (album), artist and comments, from its extended
// (xid6) tag where that holds them (its texts are not cut to the ID666 field widths), else from
// the ID666 tag; the date is the xid6 copyright year, else the ID666 dump date (one written
// "MM/DD/YYYY" becomes "YYYY-MM-DD"); the file's own name is the title when no tag has one. The
// track number is the xid6 OST track when the song has one, else `setTrack` (its place in a set,
// from 1), else none.
EncodedTags SongTagsFor(const std::string& path, int setTrack);

// `name` made into one file name that every common file system takes: no '/', '\', ':', '*',
// '?', '"', '<', '>', '|' or control characters (each becomes '_'), no leading or trailing spaces
// or dots, valid UTF-8 (a bad byte becomes '_'), at most kMaxNameBytes bytes; `fallback` when
// nothing is left.
std::string SafeFileName(std::string_view name, std::string_view fallback);
inline constexpr size_t kMaxNameBytes = 200;

// "NN - Title.ext" for track `track` of a set (at least two digits), with " (2)", " (3)", ...
// before the extension when `taken` already holds the name (compared without regard to ASCII
// case, as FAT and NTFS do); the name given is added to `taken`.
std::string SetSongFileName(int track, std::string_view title, std::string_view extension,
                            std::set<std::string>& taken);

}  // namespace sorvel::cli
