#include "support/pulse_daemon.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace sorvel::test {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::vector<std::string> PulseClientVariables() {
  return {"PULSE_SERVER", "PULSE_SINK", "PULSE_COOKIE", "PULSE_CLIENTCONFIG"};
}

PulseDaemon::PulseDaemon(const ChildOptions& env, const std::filesystem::path& logFolder, int rate)
    : logFolder_(logFolder) {
  ChildOptions options = env;
  options.stderr_file = logFolder / "pulseaudio.err";
  // As root the daemon warns that it is meant for --system, but runs.
  const auto started = RunChild(
      {"pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n", "--use-pid-file=yes", "--disable-shm=yes",
       "--log-target=file:" + (logFolder / "pulseaudio.log").string(),
       "--load=module-null-sink sink_name=" + std::string(kTestSink) + " rate=" + std::to_string(rate) +
           " channels=2",
       "--load=module-native-protocol-unix"},
      options, seconds(20));
  if (started != 0) return;
  const auto runtime = env.set_env.find("PULSE_RUNTIME_PATH");
  if (runtime == env.set_env.end()) return;
  pid_ = std::atoi(ReadWholeFile(std::filesystem::path(runtime->second) / "pid").c_str());
  ready_ = pid_ > 0 && RunChild({"pactl", "info"}, env, seconds(10)) == 0;
}

PulseDaemon::~PulseDaemon() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100 && kill(pid_, 0) == 0; ++i) std::this_thread::sleep_for(milliseconds(20));
  if (kill(pid_, 0) == 0) kill(pid_, SIGKILL);
}

std::string PulseDaemon::Log() const {
  return ReadWholeFile(logFolder_ / "pulseaudio.err") + ReadWholeFile(logFolder_ / "pulseaudio.log");
}

}  // namespace sorvel::test
