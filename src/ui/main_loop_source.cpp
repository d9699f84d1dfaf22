#include "main_loop_source.h"

#include <glib.h>

namespace sorvel::ui {

void MainLoopTimer::Start(int milliseconds) {
  Stop();
  source_ = g_timeout_add(static_cast<guint>(milliseconds < 0 ? 0 : milliseconds), &MainLoopTimer::OnTimeout, this);
}

void MainLoopTimer::Stop() {
  if (source_ == 0) return;
  g_source_remove(source_);
  source_ = 0;
}

int MainLoopTimer::OnTimeout(void* self) {
  auto* timer = static_cast<MainLoopTimer*>(self);
  const unsigned running = timer->source_;
  timer->tick_();
  // A tick that stopped or restarted the timer has removed this source already.
  return timer->source_ == running ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

MainLoopSignal::~MainLoopSignal() {
  std::lock_guard<std::mutex> hold(lock_);
  if (source_ != 0) g_source_remove(source_);
}

void MainLoopSignal::Post() {
  std::lock_guard<std::mutex> hold(lock_);
  if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainLoopSignal::OnArrival, this, nullptr);
}

int MainLoopSignal::OnArrival(void* self) {
  auto* signal = static_cast<MainLoopSignal*>(self);
  {
    std::lock_guard<std::mutex> hold(signal->lock_);
    signal->source_ = 0;  // a post from now on is a new arrival
  }
  signal->arrive_();
  return G_SOURCE_REMOVE;
}

}  // namespace sorvel::ui
