// The command socket: the message reader's bounds, and a server that whatever
// its clients send or fail to send stays small, never waits, and answers the
// next good command at once.
#include "playback/command_socket.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Tests the message parser and encoder on plain byte strings, then a listening server against
// clients that behave, stall or flood it. Header builds the raw start of a message by hand, so a
// length or kind that does not fit the body can be sent too. The server works when Service is
// called, so RawClient never blocks and ServeUntil alternates serving with checking on one thread.
// SendCommandMessage waits for its answer, so its test with a live server serves from a second
// thread. Accepted messages reach the test through received_, which the server's callback fills.
std::string Header(char kind, size_t length) {
  std::string header = "SVL";
  header.push_back(kind);
  // The length is two bytes, low byte first: 260 is 0x0104 and gives 0x04, 0x01. With the three
  // magic bytes and the kind this makes six bytes, and 0xFFFF is the largest length that fits.
  header.push_back(static_cast<char>(length & 0xFF));
  header.push_back(static_cast<char>((length >> 8) & 0xFF));
  return header;
}

TEST(CommandMessage, TheReaderTakesWholeMessagesAndRefusesWhatCannotBeOne) {
  struct ReadCase {
    const char* what;
    std::string bytes;
    ParseStatus status;
    std::string topic = {};
  };
  // One character of two bytes. Lengths count bytes, so the UTF-8 row announces 6 for a slash,
  // these two and three more.
  const std::string e = "\xc3\xa9";
  // Incomplete means more bytes could still make a message; refused means none could. A lone 0xC3
  // at the end of a part topic waits for its second byte, while 0xC3 followed by x is refused with
  // three of five bytes still to come. Strings holding NUL bytes are given an explicit length,
  // since the literal would otherwise end at the first one.
  const std::vector<ReadCase> cases = {
      {"a topic", Header('T', 4) + "stop", ParseStatus::kComplete, "stop"},
      {"an empty topic", Header('T', 0), ParseStatus::kComplete, ""},
      {"show the window", Header('W', 0), ParseStatus::kComplete, ""},
      {"UTF-8", Header('T', 6) + "/" + e + ".sp", ParseStatus::kComplete, "/" + e + ".sp"},
      {"the longest topic", Header('T', kMaxTopicBytes) + std::string(kMaxTopicBytes, 'x'), ParseStatus::kComplete,
       std::string(kMaxTopicBytes, 'x')},
      {"nothing yet", "", ParseStatus::kIncomplete},
      {"part of the magic", "SV", ParseStatus::kIncomplete},
      {"part of the header", "SVLT\x04", ParseStatus::kIncomplete},
      {"part of the topic", Header('T', 4) + "st", ParseStatus::kIncomplete},
      {"half a character", Header('T', 3) + "a\xc3", ParseStatus::kIncomplete},
      {"wrong magic at once", "X", ParseStatus::kRefused},
      {"the old protocol's 9-byte connect with a length of 0xFFFFFFF0",
       std::string("\x01\xf0\xff\xff\xff\x00\x00\x00\x00", 9), ParseStatus::kRefused},
      {"an unknown kind", "SVLx", ParseStatus::kRefused},
      {"an announced length over the bound", Header('T', kMaxTopicBytes + 1), ParseStatus::kRefused},
      {"the largest announced length", Header('T', 0xFFFF), ParseStatus::kRefused},
      {"show the window with a topic", Header('W', 1) + "x", ParseStatus::kRefused},
      {"bytes after the message", Header('T', 4) + "stop!", ParseStatus::kRefused},
      {"a line break", Header('T', 7) + "a\nb.spc", ParseStatus::kRefused},
      {"a NUL", Header('T', 3) + std::string("a\0b", 3), ParseStatus::kRefused},
      {"a C1 control", Header('T', 2) + "\xc2\x85", ParseStatus::kRefused},
      {"a stray continuation byte", Header('T', 2) + "a\x80", ParseStatus::kRefused},
      {"an overlong form", Header('T', 2) + "\xc0\xaf", ParseStatus::kRefused},
      {"a broken character before the end arrives", Header('T', 5) + "\xc3x", ParseStatus::kRefused},
      {"a surrogate", Header('T', 3) + "\xed\xa0\x80", ParseStatus::kRefused},
  };
  for (const ReadCase& c : cases) {
    const ParsedMessage parsed = ParseCommandMessage(c.bytes);
    EXPECT_EQ(parsed.status, c.status) << c.what << ": " << parsed.reason;
    if (c.status == ParseStatus::kComplete) {
      EXPECT_EQ(parsed.message.topic, c.topic) << c.what;
    }
    if (c.status == ParseStatus::kRefused) {
      EXPECT_FALSE(parsed.reason.empty()) << c.what;
    }
  }
}

