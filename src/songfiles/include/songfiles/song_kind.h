// What kind of song file a path names, told by its extension (loading one with the loader for
// its kind is in song_file.h).
#pragma once

#include <string>
#include <string_view>

namespace sorvel {

enum class SongFileKind { kSpc, kState, kArchive, kOther };

// The third-to-last character of the path, in any case: 's' for SPC files
// (.spc, .sp1-.sp9), 'z' for ZSNES save states and movies (.zst, .zs1-.zs9,
// .zmv, .zm1-.zm9), 'r' for RAR archives; anything else, and paths shorter
// than three characters, are kOther.
SongFileKind SongFileKindOf(std::string_view path);

}  // namespace sorvel
