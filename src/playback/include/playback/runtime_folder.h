// The folder for the player's sockets and lock files: the single-instance lock
// and the command service's socket. Only the user who runs the player may enter
// it, so nobody else can connect to the service or take the lock.
#pragma once

#include <string>

namespace sorvel {

// $XDG_RUNTIME_DIR/sorvel, made with mode 0700 when absent. When XDG_RUNTIME_DIR
// is unset, empty or not absolute: "sorvel-<uid>" in the temporary folder
// ($TMPDIR, else /tmp). The folder must be a real folder (not a link), owned by
// this user, with no access for group or others; otherwise it is refused: the
// result is empty and `error` (when given) says why, naming the folder.
std::string RuntimeFolder(std::string* error = nullptr);

}  // namespace sorvel
