/*
 * Builds the title line and caption for a song. Both SongTitleOf forms work out the kind and tag
 * title and leave the wording to MakeSongTitle, which starts with the path in both texts and
 * changes them only when displayName is set.
 */
#include "songfiles/song_title.h"

#include "songfiles/id666_tag.h"
#include "songfiles/song_file.h"

namespace sorvel {

SongTitle MakeSongTitle(std::string_view path, std::string_view tagTitle, bool displayName, SongFileKind kind,
                        TitleForm form) {
  const std::string plainCaption = kCaptionPrefix + std::string(path);
  SongTitle title{std::string(path), plainCaption};
  if (!displayName) return title;
  switch (kind) {
    case SongFileKind::kSpc:
      // Without a tag title, "a.spc" stays the title line and the caption becomes "Sorvel - a.spc-
      // No ID666 Tag". With one, the title line changes and the caption keeps the path.
      if (tagTitle.empty()) {
        title.caption += kNoTagSuffix;
      } else {
        title.titleField = std::string(tagTitle);
      }
      break;
    case SongFileKind::kState:
      // Save states carry no tag: the caption says so when the file starts.
      if (form == TitleForm::kLoad) title.caption += kNoTagSuffix;
      break;
    case SongFileKind::kArchive:
    case SongFileKind::kOther: break;
  }
  return title;
}

SongTitle UnplayableSongTitle(std::string_view path, std::string_view reason) {
  std::string text(path);
  text.append(" could not be played: ").append(reason);
  return SongTitle{text, kCaptionPrefix + text};
}

SongTitle SongTitleOf(const std::string& path, bool displayName, TitleForm form) {
  const SongFileKind kind = SongFileKindOf(path);
  // With displayName off, MakeSongTitle returns before it looks at the tag title, so ReadTagTitle
  // is not called.
  const std::string tagTitle = (displayName && kind == SongFileKind::kSpc) ? ReadTagTitle(path) : std::string();
  return MakeSongTitle(path, tagTitle, displayName, kind, form);
}

SongTitle SongTitleOf(const SongFile& song, bool displayName, TitleForm form) {
  return MakeSongTitle(song.path, song.kind == SongFileKind::kSpc ? song.tag.songTitle : std::string(), displayName,
                       song.kind, form);
}

}  // namespace sorvel
