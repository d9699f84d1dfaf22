// The command-line modes. Each takes the arguments that follow the program name
// (its own mode flag included) and returns the process exit code.
#pragma once

#include <string>
#include <vector>

namespace sorvel::cli {

int RunRenderCommand(const std::vector<std::string>& args);
int RunPlayCommand(const std::vector<std::string>& args);
int RunInfoCommand(const std::vector<std::string>& args);

}  // namespace sorvel::cli
