// Reading a folder for the playlist. Both listings return names only (no folder part), sorted
// as the list box keeps them. A folder that cannot be read, or that vanishes while it is read,
// gives what was read so far (usually nothing); listing never fails loudly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sorvel::playlist {

// Every entry of `folder` whose name is playable (IsPlayableName): files, and sub-folders or
// other entries whose names have that shape, as a plain search of the folder returns them.
std::vector<std::string> ListPlayableEntries(const std::filesystem::path& folder);

// The files of a folder dropped on the playlist: regular files (a link is followed) whose names
// match "*.sp*"; folders are not listed.
std::vector<std::string> ListDroppedFolder(const std::filesystem::path& folder);

}  // namespace sorvel::playlist
