// MainLoopTimer and MainLoopSignal: a timer and a cross-thread hand-over on the toolkit's own
// GLib main loop, for the controls that act many times a second (the level meter, the scrolling
// title). A wxTimer or CallAfter also wakes wx's idle pass after each event (idle events to
// every window, the log flushed, one more turn of the loop), which at thirty events a second
// costs more than the work itself; these run the work and nothing else.
#pragma once

#include <functional>
#include <mutex>

namespace sorvel::ui {

// Calls `tick` on the main loop every period until stopped. Main thread only.
class MainLoopTimer {
 public:
  explicit MainLoopTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  MainLoopTimer(const MainLoopTimer&) = delete;
  MainLoopTimer& operator=(const MainLoopTimer&) = delete;
  ~MainLoopTimer() { Stop(); }

  // A running timer is restarted with the new period, never doubled.
  void Start(int milliseconds);
  void Stop();
  bool IsRunning() const { return source_ != 0; }

 private:
  static int OnTimeout(void* self);

  std::function<void()> tick_;
  unsigned source_ = 0;
};

// Runs `arrive` on the main loop soon after Post(), which any thread may call; posts made while
// one is still waiting are answered by that one arrival. Destroyed on the main thread once
// nothing posts any more, it drops an arrival still waiting.
class MainLoopSignal {
 public:
  explicit MainLoopSignal(std::function<void()> arrive) : arrive_(std::move(arrive)) {}
  MainLoopSignal(const MainLoopSignal&) = delete;
  MainLoopSignal& operator=(const MainLoopSignal&) = delete;
  ~MainLoopSignal();

  void Post();

 private:
  static int OnArrival(void* self);

  std::function<void()> arrive_;
  std::mutex lock_;
  unsigned source_ = 0;  // the waiting arrival, under lock_
};

}  // namespace sorvel::ui
