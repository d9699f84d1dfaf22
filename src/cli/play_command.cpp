#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"

namespace sorvel::cli {

int RunPlayCommand(const std::vector<std::string>&) {
  std::fprintf(stderr, "sorvel: --play is not available in this build yet\n");
  return kExitFailed;
}

}  // namespace sorvel::cli
