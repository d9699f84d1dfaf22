// The command-line modes. Each takes the arguments that follow the program name
// (its own mode flag included) and returns the process exit code.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"

namespace sorvel::cli {

// What a song set tells the render of one of its songs.
struct RenderContext {
  int set_track = 0;  // the song's place in the set, from 1; 0 for a song on its own
};

// The options of --render (the set form takes the same).
extern const std::vector<OptionRule> kRenderOptions;

int RunRenderCommand(const std::vector<std::string>& args, const RenderContext& context = {});
int RunPlayCommand(const std::vector<std::string>& args);
int RunInfoCommand(const std::vector<std::string>& args);

}  // namespace sorvel::cli
