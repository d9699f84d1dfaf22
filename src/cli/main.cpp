// The sorvel command: the headless front end over playback and the song files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "modules.h"
#include "usage_text.h"

int main(int argc, char** argv) {
  using namespace sorvel::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  // No option: the player window, on FILE when one is given.
  if (args.empty() || args[0].size() < 2 || args[0][0] != '-') return RunWindowModule(argc, argv);
  const std::string& mode = args[0];
  if (mode == "--help" || mode == "-h") {
    std::fputs(UsageText(), stdout);
    return kExitDone;
  }
  if (mode == "--version") {
    std::printf("sorvel %s\n", SORVEL_VERSION);
    return kExitDone;
  }
  if (const auto status = RunSetModule(args)) return *status;
  if (mode == "--render") return RunRenderCommand(args);
  if (mode == "--play") return RunPlayCommand(args);
  if (mode == "--info") return RunInfoCommand(args);
  return UsageError("unknown option '" + mode + "' (see --help)");
}
