// The meter's timer and the title's cross-thread hand-over on a GLib main loop, without a window.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ui/main_loop_source.h"

namespace sorvel::ui {
namespace {

using namespace std::chrono_literals;

// Runs the default main context until `done` or the deadline; true when done.
template <typename Done>
bool RunLoopUntil(Done done, std::chrono::milliseconds deadline = 5s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(MainLoopTimer, TicksUntilATickStopsIt) {
  int ticks = 0;
  MainLoopTimer timer([&] {
    if (++ticks == 3) timer.Stop();
  });
  timer.Start(1);
  ASSERT_TRUE(RunLoopUntil([&] { return ticks == 3; }));
  EXPECT_FALSE(timer.IsRunning());
  // Further turns of the loop bring no tick of a stopped timer.
  for (int i = 0; i < 20; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(ticks, 3);
}

TEST(MainLoopTimer, ATickThatRestartsItKeepsOneTimerRunning) {
  int ticks = 0;
  MainLoopTimer timer([&] {
    ++ticks;
    timer.Start(1);
  });
  timer.Start(1);
  ASSERT_TRUE(RunLoopUntil([&] { return ticks >= 5; }));
  EXPECT_TRUE(timer.IsRunning());
  timer.Stop();
  const int stoppedAt = ticks;
  for (int i = 0; i < 20; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  // A source left behind by a restart would tick on.
  EXPECT_EQ(ticks, stoppedAt);
}

TEST(MainLoopSignal, EveryPostFromAnyThreadIsAnsweredByALaterArrival) {
  std::atomic<int> posted{0};
  std::atomic<int> seenAtLastArrival{-1};
  int arrivals = 0;
  MainLoopSignal signal([&] {
    ++arrivals;
    seenAtLastArrival = posted.load();
  });
  constexpr int kThreads = 4, kPosts = 500;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPosts; ++i) {
        ++posted;
        signal.Post();
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  // The last post was made after every count: some arrival must come after it.
  EXPECT_TRUE(RunLoopUntil([&] { return seenAtLastArrival.load() == kThreads * kPosts; }))
      << "the last posts were never answered";
  EXPECT_GE(arrivals, 1);
  EXPECT_LE(arrivals, kThreads * kPosts);
}

TEST(MainLoopSignal, AnArrivalStillWaitingIsDroppedWithTheSignal) {
  int arrivals = 0;
  auto signal = std::make_unique<MainLoopSignal>([&] { ++arrivals; });
  signal->Post();
  signal.reset();
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(arrivals, 0);
}

}  // namespace
}  // namespace sorvel::ui
