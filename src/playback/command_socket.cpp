/*
 * Carries one command, a topic or a request to show the window, from a newly started program to a
 * copy that is already running, over a Unix stream socket. Messages are encoded and parsed here,
 * and the same topic check guards both ends. The server never blocks: its listener, timer and
 * clients sit behind one epoll descriptor, and each call of Service accepts, reads, expires
 * clients and only then runs the handler. Clients are kept by id with a fixed deadline, and the
 * timer is set again from those deadlines at the end of each pass. The client side does block, but
 * one deadline covers connecting, sending and waiting for the one-byte answer.
 */
#include "playback/command_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace sorvel {

namespace {

using Clock = std::chrono::steady_clock;

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot lead one.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms; 0x80 to 0xBF are
  // continuation bytes and fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  // Leads above 0xF4 would give code points beyond U+10FFFF.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Well-formed UTF-8 without control characters: no overlong forms, no surrogates,
// nothing above U+10FFFF. A control character in a topic would end up inside the
// settings file as a line break or worse.
bool CheckTopicText(std::string_view text, std::string* reason) {
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = SequenceLength(lead);
    if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
      if (reason) *reason = "the topic holds a control character";
      return false;
    }
    if (length == 0 || at + length > text.size()) {
      if (reason) *reason = "the topic is not UTF-8 text";
      return false;
    }
    // The shift leaves just the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9 the lead gives 3, and the loop then makes (3 << 6) | 0x29 = 0xE9.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) {
        if (reason) *reason = "the topic is not UTF-8 text";
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes. E0 80 80
    // decodes to 0, which is below 0x800, so it is refused as overlong.
    constexpr std::array<uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    // The range 0x80 to 0x9F holds the two-byte control characters, which the single-byte test
    // above cannot see: C2 85 decodes to 0x85 and is refused here.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
        (code >= 0x80 && code <= 0x9F)) {
      if (reason)
        *reason = code >= 0x80 && code <= 0x9F ? "the topic holds a control character" : "the topic is not UTF-8 text";
      return false;
    }
    at += length;
  }
  return true;
}

// The length of the part of `text` that ends on a whole character: a last character
// whose bytes have not all arrived is left out.
size_t WholeCharacters(std::string_view text) {
  // Three bytes back is enough, since an unfinished character has at most three of its four bytes.
  // For "a" E2 82 the lead is found at back = 2 and needs 3 bytes, so the result is 1; with the
  // final AC present the whole 4 bytes count.
  for (size_t back = 1; back <= std::min<size_t>(3, text.size()); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    // A byte that cannot lead a sequence has length 0 and is kept in the result, so CheckTopicText
    // still gets to refuse it.
    return SequenceLength(byte) > back ? text.size() - back : text.size();
  }
  return text.size();
}

ParsedMessage Refused(std::string reason) {
  ParsedMessage parsed;
  parsed.status = ParseStatus::kRefused;
  parsed.reason = std::move(reason);
  return parsed;
}

bool FillAddress(const std::string& path, sockaddr_un* address, std::string* error) {
  *address = {};
  address->sun_family = AF_UNIX;
  // The name needs room for its closing zero, hence >= and not >. An empty path is refused as
  // well.
  if (path.empty() || path.size() >= sizeof(address->sun_path)) {
    if (error) {
      *error = "the socket path " + path + " is longer than a socket path may be (" +
               std::to_string(sizeof(address->sun_path) - 1) + " bytes)";
    }
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string SystemError(const std::string& what, int cause) { return what + ": " + std::strerror(cause); }

// Whether a server still takes connections on the socket at `path`. A socket whose owner
// was killed refuses them.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  if (!FillAddress(path, &address, nullptr)) return false;
  // Non-blocking, so that a listener with a full queue gives EAGAIN at once instead of holding up
  // the start. The probe sends nothing; a server of this kind reads end of stream and drops it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // A full queue (EAGAIN) still means a live listener.
  const bool answered = result == 0 || errno == EAGAIN;
  ::close(fd);
  return answered;
}

// Bounds each blocking call on the socket by the time left. At least 1 ms is set, because a zero
// timeval means no timeout at all, and the time left may be zero or negative by now. 1500 ms
// becomes 1 s and 500000 us.
void SetTimeouts(int fd, std::chrono::milliseconds left) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::max(left, std::chrono::milliseconds(1)));
  timeval time{};
  time.tv_sec = static_cast<time_t>(micros.count() / 1000000);
  time.tv_usec = static_cast<suseconds_t>(micros.count() % 1000000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof(time));
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof(time));
}

}  // namespace

