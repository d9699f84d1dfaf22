// The sorvel command: the headless front end over playback and the song files.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "modules.h"
#include "usage_text.h"

// Short of memory or of threads (an address-space limit, say), every mode ends with its message
// and the failure status instead of an abort.
int main(int argc, char** argv) try {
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
} catch (const std::bad_alloc&) {
  std::fputs("sorvel: not enough memory\n", stderr);
  return sorvel::cli::kExitFailed;
} catch (const std::system_error& error) {
  std::fprintf(stderr, "sorvel: %s\n", error.what());
  return sorvel::cli::kExitFailed;
}
