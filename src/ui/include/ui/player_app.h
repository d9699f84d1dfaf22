// The desktop program's entry: `sorvel` and `sorvel FILE` open the player
// window (or hand FILE to the copy already running).
#pragma once

namespace sorvel::ui {

// Whether a desktop session is there to show a window on (DISPLAY or WAYLAND_DISPLAY).
bool HasDesktop();

// Runs the player: argv[1], when given, is the file to play or the command for
// the running copy. Returns the process's exit status. Without a desktop it
// says so in one line and returns 1.
int RunPlayerApp(int argc, char** argv);

}  // namespace sorvel::ui