bool TopicCanBeSent(std::string_view topic, std::string* reason) {
  if (topic.size() > kMaxTopicBytes) {
    if (reason) *reason = "the topic is longer than " + std::to_string(kMaxTopicBytes) + " bytes";
    return false;
  }
  return CheckTopicText(topic, reason);
}

// Works on whatever has arrived so far and is called again with the longer text after each read.
// Each field is checked as soon as it is there, so a wrong message is refused without waiting for
// its end.
ParsedMessage ParseCommandMessage(std::string_view received) {
  // Only as many magic bytes as have arrived are compared, so a correct but short beginning is not
  // refused.
  const size_t magicBytes = std::min(received.size(), sizeof(kCommandMagic) - 1);
  if (received.substr(0, magicBytes) != std::string_view(kCommandMagic, magicBytes)) {
    return Refused("not a command message");
  }
  if (received.size() > 3 && received[3] != static_cast<char>(CommandKind::kTopic) &&
      received[3] != static_cast<char>(CommandKind::kShowWindow)) {
    return Refused("an unknown kind of command");
  }
  if (received.size() < kCommandHeaderBytes) return {};
  const auto kind = static_cast<CommandKind>(received[3]);
  // Low byte first, as EncodeCommandMessage writes it: 0x2C 0x01 gives 44 + 256 = 300. The casts
  // to unsigned char keep bytes from 0x80 up from turning negative.
  const size_t length =
      static_cast<unsigned char>(received[4]) | (static_cast<size_t>(static_cast<unsigned char>(received[5])) << 8);
  if (length > kMaxTopicBytes) {
    return Refused("a topic of " + std::to_string(length) + " bytes (at most " + std::to_string(kMaxTopicBytes) + ")");
  }
  if (kind == CommandKind::kShowWindow && length != 0) return Refused("a show-window command with a topic");
  const std::string_view topic = received.substr(kCommandHeaderBytes);
  // What has arrived of the topic is checked at once, all but a character whose bytes are still coming.
  const std::string_view arrived = topic.substr(0, std::min(topic.size(), length));
  std::string reason;
  // An unfinished last character is left out only while more bytes are due. Once the full length
  // is there, a cut character is an error.
  if (!CheckTopicText(arrived.size() < length ? arrived.substr(0, WholeCharacters(arrived)) : arrived, &reason)) {
    return Refused(reason);
  }
  if (topic.size() < length) return {};
  // A connection carries one message, so surplus bytes are refused and not kept as the start of
  // another.
  if (topic.size() > length) return Refused("bytes after the message");
  ParsedMessage parsed;
  parsed.status = ParseStatus::kComplete;
  parsed.message.kind = kind;
  parsed.message.topic = std::string(topic);
  return parsed;
}

// Gives an empty string for a message that ParseCommandMessage would refuse: a topic that fails
// the check, or a show-window command with a topic.
std::string EncodeCommandMessage(const CommandMessage& message) {
  if (!TopicCanBeSent(message.topic)) return {};
  if (message.kind == CommandKind::kShowWindow && !message.topic.empty()) return {};
  std::string bytes(kCommandMagic, 3);
  bytes += static_cast<char>(message.kind);
  bytes += static_cast<char>(message.topic.size() & 0xFF);
  bytes += static_cast<char>(message.topic.size() >> 8);
  bytes += message.topic;
  return bytes;
}

// ---- the server ----

