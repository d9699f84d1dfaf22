// What `sorvel --help` prints: every form of the command line.
#pragma once

namespace sorvel::cli {

const char* UsageText();

}  // namespace sorvel::cli
