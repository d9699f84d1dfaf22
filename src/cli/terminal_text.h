// Text from song files on its way to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace sorvel::cli {

// Tag texts come from the file: control characters (C0, DEL and, in UTF-8,
// C1) become '?', so a title cannot move the cursor, retitle, recolour or
// clear the terminal. Every mode prints tag text through this.
std::string TerminalSafe(std::string_view text);

}  // namespace sorvel::cli