TEST(CommandMessage, WhatIsEncodedReadsBackAndWhatCannotTravelIsNotEncoded) {
  for (const CommandMessage& message :
       {CommandMessage{CommandKind::kTopic, "/music/\xc3\xa9t\xc3\xa9.spc"}, CommandMessage{CommandKind::kTopic, ""},
        CommandMessage{CommandKind::kShowWindow, ""}}) {
    const ParsedMessage parsed = ParseCommandMessage(EncodeCommandMessage(message));
    ASSERT_EQ(parsed.status, ParseStatus::kComplete) << message.topic << ": " << parsed.reason;
    EXPECT_EQ(parsed.message, message);
  }
  // An empty string is how the encoder says no; a real message is at least a header long, so the
  // two cannot be confused.
  EXPECT_EQ(EncodeCommandMessage({CommandKind::kTopic, std::string(kMaxTopicBytes + 1, 'x')}), "");
  EXPECT_EQ(EncodeCommandMessage({CommandKind::kTopic, "a\nb"}), "");
  EXPECT_EQ(EncodeCommandMessage({CommandKind::kShowWindow, "x"}), "");
}

TEST(CommandMessage, EveryPrefixOfAGoodMessageIsIncompleteAndEveryPrefixOfGarbageStaysRefused) {
  // The euro sign takes three bytes and the note four, so some prefixes end inside a character and
  // must still count as unfinished.
  const std::string good = EncodeCommandMessage({CommandKind::kTopic, "/m/\xe2\x82\xac\xf0\x9f\x8e\xb5.spc"});
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_EQ(ParseCommandMessage(good.substr(0, length)).status, ParseStatus::kIncomplete) << length;
  }
  std::mt19937 random(20);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(1 + random() % 64, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    const ParsedMessage parsed = ParseCommandMessage(bytes);
    // Random bytes may also be the start of a message, such as a lone S, and then nothing is
    // promised about what follows.
    if (parsed.status != ParseStatus::kRefused) continue;
    // Once refused, more bytes never make it a message.
    EXPECT_EQ(ParseCommandMessage(bytes + "stop").status, ParseStatus::kRefused);
  }
}

// A path longer than a socket address holds.
std::string TooLongPath() { return std::string(200, 'x').insert(0, "/") + "/Sorvel.socket"; }

// A socket file at `path` that nobody listens on, as a killed copy leaves it.
bool LeaveStaleSocket(const std::string& path) {
  // bind creates the socket file and close does not remove it; without a listen call, a later
  // connect finds no one behind it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return bound;
}

// Resident memory of this process, in KiB.
long ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The six characters of the label are skipped; stol passes over the blanks and stops at the
    // unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A client that connects without waiting, so the test thread can serve between its steps.
