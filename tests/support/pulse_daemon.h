// A PulseAudio server of the test's own: a daemon with one null sink in a
// private runtime folder, for tests that play sound and record what reached
// the sink (from its monitor, "<sink>.monitor").
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace sorvel::test {

inline constexpr char kTestSink[] = "sorvel_test";

// The client variables that could point a program at another server.
std::vector<std::string> PulseClientVariables();

// The daemon lives exactly as long as this object, however the test ends.
class PulseDaemon {
 public:
  // `env` must set XDG_RUNTIME_DIR, PULSE_RUNTIME_PATH and HOME to private
  // folders (the daemon keeps its socket and pid file in PULSE_RUNTIME_PATH);
  // its log goes to `logFolder`. The null sink runs at `rate`, stereo.
  PulseDaemon(const ChildOptions& env, const std::filesystem::path& logFolder, int rate);
  ~PulseDaemon();
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  bool Ready() const { return ready_; }
  std::string Log() const;
  // Ends the daemon at once, as a crashed or killed sound server ends.
  void Kill();

 private:
  std::filesystem::path logFolder_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace sorvel::test
