// Ctrl+C (SIGINT) and termination requests (SIGTERM) for the command-line
// modes that run for a while. While a StopSignals object lives, either signal
// only sets a flag that the mode polls (and wakes WaitUntil), so it can end cleanly (close the audio
// device, remove its temporary file) instead of dying halfway; the handlers
// in force before are put back when it goes.
#pragma once

#include <signal.h>

#include <chrono>

namespace sorvel::cli {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // A stop was asked for since this object was made.
  static bool Requested();
  // Sleeps until `until` or until a stop is asked for, whichever comes first,
  // without waking in between; returns Requested(). Without a live object it
  // only sleeps.
  static bool WaitUntil(std::chrono::steady_clock::time_point until);

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace sorvel::cli