class RawClient {
 public:
  explicit RawClient(const std::string& path) {
    // Without SOCK_NONBLOCK, connecting to a full listen queue would wait for the test's own
    // thread to serve, which could then never happen. With it, a full queue shows as a failed
    // connect.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }
  // Sends what the socket takes now; the number of bytes taken.
  size_t Send(std::string_view bytes) {
    // The server may have closed the connection already; MSG_NOSIGNAL turns the signal that would
    // end the test process into an ordinary error, returned as 0.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return sent > 0 ? static_cast<size_t>(sent) : 0;
  }
  // The answer byte, 0 for a connection closed without one, -1 while there is nothing.
  int Answer() {
    char byte = 0;
    const ssize_t got = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
    // The cast keeps an answer of 0x80 or more from becoming negative and being taken for no
    // answer yet.
    if (got == 1) return static_cast<unsigned char>(byte);
    // A reset counts as closed too: when the server closes with unread bytes left, the client may
    // get an error instead of an end of stream.
    if (got == 0 || (got < 0 && errno != EAGAIN)) return 0;
    return -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class CommandSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Listen(path_, &error_)) << error_;
    // A thousand clients and their server ends must fit in this process's descriptors.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft limit toward 4096 but never above the hard limit, and never lowers it: 1024
    // with a hard limit of 4096 or more becomes 4096, while 8192 stays.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 4096));
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }

  // Serves until `done` holds or `timeout` passes.
  template <typename Done>
  bool ServeUntil(Done done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = steady_clock::now() + timeout;
    while (!done()) {
      if (steady_clock::now() > deadline) return false;
      server_.Service();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Sends a whole message on a client of its own and serves until it is answered.
  int Command(const std::string& topic) {
    RawClient client(path_);
    // -2 means no connection, -1 no answer within two seconds, 0 a connection closed without an
    // answer; otherwise the result is the server's answer byte.
    if (!client.Connected()) return -2;
    client.Send(EncodeCommandMessage({CommandKind::kTopic, topic}));
    int answer = -1;
    ServeUntil([&] { return (answer = client.Answer()) >= 0; }, 2s);
    return answer;
  }

  ScratchFolder folder_;
  std::string path_ = (folder_ / "Sorvel.socket").string();
  std::string error_;
  std::vector<CommandMessage> received_;
  // The callback writes to received_, which is declared earlier and therefore outlives the server.
  CommandSocketServer server_{[this](const CommandMessage& message) { received_.push_back(message); }};
};

TEST_F(CommandSocketTest, AWholeCommandIsHandedOnAndAnswered) {
  EXPECT_EQ(Command("stop"), kCommandAccepted);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].topic, "stop");
  EXPECT_EQ(server_.WaitingClients(), 0u);
}

