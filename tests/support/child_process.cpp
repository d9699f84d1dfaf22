/*
 * Starts programs with fork and execvp and collects them by polling waitpid, so a program that
 * hangs cannot hang its test. RunChild chains the start and the wait; a wait that runs out of time
 * hands the child to StopChild. Once either has reaped the child, its pid must not be used again.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace sorvel::test {

namespace {

void RedirectTo(const std::filesystem::path& path, int fd) {
  // If the open fails, the child keeps the stream it inherited.
  const int target = open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (target >= 0) {
    dup2(target, fd);
    close(target);
  }
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // In the child: only async-signal-safe work would be strictly right, but
  // the test process is single-threaded here apart from gtest's own state.
  for (const std::string& name : options.unset_env) unsetenv(name.c_str());
  for (const auto& [name, value] : options.set_env) setenv(name.c_str(), value.c_str(), 1);
  RedirectTo(options.stdout_file, STDOUT_FILENO);
  RedirectTo(options.stderr_file, STDERR_FILENO);
  setpgid(0, 0);  // its own group, so a stop reaches what it forks too
  execvp(args[0], args.data());
  // Reached only when execvp fails: _exit skips the exit handlers and buffered output copied from
  // the test, and WaitChild reports 127.
  _exit(127);
}

std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (done < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) {
      StopChild(pid);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void StopChild(pid_t pid) {
  // kill would take 0 or a negative pid as a whole group of processes.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    // Nonzero means reaped, or no such child; 100 rounds of 20 ms allow about two seconds before
    // SIGKILL.
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::optional<int> RunChild(const std::vector<std::string>& argv, const ChildOptions& options,
                            std::chrono::milliseconds timeout) {
  const pid_t pid = StartChild(argv, options);
  if (pid < 0) return std::nullopt;
  return WaitChild(pid, timeout);
}

}  // namespace sorvel::test
