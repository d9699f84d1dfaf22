#include <cstdio>

#include "cli/command_line.h"
#include "cli/commands.h"

namespace sorvel::cli {

int RunInfoCommand(const std::vector<std::string>&) {
  std::fprintf(stderr, "sorvel: --info is not available in this build yet\n");
  return kExitFailed;
}

}  // namespace sorvel::cli
