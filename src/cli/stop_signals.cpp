/*
 * Connects SIGINT and SIGTERM to one process-wide flag, which outlives each object and is cleared
 * by the next constructor.
 */
#include "stop_signals.h"

#include <atomic>

namespace sorvel::cli {

namespace {

// Lock-free, so the handler may set it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { stopRequested.store(true); }

}  // namespace

StopSignals::StopSignals() {
  // Cleared before the handlers go in; the other order could erase a signal that had just arrived.
  stopRequested.store(false);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool StopSignals::Requested() { return stopRequested.load(); }

}  // namespace sorvel::cli
