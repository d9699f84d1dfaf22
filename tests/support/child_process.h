// Child processes for the tests that run programs: a program with extra
// environment variables, its output sent to files, and wait with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_files.h"  // ReadWholeFile, for the output files

namespace sorvel::test {

struct ChildOptions {
  std::map<std::string, std::string> set_env;  // added to (or replacing in) the test's environment
  std::vector<std::string> unset_env;
  std::filesystem::path stdout_file;  // empty: /dev/null
  std::filesystem::path stderr_file;  // empty: /dev/null
};

// Starts argv[0] (looked up in PATH) with argv; -1 when it cannot be started.
pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options);

// The exit code, or nullopt when the child did not end within timeout (it is
// then killed) or ended by a signal.
std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds timeout);

// Sends SIGTERM, then SIGKILL if the child is still there after a grace time;
// reaps it.
void StopChild(pid_t pid);

std::optional<int> RunChild(const std::vector<std::string>& argv, const ChildOptions& options,
                            std::chrono::milliseconds timeout);

}  // namespace sorvel::test