struct CommandSocketServer::Impl {
  struct Client {
    int fd = -1;
    // Set once on accepting and not moved by later reads, so sending byte by byte does not
    // lengthen a client's stay.
    Clock::time_point deadline;
    std::string received;  // never more than kMaxCommandMessageBytes
  };

  Handler handler;
  // Set only once listening has succeeded; Close removes the socket file of this name.
  std::string path;
  int listener = -1;
  int poller = -1;  // epoll over the listener, the timer and the clients
  int timer = -1;   // fires at the earliest client deadline
  // Starts after the two ids reserved below for the listener and the timer.
  uint64_t nextId = 2;
  std::map<uint64_t, Client> clients;  // by id: ids are never reused, descriptors are

  static constexpr uint64_t kListenerId = 0;
  static constexpr uint64_t kTimerId = 1;

  void Watch(int fd, uint64_t id) {
    epoll_event event{};
    // Level-triggered: whatever one pass leaves unread or unaccepted is reported again by the next
    // epoll_wait.
    event.events = EPOLLIN;
    event.data.u64 = id;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
  }

  // Forgets a client and closes its descriptor; an unknown id does nothing. The refusal byte is
  // sent without waiting, and its loss is ignored. The map entry is erased last because the
  // descriptor is read from it.
  void Drop(uint64_t id, bool refuse) {
    const auto found = clients.find(id);
    if (found == clients.end()) return;
    if (refuse) ::send(found->second.fd, &kCommandRefused, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::epoll_ctl(poller, EPOLL_CTL_DEL, found->second.fd, nullptr);
    ::close(found->second.fd);
    clients.erase(found);
  }

  void ArmTimer() {
    // All zeros disarms the timer, which is what happens when no client is waiting.
    itimerspec when{};
    if (!clients.empty()) {
      Clock::time_point earliest = Clock::time_point::max();
      for (const auto& [id, client] : clients) earliest = std::min(earliest, client.deadline);
      // A deadline already passed becomes 1 ns, since zero would disarm the timer and leave the
      // client waiting.
      const auto left = std::max(std::chrono::nanoseconds(1), earliest - Clock::now());
      when.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000000);
      when.it_value.tv_nsec = static_cast<long>(left.count() % 1000000000);
    }
    ::timerfd_settime(timer, 0, &when, nullptr);
  }

