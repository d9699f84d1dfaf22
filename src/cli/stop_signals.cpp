#include "stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace sorvel::cli {

namespace {

// Lock-free, so the handler may set them.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The pipe that wakes WaitUntil: the handler writes a byte to wakeWrite.
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int) {
  stopRequested.store(true);
  const int fd = wakeWrite.load();
  if (fd >= 0) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(fd, &byte, 1);  // a full pipe already wakes the waiter
    errno = saved;
  }
}

}  // namespace

StopSignals::StopSignals() {
  stopRequested.store(false);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead.store(fds[0]);
    wakeWrite.store(fds[1]);
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  for (std::atomic<int>* fd : {&wakeRead, &wakeWrite}) {
    const int old = fd->exchange(-1);
    if (old >= 0) ::close(old);
  }
}

bool StopSignals::Requested() { return stopRequested.load(); }

bool StopSignals::WaitUntil(std::chrono::steady_clock::time_point until) {
  using namespace std::chrono;
  const int fd = wakeRead.load();
  while (!Requested()) {
    const auto left = until - steady_clock::now();
    if (left <= steady_clock::duration::zero()) break;
    if (fd < 0) {
      std::this_thread::sleep_for(left);
      break;
    }
    // Rounded up, so the wait never ends just short of `until` and spins.
    const auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1)).count();
    pollfd wake{fd, POLLIN, 0};
    (void)::poll(&wake, 1, static_cast<int>(ms));
  }
  return Requested();
}

}  // namespace sorvel::cli