TEST_F(CommandSocketTest, HostileClientsAreRefusedWithoutGrowingTheServer) {
  const long before = ResidentKib();
  ASSERT_GT(before, 0);
  struct HostileCase {
    const char* what;
    std::string bytes;
  };
  std::mt19937 random(7);
  std::string garbage(4096, '\0');
  for (char& byte : garbage) byte = static_cast<char>(random());
  const std::vector<HostileCase> cases = {
      {"the old protocol's 9-byte connect announcing 0xFFFFFFF0 bytes",
       std::string("\x01\xf0\xff\xff\xff\x00\x00\x00\x00", 9)},
      {"our header announcing 65535 bytes", Header('T', 0xFFFF)},
      {"binary garbage", garbage},
      {"a topic over the bound", Header('T', kMaxTopicBytes) + std::string(kMaxTopicBytes + 10, 'x')},
  };
  for (const HostileCase& c : cases) {
    RawClient client(path_);
    ASSERT_TRUE(client.Connected()) << c.what;
    client.Send(c.bytes);
    int answer = -1;
    EXPECT_TRUE(ServeUntil([&] { return (answer = client.Answer()) >= 0; }, 2s)) << c.what << ": no answer";
    EXPECT_EQ(answer, kCommandRefused) << c.what;
    // A refused client must be gone by the time its answer arrives, not kept until its time is up.
    EXPECT_EQ(server_.WaitingClients(), 0u) << c.what;
  }

  // Ten megabytes of topic from a client that keeps writing: it is cut off after the first bytes.
  {
    RawClient client(path_);
    const std::string chunk = Header('T', kMaxTopicBytes) + std::string(64 * 1024, 'x');
    size_t sent = 0;
    const auto deadline = steady_clock::now() + 10s;
    int answer = -1;
    while (sent < 10u * 1024 * 1024 && steady_clock::now() < deadline) {
      // The header goes out just once: until something has been taken the chunk is sent from its
      // start, afterwards from behind the header, so the stream is one message with an endless
      // topic.
      const size_t took = client.Send(std::string_view(chunk).substr(sent == 0 ? 0 : kCommandHeaderBytes));
      sent += took;
      server_.Service();
      if ((answer = client.Answer()) >= 0) break;
      if (took == 0) std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(answer, kCommandRefused) << "a stream of topic bytes was not cut off (" << sent << " bytes taken)";
    // The client counts what the kernel buffers took as well as what the server read, so the bound
    // is far looser than the topic limit.
    EXPECT_LT(sent, 2u * 1024 * 1024) << "the server went on reading a topic far over the bound";
  }
  EXPECT_TRUE(received_.empty());
  EXPECT_LT(ResidentKib() - before, 8 * 1024) << "the server's memory grew with what hostile clients sent";
  EXPECT_EQ(Command("stop"), kCommandAccepted) << "the server no longer answers after hostile clients";
}

TEST_F(CommandSocketTest, AThousandSilentClientsNeitherBlockNorCrowdOutTheNextCommand) {
  const long before = ResidentKib();
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 1000; ++i) {
    // Held in the vector so the connections stay open while the good command is sent; the pointers
    // are needed because RawClient cannot be copied or moved.
    silent.push_back(std::make_unique<RawClient>(path_));
    if (!silent.back()->Connected()) {
      // The listen queue is full: serving empties it.
      server_.Service();
      silent.back() = std::make_unique<RawClient>(path_);
    }
    ASSERT_TRUE(silent.back()->Connected()) << "connection " << i;
    if (i % 32 == 0) server_.Service();
  }
  const auto started = steady_clock::now();
  EXPECT_EQ(Command("stop"), kCommandAccepted) << "a good command among silent clients was not answered";
  EXPECT_LT(steady_clock::now() - started, 1s) << "the good command waited for the silent ones";
  EXPECT_LE(server_.WaitingClients(), kMaxWaitingClients);
  EXPECT_LT(ResidentKib() - before, 8 * 1024);
  ASSERT_EQ(received_.size(), 1u);
}

TEST_F(CommandSocketTest, AClientThatSendsPartOfAMessageIsDroppedWhenItsTimeIsUp) {
  RawClient client(path_);
  client.Send(Header('T', 10) + "/mus");
  // Waits until the server has taken the client, so the time measured next starts close to the
  // server's own.
  EXPECT_TRUE(ServeUntil([&] { return server_.WaitingClients() == 1; }));
  const auto started = steady_clock::now();
  int answer = -1;
  EXPECT_TRUE(ServeUntil([&] { return (answer = client.Answer()) >= 0; }, kClientTimeout + 3s));
  EXPECT_EQ(answer, 0) << "a stalled client gets no answer, only the end of the connection";
  // The server's clock started a little before this one, so up to 100 ms less may be measured.
  EXPECT_GE(steady_clock::now() - started, kClientTimeout - 100ms);
  EXPECT_EQ(server_.WaitingClients(), 0u);
  EXPECT_TRUE(received_.empty());
}

TEST_F(CommandSocketTest, AMessageThatArrivesInPiecesCounts) {
  RawClient client(path_);
  const std::string bytes = EncodeCommandMessage({CommandKind::kTopic, "/music/song.spc"});
  for (char byte : bytes) {
    client.Send(std::string_view(&byte, 1));
    server_.Service();
  }
  int answer = -1;
  EXPECT_TRUE(ServeUntil([&] { return (answer = client.Answer()) >= 0; }));
  EXPECT_EQ(answer, kCommandAccepted);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].topic, "/music/song.spc");
}