  void Accept() {
    // A bounded number per call, so that a flood of connections cannot hold the caller.
    for (size_t i = 0; i < 4 * kMaxWaitingClients; ++i) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      // Usually the queue is empty. Connections beyond the bound stay in the queue, and the
      // listener is reported again on the next pass.
      if (fd < 0) return;
      if (clients.size() >= kMaxWaitingClients) {
        // The oldest waiting client has had the most time to send its message.
        auto oldest = std::min_element(clients.begin(), clients.end(), [](const auto& a, const auto& b) {
          return a.second.deadline < b.second.deadline;
        });
        Drop(oldest->first, false);
      }
      const uint64_t id = nextId++;
      clients[id] = Client{fd, Clock::now() + kClientTimeout, {}};
      Watch(fd, id);
    }
  }

  // Reads what the client has sent; a whole message is answered and returned.
  std::optional<CommandMessage> Read(uint64_t id) {
    const auto found = clients.find(id);
    // One batch of events can name a client that Accept has just dropped to make room. As ids are
    // not reused, such an event finds nothing instead of hitting a newer client.
    if (found == clients.end()) return std::nullopt;
    Client& client = found->second;
    std::array<char, kMaxCommandMessageBytes + 1> buffer;
    // Never more than one byte past the largest message: that byte alone refuses it.
    const size_t room = buffer.size() - client.received.size();
    // The room must not be zero, or recv would return 0 and look like a closed connection. The
    // spare byte in the buffer sees to that.
    const ssize_t got = ::recv(client.fd, buffer.data(), room, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
    if (got <= 0) {
      Drop(id, false);  // the client went before sending a whole message
      return std::nullopt;
    }
    client.received.append(buffer.data(), static_cast<size_t>(got));
    ParsedMessage parsed = ParseCommandMessage(client.received);
    if (parsed.status == ParseStatus::kRefused) {
      Drop(id, true);
      return std::nullopt;
    }
    // The bytes stay in the client's entry until the next read or its deadline.
    if (parsed.status == ParseStatus::kIncomplete) return std::nullopt;
    ::send(client.fd, &kCommandAccepted, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    Drop(id, false);
    return std::move(parsed.message);
  }

  void DropExpired() {
    uint64_t expirations = 0;
    // Empties the timer so that its descriptor stops being readable; it is non-blocking, so the
    // loop ends when nothing is left.
    while (::read(timer, &expirations, sizeof(expirations)) > 0) {
    }
    const Clock::time_point now = Clock::now();
    // The ids are gathered first because Drop erases from the map this loop walks.
    std::vector<uint64_t> expired;
    for (const auto& [id, client] : clients) {
      if (client.deadline <= now) expired.push_back(id);
    }
    for (uint64_t id : expired) Drop(id, false);
  }

  // May be called repeatedly, as closed descriptors are set to -1. Clients go first, while the
  // poller that Drop uses is still open, and the socket file is removed only if this object was
  // listening.
  void Close() {
    while (!clients.empty()) Drop(clients.begin()->first, false);
    if (listener >= 0) {
      ::close(listener);
      ::unlink(path.c_str());
    }
    if (timer >= 0) ::close(timer);
    if (poller >= 0) ::close(poller);
    listener = timer = poller = -1;
  }
};

CommandSocketServer::CommandSocketServer(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
}

CommandSocketServer::~CommandSocketServer() { impl_->Close(); }

bool CommandSocketServer::Listen(const std::string& path, std::string* error) {
  sockaddr_un address{};
  if (!FillAddress(path, &address, error)) return false;
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link counts as a link and is removed without
  // touching its target.
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISSOCK(info.st_mode) && SocketAnswers(path)) {
      if (error) *error = "another copy of the player already serves " + path;
      return false;
    }
    // Left behind by a copy that was killed (or junk in our own private folder): take the name over.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      if (error) *error = SystemError("cannot remove the old socket " + path, errno);
      return false;
    }
  }
  Impl& impl = *impl_;
  impl.Close();
  impl.poller = ::epoll_create1(EPOLL_CLOEXEC);
  impl.timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  impl.listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (impl.poller < 0 || impl.timer < 0 || impl.listener < 0) {
    if (error) *error = SystemError("cannot make the socket " + path, errno);
    impl.Close();
    return false;
  }
  // The folder is ours alone; the socket itself gets no access for anyone else either.
  const mode_t mask = ::umask(077);
  const bool bound = ::bind(impl.listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  // Kept at once, before later calls can change errno; a failure of listen is reported from errno
  // itself.
  const int cause = errno;
  ::umask(mask);
  if (!bound || ::listen(impl.listener, SOMAXCONN) != 0) {
    if (error) *error = SystemError("cannot listen on " + path, bound ? errno : cause);
    ::close(impl.listener);
    // With the listener already marked closed, Close does not unlink anything. The name is removed
    // here only if bind created it, since otherwise it may belong to another process.
    impl.listener = -1;
    if (bound) ::unlink(path.c_str());
    impl.Close();
    return false;
  }
  impl.path = path;
  impl.Watch(impl.listener, Impl::kListenerId);
  impl.Watch(impl.timer, Impl::kTimerId);
  return true;
}

const std::string& CommandSocketServer::Path() const { return impl_->path; }

// An epoll descriptor can itself be polled: when it turns readable, Service has work. It is -1
// before a successful Listen, and a later Listen makes a new one, so it must be fetched again
// then.
int CommandSocketServer::WaitDescriptor() const { return impl_->poller; }

size_t CommandSocketServer::WaitingClients() const { return impl_->clients.size(); }

