// sorvel --library add DIR... | remove DIR | folders | scan | find WORDS... [--json], and songs
// inside sets named "SET.rsn:entry" for --play, --render and --info.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sorvel::cli {

int RunLibraryCommand(const std::vector<std::string>& args);

// --play, --render or --info with a song named "SET.rsn:entry" (a set file, a colon, the entry's
// name): the entry is extracted to a temporary folder, the mode runs on it, and the folder goes.
// Nothing when no argument names a song in a set.
std::optional<int> RunSetEntryCommand(const std::vector<std::string>& args);

}  // namespace sorvel::cli
