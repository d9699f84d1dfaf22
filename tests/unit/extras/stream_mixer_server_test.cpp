// The mixer against a PulseAudio server of the test's own that goes away and comes back, as a
// server does when the desktop restarts it: the sliders and the level meter must follow it back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "extras/stream_mixer.h"
#include "support/pulse_daemon.h"
#include "support/scratch_folder.h"

namespace sorvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(StreamMixerServer, TheMixerAndItsMeterComeBackWhenTheServerRestarts) {
  test::ScratchFolder scratch;
  const fs::path& root = scratch.Path();
  for (const char* sub : {"run/pulse", "home", "log1", "log2"}) fs::create_directories(root / sub);
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  test::ChildOptions env;
  env.set_env = {{"XDG_RUNTIME_DIR", (root / "run").string()},
                 {"PULSE_RUNTIME_PATH", (root / "run" / "pulse").string()},
                 {"HOME", (root / "home").string()}};
  env.unset_env = test::PulseClientVariables();
  // The mixer runs in this process: it must find the test's server, never the user's.
  for (const auto& [name, value] : env.set_env) ::setenv(name.c_str(), value.c_str(), 1);
  for (const std::string& name : env.unset_env) ::unsetenv(name.c_str());

  auto daemon = std::make_unique<test::PulseDaemon>(env, root / "log1", 32000);
  if (!daemon->Ready()) GTEST_SKIP() << "no PulseAudio server could be started: " << daemon->Log();

  StreamMixer mixer(/*meterMonitor=*/true, {});
  ASSERT_TRUE(WaitFor([&] { return mixer.Connected(); }, 10s));
  ASSERT_TRUE(WaitFor([&] { return mixer.TakeMonitorPeak() >= 0; }, 10s)) << "no monitor of the sink";

  daemon->Kill();
  daemon.reset();
  ASSERT_TRUE(WaitFor([&] { return !mixer.Connected(); }, 10s)) << "the lost server went unnoticed";
  EXPECT_LT(mixer.TakeMonitorPeak(), 0) << "the meter still reads the lost server's monitor";

  daemon = std::make_unique<test::PulseDaemon>(env, root / "log2", 32000);
  ASSERT_TRUE(daemon->Ready()) << daemon->Log();
  EXPECT_TRUE(WaitFor([&] { return mixer.Connected(); }, 15s)) << "the mixer did not connect to the new server";
  EXPECT_TRUE(WaitFor([&] { return mixer.TakeMonitorPeak() >= 0; }, 15s)) << "the meter did not come back";
}

}  // namespace
}  // namespace sorvel