void CommandSocketServer::Service() {
  Impl& impl = *impl_;
  if (impl.poller < 0) return;
  std::array<epoll_event, 64> events;
  // A timeout of 0 makes this a look, not a wait. Events beyond 64 come with the next call, and a
  // failure gives -1, which skips the loop.
  const int count = ::epoll_wait(impl.poller, events.data(), static_cast<int>(events.size()), 0);
  std::vector<CommandMessage> messages;
  for (int i = 0; i < count; ++i) {
    const uint64_t id = events[static_cast<size_t>(i)].data.u64;
    if (id == Impl::kListenerId) {
      impl.Accept();
    } else if (id == Impl::kTimerId) {
      impl.DropExpired();
    } else if (auto message = impl.Read(id)) {
      messages.push_back(std::move(*message));
    }
  }
  impl.ArmTimer();
  // The bookkeeping is done before any handler runs, so a handler that pumps events
  // (and so calls Service again) finds it consistent.
  for (const CommandMessage& message : messages) {
    // The client has had its accepted byte by now, so that answer means the command was received,
    // not that the handler has finished. The server must outlive this loop, which reads the
    // handler for each message.
    if (impl.handler) impl.handler(message);
  }
}

// ---- the client ----

SendOutcome SendCommandMessage(const std::string& path, const CommandMessage& message,
                               std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // May go negative once the deadline has passed; SetTimeouts turns that into 1 ms.
  auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
  SendOutcome outcome;
  std::string reason;
  if (!TopicCanBeSent(message.topic, &reason)) return {SendResult::kRefused, reason};
  const std::string bytes = EncodeCommandMessage(message);
  sockaddr_un address{};
  if (!FillAddress(path, &address, &reason)) return {SendResult::kUnreachable, reason};
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // Kept apart from other failures because DecideFirstCopy goes on starting at kNoServer, but
    // first waits for the lock at kUnreachable.
    if (errno == ENOENT) return {SendResult::kNoServer, "no socket at " + path};
    return {SendResult::kUnreachable, SystemError("cannot reach " + path, errno)};
  }
  if (!S_ISSOCK(info.st_mode)) return {SendResult::kUnreachable, path + " is not a socket"};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {SendResult::kUnreachable, SystemError("cannot make a socket", errno)};
  SetTimeouts(fd, left());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int cause = errno;
    ::close(fd);
    // Either the socket file outlived its listener, or the file vanished after the lstat above.
    if (cause == ECONNREFUSED || cause == ENOENT) return {SendResult::kNoServer, "nobody listens on " + path};
    // On a blocking Unix socket the send timeout also limits connect, so a listener whose queue
    // stays full ends up here.
    if (cause == EAGAIN || cause == EINPROGRESS || cause == ETIMEDOUT) {
      return {SendResult::kNoAnswer, "the running copy takes no connection"};
    }
    return {SendResult::kUnreachable, SystemError("cannot connect to " + path, cause)};
  }
  SetTimeouts(fd, left());
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; without it SIGPIPE could end the
    // program.
    const ssize_t wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int cause = errno;
      ::close(fd);
      if (cause == EAGAIN) return {SendResult::kNoAnswer, "the running copy does not read its commands"};
      return {SendResult::kNoAnswer, SystemError("the running copy closed the connection", cause)};
    }
    sent += static_cast<size_t>(wrote);
  }
  char answer = 0;
  ssize_t got = -1;
  do {
    // Set afresh on each round, so a signal does not restart the full wait: with 2000 ms allowed
    // and an interruption after 500, the next wait is at most 1500.
    SetTimeouts(fd, left());
    got = ::recv(fd, &answer, 1, 0);
  } while (got < 0 && errno == EINTR && left().count() > 0);
  // Saved before close, which may overwrite errno.
  const int cause = errno;
  ::close(fd);
  if (got == 1 && answer == kCommandAccepted) return {SendResult::kAccepted, {}};
  // Any byte other than the accepted one counts as a refusal.
  if (got == 1) return {SendResult::kRefused, "the running copy refused the command"};
  if (got == 0) return {SendResult::kNoAnswer, "the running copy closed the connection without an answer"};
  return {SendResult::kNoAnswer,
          cause == EAGAIN ? "the running copy did not answer within " + std::to_string(timeout.count()) + " ms"
                          : SystemError("no answer from the running copy", cause)};
}

}  // namespace sorvel
