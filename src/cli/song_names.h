// What an encoded render says about its song: the tags it carries, and for a song set the name
// of each song's file, "NN - Title.flac".
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "encoded_file.h"

namespace sorvel::cli {

// The tags of the song at `path`: title, game (album), artist, comments and dump date from its
// ID666 tag (a date written "MM/DD/YYYY" becomes "YYYY-MM-DD"); the file's own name is the title
// when the tag has none. The track number is the song's own when its tag has one (TagTrackNumber),
// else `setTrack` (its place in a set, from 1), else none.
EncodedTags SongTagsFor(const std::string& path, int setTrack);

// The track number the song's own tag gives, 0 when it gives none. This is where the extended
// (xid6) tag's OST track number comes in: the ID666 fields carry none.
int TagTrackNumber(const std::string& path);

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
