// One player per user: the lock that marks the first copy, and what a later copy
// does instead of opening a window of its own, which is to hand its
// command-line argument to the first copy over the command socket.
//
// The lock is an flock on a file in the private runtime folder. The kernel lets
// go of it the moment its holder ends, killed or not, so neither a copy that is
// still a zombie nor a process that happens to get its pid later can stand in
// the way of the next start.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "playback/command_socket.h"

namespace sorvel {

class InstanceLock {
 public:
  enum class State { kTaken, kHeld, kFailed };
  // Tries "sorvel.lock" in `folder` without waiting.
  explicit InstanceLock(const std::string& folder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }
  // When kFailed: why.
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  State state_ = State::kFailed;
  std::string error_;
};

// "<runtime folder>/<service>.socket"; empty when the runtime folder is refused (`error`
// says why) or the service is no plain file name.
std::string CommandSocketPath(std::string_view service, std::string* error = nullptr);

// What a second copy sends for its argument. The four command words ("stop", "pause",
// "play", "quit", any case) go as they are. "bmp" and a picture path is the skin
// command, its path made absolute, unless a file of the argument's own name is in the
// working folder. Anything else is a file: a relative path is made absolute against
// `workingFolder`, because the first copy runs in a folder of its own.
std::string HandOverTopic(std::string_view argument, const std::string& workingFolder);

// How long a second copy waits for the first copy's answer.
inline constexpr std::chrono::milliseconds kHandOverTimeout{5000};

struct StartDecision {
  // Present: this copy is done, with this exit status. Absent: it runs as the first copy.
  std::optional<int> exitStatus;
  std::unique_ptr<InstanceLock> lock;  // held for the first copy's whole run, when it could be taken
};

// Decides whether this process is the first copy. When another copy holds the lock,
// hands it `argument` (a file or a command word; none: show your window) on the socket
// of `service`: accepted, this copy ends with 0. When nobody answers on that socket
// (no socket, or the connection is refused) the holder is no running player, so this
// copy takes over as the first copy. A command that does not arrive otherwise (too long
// for the socket, the first copy stopped, the socket unreachable) is reported on
// `messages` and this copy ends with 1.
StartDecision DecideFirstCopy(const char* argument, std::string_view service, std::FILE* messages,
                              std::chrono::milliseconds timeout = kHandOverTimeout);

}  // namespace sorvel
