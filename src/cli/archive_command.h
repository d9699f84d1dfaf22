// The command-line modes on song sets shipped as RAR archives (.rsn, .rar):
//   sorvel --info SET.rsn              the tag of every song inside
//   sorvel --play SET.rsn [--seconds N] [--core 0|1|2]
//                                      plays the songs one after another, in the playlist's order,
//                                      each announced on stdout as "[1/3] entry"
//   sorvel --render SET.rsn -o DIR/ [render options]
//                                      renders each song to DIR/<entry>.wav
// Songs are the entries the playlist would list (playable names that can be extracted), sorted
// as the playlist sorts them; each is extracted into a private temporary folder, removed at the
// end. An archive that cannot be read completely is refused before any work, with a message
// naming the fault, and exit status 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sorvel::cli {

// When `args` (the arguments after the program name) run --info, --play or --render (or name a
// bare FILE) on an archive, carries the command out and returns its exit status; otherwise
// returns nothing and the song commands take the arguments.
std::optional<int> RunArchiveCommand(const std::vector<std::string>& args);

}  // namespace sorvel::cli
