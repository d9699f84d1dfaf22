#include "playback/wait_pumping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace sorvel {
namespace {

// The wait ends only after the user-interface thread has pumped a few times,
// and a handler run by the pump waits in turn: nothing may deadlock and the
// pumping must go on throughout.
class PumpCountingHost : public PlayerHost {
 public:
  std::string TitleLine() const override { return ""; }
  void SetTitleLine(const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void ShowTime(const std::string&) override {}
  void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
  void RestartLevelDisplay() override {}
  void ShowOpenFileDialog() override {}
  void UpdateTitleMarquee() override {}
  void PumpEvents() override {
    const int count = ++pumps;
    if (count == 1) WaitPumping(*this, 5);  // a nested wait, as a timer tick inside a fade does
    std::lock_guard<std::mutex> hold(lock);
    pumped.notify_all();
  }
  void SleepFor(int32_t milliseconds) override {
    std::unique_lock<std::mutex> hold(lock);
    const int needed = pumps.load() + 3;
    pumped.wait(hold, [&] { return pumps.load() >= needed; });
    slept += milliseconds;
  }

  std::atomic<int> pumps{0};
  std::atomic<int> slept{0};
  std::mutex lock;
  std::condition_variable pumped;
};

TEST(WaitPumping, KeepsPumpingUntilTheWaitEndsAndAllowsNesting) {
  PumpCountingHost host;
  WaitPumping(host, 100);
  EXPECT_GE(host.pumps.load(), 3);
  EXPECT_EQ(host.slept.load(), 105);
}

}  // namespace
}  // namespace sorvel
