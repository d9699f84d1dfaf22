// The player's command socket: how a second copy of the player (or another of
// the user's programs) hands a command to the running copy over a Unix socket
// in the private runtime folder.
//
// A client connects, sends one message and waits for one byte of answer:
//
//   bytes 0-2  "SVL"
//   byte  3    the kind: 'T' a topic (the command text), 'W' show the window
//   bytes 4-5  the topic's length in bytes, little-endian, at most kMaxTopicBytes
//              (0 for 'W')
//   then       the topic, UTF-8, no control characters
//
// The answer is kCommandAccepted once the command has been handed on, or
// kCommandRefused for a message the server will not take. Then the server
// closes the connection.
//
// Every bound is checked before anything is stored: the server keeps at most
// kMaxCommandMessageBytes per client, refuses a larger announced length as soon
// as the header has arrived, drops a client that has not sent a whole message
// within kClientTimeout, and holds at most kMaxWaitingClients at once (the
// oldest goes first). All of it runs on the caller's thread without ever
// waiting: the owner watches WaitDescriptor() in its event loop and calls
// Service() when it is readable.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "playback/remote_command.h"

namespace sorvel {

enum class CommandKind : char { kTopic = 'T', kShowWindow = 'W' };

struct CommandMessage {
  CommandKind kind = CommandKind::kTopic;
  std::string topic;
  bool operator==(const CommandMessage&) const = default;
};

inline constexpr char kCommandMagic[] = "SVL";
inline constexpr size_t kCommandHeaderBytes = 6;
// A topic is at most kMaxTopicLength characters of up to four UTF-8 bytes each.
inline constexpr size_t kMaxTopicBytes = kMaxTopicLength * 4;
inline constexpr size_t kMaxCommandMessageBytes = kCommandHeaderBytes + kMaxTopicBytes;
inline constexpr char kCommandAccepted = 0x06;
inline constexpr char kCommandRefused = 0x15;
inline constexpr std::chrono::milliseconds kClientTimeout{2000};
inline constexpr size_t kMaxWaitingClients = 16;

enum class ParseStatus { kIncomplete, kComplete, kRefused };

struct ParsedMessage {
  ParseStatus status = ParseStatus::kIncomplete;
  CommandMessage message;  // when kComplete
  std::string reason;      // when kRefused
};

// Reads the bytes a client has sent so far (any bytes at all). kIncomplete while
// they are a correct beginning of a message; kRefused as soon as they cannot be
// one (wrong magic, unknown kind, a length over the bound, a control character
// or broken UTF-8 in the topic, bytes after the message); kComplete for exactly
// one whole message.
ParsedMessage ParseCommandMessage(std::string_view received);

// The bytes of a message; empty when its topic cannot be sent (longer than
// kMaxTopicBytes, a control character, broken UTF-8, or a 'W' with a topic).
std::string EncodeCommandMessage(const CommandMessage& message);

// Whether `topic` can travel as a topic; when not, `reason` says why.
bool TopicCanBeSent(std::string_view topic, std::string* reason = nullptr);

class CommandSocketServer {
 public:
  // Called for each whole message, on the thread that calls Service().
  using Handler = std::function<void(const CommandMessage&)>;

  explicit CommandSocketServer(Handler handler);
  ~CommandSocketServer();  // closes every connection and removes the socket
  CommandSocketServer(const CommandSocketServer&) = delete;
  CommandSocketServer& operator=(const CommandSocketServer&) = delete;

  // Listens on `path`. A socket file left behind by a copy that was killed (nobody
  // answers on it) is replaced; one a running copy still answers on is not. On
  // failure `error` says why, naming the path.
  bool Listen(const std::string& path, std::string* error);
  const std::string& Path() const;

  // Readable whenever Service() has something to do (a connection, bytes, a client's
  // time running out); -1 before Listen.
  int WaitDescriptor() const;
  // Accepts, reads and answers what is ready, drops clients whose time is up, and
  // calls the handler for each whole message; never waits. The handler may call
  // Service() again (a nested event loop).
  void Service();
  // Clients connected that have not sent a whole message yet.
  size_t WaitingClients() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum class SendResult {
  kAccepted,     // the running copy took the command
  kNoServer,     // no socket, or nobody listens on it: no copy runs
  kRefused,      // the running copy refused the message
  kNoAnswer,     // a copy took the connection but did not answer in time (stopped or stuck)
  kUnreachable,  // the socket cannot be named or reached (a path too long for a socket, ...)
};

struct SendOutcome {
  SendResult result = SendResult::kNoServer;
  std::string reason;  // for every result but kAccepted
};

// Connects to the socket at `path`, sends `message` and waits at most `timeout` in
// all for the answer.
SendOutcome SendCommandMessage(const std::string& path, const CommandMessage& message,
                               std::chrono::milliseconds timeout);

}  // namespace sorvel
