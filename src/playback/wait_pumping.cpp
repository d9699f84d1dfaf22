#include "wait_pumping.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace sorvel {

void WaitPumping(PlayerHost& host, int32_t milliseconds) {
  std::atomic<bool> elapsed{false};  // set once by the timer thread, like a manual-reset event
  std::thread timer;
  try {
    timer = std::thread([&host, &elapsed, milliseconds] {
      host.SleepFor(milliseconds);
      elapsed.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    // No thread to be had: wait on this one instead, without pumping.
    host.SleepFor(milliseconds);
    return;
  }
  while (!elapsed.load(std::memory_order_acquire)) host.PumpEvents();
  timer.join();
}

}  // namespace sorvel
