#include "support/pulse_daemon.h"

#include <signal.h>

#include <sys/wait.h>

#include <chrono>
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
  // In the foreground, as a child of the test, so that it is reaped when stopped. As root
  // the daemon warns that it is meant for --system, but runs.
  pid_ = StartChild(
      {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--disable-shm=yes",
       "--log-target=file:" + (logFolder / "pulseaudio.log").string(),
       "--load=module-null-sink sink_name=" + std::string(kTestSink) + " rate=" + std::to_string(rate) + " channels=2",
       "--load=module-native-protocol-unix"},
      options);
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) != 0) {  // it gave up
      pid_ = -1;
      return;
    }
    if (RunChild({"pactl", "info"}, env, seconds(5)) == 0) {
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
}

PulseDaemon::~PulseDaemon() {
  if (pid_ > 0) StopChild(pid_);
}

void PulseDaemon::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string PulseDaemon::Log() const {
  return ReadWholeFile(logFolder_ / "pulseaudio.err") + ReadWholeFile(logFolder_ / "pulseaudio.log");
}

}  // namespace sorvel::test
