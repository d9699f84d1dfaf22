// The title line and caption text made for the loaded song.
#pragma once

#include <string>
#include <string_view>

#include "songfiles/song_kind.h"

namespace sorvel {

struct SongFile;

// When the title is worked out: as a file starts playing, or again when the options change.
enum class TitleForm { kLoad, kRefresh };

struct SongTitle {
  std::string titleField;  // the title line
  std::string caption;     // the caption: "Sorvel - " and the song
};

inline constexpr char kCaptionPrefix[] = "Sorvel - ";
inline constexpr char kNoTagSuffix[] = "- No ID666 Tag";

// `displayName` is the setting "DisName"; `tagTitle` is the song title of an SPC file's tag (empty
// when it has none; ignored for other kinds). The current-file placeholder "No File Loaded." is a
// path like any other here.
SongTitle MakeSongTitle(std::string_view path, std::string_view tagTitle, bool displayName, SongFileKind kind,
                        TitleForm form);

// The title line and caption of a file the player did not start: "<path> could not be played:
// <reason>" in both (the caption after "Sorvel - ").
SongTitle UnplayableSongTitle(std::string_view path, std::string_view reason);

// The same as MakeSongTitle, reading the tag title of `path` when an SPC file's title is wanted.
SongTitle SongTitleOf(const std::string& path, bool displayName, TitleForm form);
// The same for a song already read.
SongTitle SongTitleOf(const SongFile& song, bool displayName, TitleForm form);

}  // namespace sorvel
