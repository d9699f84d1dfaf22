// Which names the playlist shows, and in what order.
//
// Song files are told by the shape of their name, not by reading them: a name is playable when
// the two characters before its last character are "sp" (SPC files: .spc, .sp1 to .sp9), "zs"
// (ZSNES save states: .zst, .zs1 to .zs9) or "zm" (ZSNES movies: .zmv, .zm1 to .zm9), without
// regard to case. Any other name of that shape counts too, and so does a folder so named: the
// listing looks at names only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvel::playlist {

bool IsPlayableName(std::string_view name);

// A folder dropped on the playlist lists only names matching "*.sp*" (no save states or movies),
// without regard to case: some ".sp" followed by anything, after at least nothing.
bool MatchesDroppedFolderPattern(std::string_view name);

// The list box keeps its rows sorted without regard to ASCII case; names that differ only in
// case keep a fixed order (byte order) so the listing never depends on the order of the folder.
bool RowComesBefore(std::string_view a, std::string_view b);
void SortRows(std::vector<std::string>& rows);

// ASCII case-insensitive equality, the comparison the playlist uses for folders typed in the
// path field and for entry names inside an archive.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace sorvel::playlist
