// The parts of the program that bring large libraries live in modules loaded
// only when they are needed, so that the song commands (--play, --render,
// --info) start with neither the toolkit nor the archive reader mapped:
//   libsorvel_window.so  the player window and wx/GTK: `sorvel`, `sorvel FILE`
//                        and the remote command words
//   libsorvel_sets.so    song sets in RAR archives (.rsn, .rar) and libarchive:
//                        --play, --render and --info on a set
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sorvel::cli {

// The window module's entry: runs the desktop program on argv (argv[1], when
// given, is the file or the command word) and returns the exit status.
using RunPlayerAppFunction = int (*)(int argc, char** argv);
inline constexpr char kRunPlayerAppSymbol[] = "SorvelRunPlayerApp";
inline constexpr char kWindowModuleName[] = "libsorvel_window.so";

// The set module's entry: the set command (see archive_command.h) on the
// arguments after the program name; its exit status, or -1 when the
// arguments are no set command.
using RunSetCommandFunction = int (*)(const std::vector<std::string>* args);
inline constexpr char kRunSetCommandSymbol[] = "SorvelRunSetCommand";
inline constexpr char kSetModuleName[] = "libsorvel_sets.so";

// Loads the window module and runs the desktop program. When the module cannot
// be loaded it says why on stderr and returns 1.
int RunWindowModule(int argc, char** argv);

// When an argument names a set (by its name, as the song commands tell kinds
// apart), loads the set module and runs the set command there; nothing when
// the arguments are no set command. A module that cannot be loaded is said on
// stderr with status 1.
std::optional<int> RunSetModule(const std::vector<std::string>& args);

}  // namespace sorvel::cli
