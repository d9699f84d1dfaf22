#include "playback/first_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "playback/remote_command.h"
#include "playback/runtime_folder.h"

namespace sorvel {

namespace {

std::string Absolute(std::string_view path, const std::string& workingFolder) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  while (path.size() > 2 && path.substr(0, 2) == "./") path.remove_prefix(2);
  std::string joined = workingFolder;
  if (joined.empty() || joined.back() != '/') joined += '/';
  return joined + std::string(path);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) == 0x80 ? 0 : 1;
  return count;
}

std::string WorkingFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// How long a start waits for the lock of a running copy that did not answer to come free.
constexpr int kLockRetries = 10;
constexpr std::chrono::milliseconds kLockRetryPause{100};

}  // namespace

InstanceLock::InstanceLock(const std::string& folder) {
  const std::string path = folder + "/sorvel.lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    error_ = "cannot open the lock " + path + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    state_ = State::kTaken;
    return;
  }
  state_ = errno == EWOULDBLOCK ? State::kHeld : State::kFailed;
  if (state_ == State::kFailed) error_ = "cannot lock " + path + ": " + std::strerror(errno);
  ::close(fd_);
  fd_ = -1;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CommandSocketPath(std::string_view service, std::string* error) {
  if (service.empty() || service.find('/') != std::string_view::npos || service == "." || service == "..") {
    if (error) *error = "the service name \"" + std::string(service) + "\" is not a plain name";
    return {};
  }
  const std::string folder = RuntimeFolder(error);
  if (folder.empty()) return {};
  return folder + "/" + std::string(service) + ".socket";
}

std::string HandOverTopic(std::string_view argument, const std::string& workingFolder) {
  if (IsCommandWord(argument) || argument.empty()) return std::string(argument);
  if (argument.size() >= 4 && IsSkinTopic(argument) && !Exists(Absolute(argument, workingFolder))) {
    const std::string_view picture = argument.substr(4);
    return std::string(argument.substr(0, 4)) + (picture.empty() ? std::string() : Absolute(picture, workingFolder));
  }
  return Absolute(argument, workingFolder);
}

StartDecision DecideFirstCopy(const char* argument, std::string_view service, std::FILE* messages,
                              std::chrono::milliseconds timeout) {
  StartDecision decision;
  const std::string folder = RuntimeFolder();
  // Without the private folder there is no lock to share: this copy is the first.
  if (folder.empty()) return decision;
  auto lock = std::make_unique<InstanceLock>(folder);
  if (lock->state() == InstanceLock::State::kTaken) {
    decision.lock = std::move(lock);
    return decision;
  }
  if (lock->state() == InstanceLock::State::kFailed) return decision;

  CommandMessage message{CommandKind::kShowWindow, {}};
  if (argument != nullptr) {
    const std::string working = WorkingFolder();
    if (working.empty() && argument[0] != '/' && !IsCommandWord(argument)) {
      std::fprintf(messages,
                   "sorvel: %s: the current folder cannot be read, so the path cannot be handed to the "
                   "running copy\n",
                   argument);
      decision.exitStatus = 1;
      return decision;
    }
    message = {CommandKind::kTopic, HandOverTopic(argument, working)};
    std::string reason;
    if (CharacterCount(message.topic) > kMaxTopicLength) {
      // The running copy would cut it to its first 99 characters, which name another file or none.
      std::fprintf(messages,
                   "sorvel: %s: the path is %zu characters long; the running copy takes at most %zu, so it is not "
                   "handed over\n",
                   message.topic.c_str(), CharacterCount(message.topic), kMaxTopicLength);
      decision.exitStatus = 1;
      return decision;
    }
    if (!TopicCanBeSent(message.topic, &reason)) {
      std::fprintf(messages, "sorvel: %s: cannot be handed to the running copy: %s\n", argument, reason.c_str());
      decision.exitStatus = 1;
      return decision;
    }
  }
  std::string error;
  const std::string socket = CommandSocketPath(service, &error);
  const SendOutcome outcome =
      socket.empty() ? SendOutcome{SendResult::kUnreachable, error} : SendCommandMessage(socket, message, timeout);
  switch (outcome.result) {
    case SendResult::kAccepted: decision.exitStatus = 0; return decision;
    case SendResult::kNoServer:
      // The lock's holder serves no socket: no player runs there (it may be a copy that is
      // still starting, which then reports that the service is taken).
      return decision;
    case SendResult::kRefused:
    case SendResult::kNoAnswer:
    case SendResult::kUnreachable: break;
  }
  // A copy that was killed holds its lock and its socket until the last of its threads has gone,
  // a moment after its main thread shows as ended: a start in that moment finds the lock held and
  // a socket that accepts but never answers. If the lock comes free soon, this copy is the first.
  if (outcome.result != SendResult::kRefused) {
    for (int attempt = 0; attempt < kLockRetries; ++attempt) {
      std::this_thread::sleep_for(kLockRetryPause);
      auto again = std::make_unique<InstanceLock>(folder);
      if (again->state() == InstanceLock::State::kTaken) {
        decision.lock = std::move(again);
        return decision;
      }
    }
  }
  if (argument != nullptr) {
    std::fprintf(messages, "sorvel: the running copy did not get \"%s\": %s\n", message.topic.c_str(),
                 outcome.reason.c_str());
  } else {
    std::fprintf(messages, "sorvel: the running copy could not be asked to show its window: %s\n",
                 outcome.reason.c_str());
  }
  decision.exitStatus = 1;
  return decision;
}

}  // namespace sorvel