TEST_F(CommandSocketTest, TheClientSaysWhetherTheCommandArrivedAtAServerOnAThread) {
  // The client waits for its answer, so the server is served from a thread of its own here.
  std::atomic<bool> stop{false};
  // Until the join, this thread alone touches server_; the test thread talks to it through the
  // socket.
  std::thread serving([&] {
    while (!stop) {
      server_.Service();
      std::this_thread::sleep_for(1ms);
    }
  });
  const SendOutcome accepted = SendCommandMessage(path_, {CommandKind::kTopic, "pause"}, 2s);
  const SendOutcome refused = SendCommandMessage(path_, {CommandKind::kTopic, "a\nb"}, 2s);
  // Stopped and joined before the first check, since a thread object destroyed while still running
  // would end the process.
  stop = true;
  serving.join();
  EXPECT_EQ(accepted.result, SendResult::kAccepted) << accepted.reason;
  EXPECT_EQ(refused.result, SendResult::kRefused);

  struct NoServerCase {
    const char* what;
    std::string path;
    SendResult result;
  };
  const std::string stale = (folder_ / "stale.socket").string();
  ASSERT_TRUE(LeaveStaleSocket(stale));
  const std::vector<NoServerCase> cases = {
      {"no socket", (folder_ / "none.socket").string(), SendResult::kNoServer},
      {"a socket nobody listens on", stale, SendResult::kNoServer},
      {"a path too long for a socket", TooLongPath(), SendResult::kUnreachable},
      {"no socket but a file", (folder_ / "file").string(), SendResult::kUnreachable},
  };
  // The plain file is made before the loop uses its path; the temporary stream closes at the end
  // of the statement.
  std::ofstream((folder_ / "file").string()) << "x";
  for (const NoServerCase& c : cases) {
    const SendOutcome outcome = SendCommandMessage(c.path, {CommandKind::kTopic, "stop"}, 1s);
    EXPECT_EQ(outcome.result, c.result) << c.what << ": " << outcome.reason;
    EXPECT_FALSE(outcome.reason.empty()) << c.what;
  }
}

TEST_F(CommandSocketTest, AServerThatTakesTheConnectionButNeverAnswersIsNotWaitedForLong) {
  // Nobody calls Service: the connection sits in the listen queue, as with a stopped copy.
  const auto started = steady_clock::now();
  // The kernel completes a connection once it is in the listen queue, so connecting succeeds and
  // the 300 ms run out waiting for the answer.
  const SendOutcome outcome = SendCommandMessage(path_, {CommandKind::kTopic, "stop"}, 300ms);
  EXPECT_EQ(outcome.result, SendResult::kNoAnswer) << outcome.reason;
  EXPECT_LT(steady_clock::now() - started, 2s);
}

TEST_F(CommandSocketTest, ARunningServerIsNotTakenOverAndAStaleSocketIs) {
  CommandSocketServer second([](const CommandMessage&) {});
  std::string error;
  EXPECT_FALSE(second.Listen(path_, &error));
  EXPECT_NE(error.find("already"), std::string::npos) << error;

  const std::string stale = (folder_ / "stale.socket").string();
  ASSERT_TRUE(LeaveStaleSocket(stale));
  // The file is in the way of bind, so Listen has to find that nobody answers there and replace
  // it. The earlier refusal must leave second usable.
  EXPECT_TRUE(second.Listen(stale, &error)) << error;

  EXPECT_FALSE(second.Listen(TooLongPath(), &error));
  EXPECT_NE(error.find("longer than a socket path may be"), std::string::npos) << error;
}

}  // namespace
}  // namespace sorvel::test
