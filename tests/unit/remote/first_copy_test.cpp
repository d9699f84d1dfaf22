// Which copy of the player is the first, and what a later copy hands over: the
// lock goes with its holder however it ends, paths arrive absolute, command words
// stay words, and a command that cannot arrive is said so.
#include "playback/first_copy.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_variable.h"
#include "support/scratch_folder.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

TEST(HandOverTopic, PathsAreMadeAbsoluteAndCommandWordsStayWords) {
  ScratchFolder folder;
  std::ofstream(folder / "bmp-song.spc") << "x";
  const std::string here = folder.Path().string();
  struct TopicCase {
    std::string argument;
    std::string topic;
  };
  const std::vector<TopicCase> cases = {
      {"a.spc", here + "/a.spc"},
      {"./a.spc", here + "/a.spc"},
      {"songs/a.spc", here + "/songs/a.spc"},
      {"../a.spc", here + "/../a.spc"},
      {"/music/a.spc", "/music/a.spc"},
      {"stop", "stop"},
      {"STOP", "STOP"},
      {"Pause", "Pause"},
      {"play", "play"},
      {"quit", "quit"},
      {"stopped.spc", here + "/stopped.spc"},
      {"", ""},
      // The skin command: its picture path is made absolute; a file of that name is a file.
      {"bmp:skin.bmp", "bmp:" + here + "/skin.bmp"},
      {"bmp:/skins/blue.bmp", "bmp:/skins/blue.bmp"},
      {"bmp-song.spc", here + "/bmp-song.spc"},
  };
  for (const TopicCase& c : cases) EXPECT_EQ(HandOverTopic(c.argument, here), c.topic) << c.argument;
}

TEST(InstanceLock, IsHeldWhileItsHolderLivesAndFreeTheMomentItEnds) {
  ScratchFolder folder;
  {
    InstanceLock first(folder.Path().string());
    ASSERT_EQ(first.state(), InstanceLock::State::kTaken) << first.Error();
    EXPECT_EQ(InstanceLock(folder.Path().string()).state(), InstanceLock::State::kHeld);
  }
  EXPECT_EQ(InstanceLock(folder.Path().string()).state(), InstanceLock::State::kTaken);

  // A holder killed outright, and left a zombie (not reaped yet): the lock is free at once.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock held(folder.Path().string());
    const char state = held.state() == InstanceLock::State::kTaken ? 'y' : 'n';
    if (::write(ready[1], &state, 1) != 1) ::_exit(3);
    ::pause();
    ::_exit(0);
  }
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');
  EXPECT_EQ(InstanceLock(folder.Path().string()).state(), InstanceLock::State::kHeld);
  ::kill(child, SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // a zombie now
  EXPECT_EQ(InstanceLock(folder.Path().string()).state(), InstanceLock::State::kTaken)
      << "a killed copy's lock blocks the next start while it is a zombie";
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

class DecideFirstCopyTest : public ::testing::Test {
 protected:
  // What DecideFirstCopy wrote to its messages stream.
  std::string Said() {
    std::fflush(messages_);
    std::rewind(messages_);
    std::string text;
    for (int c; (c = std::fgetc(messages_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  void TearDown() override { std::fclose(messages_); }

  ScratchFolder runtime_;
  ScopedVariable xdg_{"XDG_RUNTIME_DIR", runtime_.Path().string()};
  std::FILE* messages_ = std::tmpfile();
  std::string folder_ = runtime_.Path().string() + "/sorvel";
};

TEST_F(DecideFirstCopyTest, TheFirstStartTakesTheLock) {
  StartDecision decision = DecideFirstCopy("a.spc", "Sorvel", messages_);
  EXPECT_FALSE(decision.exitStatus);
  ASSERT_TRUE(decision.lock);
  EXPECT_EQ(decision.lock->state(), InstanceLock::State::kTaken);
  EXPECT_EQ(Said(), "");
}

TEST_F(DecideFirstCopyTest, ALockHeldWithNobodyOnTheSocketIsTakenOver) {
  StartDecision first = DecideFirstCopy(nullptr, "Sorvel", messages_);
  ASSERT_TRUE(first.lock);
  // The holder serves no socket (a killed copy's socket file may still be there: it refuses).
  const StartDecision next = DecideFirstCopy("song.spc", "Sorvel", messages_);
  EXPECT_FALSE(next.exitStatus) << "a copy that nobody answers did not start as the first copy";
  EXPECT_EQ(Said(), "");
}

TEST_F(DecideFirstCopyTest, ArgumentsReachARunningCopyOnAThreadAbsoluteAndWhatCannotArriveIsSaid) {
  StartDecision first = DecideFirstCopy(nullptr, "Sorvel", messages_);
  ASSERT_TRUE(first.lock);
  std::vector<CommandMessage> received;
  CommandSocketServer server([&](const CommandMessage& message) { received.push_back(message); });
  std::string error;
  ASSERT_TRUE(server.Listen(CommandSocketPath("Sorvel"), &error)) << error;
  std::atomic<bool> stop{false};
  std::thread serving([&] {
    while (!stop) {
      server.Service();
      std::this_thread::sleep_for(1ms);
    }
  });
  const std::string here = std::filesystem::current_path().string();
  const std::string longName(100, 'x');
  const StartDecision song = DecideFirstCopy("song.spc", "Sorvel", messages_);
  const StartDecision word = DecideFirstCopy("Stop", "Sorvel", messages_);
  const StartDecision none = DecideFirstCopy(nullptr, "Sorvel", messages_);
  const StartDecision tooLong = DecideFirstCopy(("/" + longName + ".spc").c_str(), "Sorvel", messages_);
  stop = true;
  serving.join();

  EXPECT_EQ(song.exitStatus, 0);
  EXPECT_EQ(word.exitStatus, 0);
  EXPECT_EQ(none.exitStatus, 0);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0], (CommandMessage{CommandKind::kTopic, here + "/song.spc"}));
  EXPECT_EQ(received[1], (CommandMessage{CommandKind::kTopic, "Stop"}));
  EXPECT_EQ(received[2], (CommandMessage{CommandKind::kShowWindow, ""}));
  // A path the running copy would cut to another name is not handed over at all.
  EXPECT_EQ(tooLong.exitStatus, 1);
  EXPECT_NE(Said().find("at most 99"), std::string::npos) << Said();
}

TEST_F(DecideFirstCopyTest, ACommandLostOnTheWayIsReportedWithExitStatusOne) {
  StartDecision first = DecideFirstCopy(nullptr, "Sorvel", messages_);
  ASSERT_TRUE(first.lock);
  // A running copy that takes the connection and never answers (it is stopped).
  CommandSocketServer stopped([](const CommandMessage&) {});
  std::string error;
  ASSERT_TRUE(stopped.Listen(CommandSocketPath("Sorvel"), &error)) << error;
  const auto started = std::chrono::steady_clock::now();
  const StartDecision lost = DecideFirstCopy("stop", "Sorvel", messages_, 300ms);
  EXPECT_EQ(lost.exitStatus, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_NE(Said().find("did not get \"stop\""), std::string::npos) << Said();
}

// A copy killed a moment ago: its lock and its socket stay open until its last thread has gone,
// and its socket takes a connection it never answers. The next start waits for the lock.
TEST_F(DecideFirstCopyTest, ACopyWhoseLockComesFreeAMomentAfterItFellSilentIsTakenOver) {
  StartDecision dying = DecideFirstCopy(nullptr, "Sorvel", messages_);
  ASSERT_TRUE(dying.lock);
  auto silent = std::make_unique<CommandSocketServer>([](const CommandMessage&) {});
  std::string error;
  ASSERT_TRUE(silent->Listen(CommandSocketPath("Sorvel"), &error)) << error;
  std::thread ending([&] {
    std::this_thread::sleep_for(400ms);
    silent.reset();
    dying.lock.reset();
  });
  const StartDecision next = DecideFirstCopy(nullptr, "Sorvel", messages_, 200ms);
  ending.join();
  EXPECT_FALSE(next.exitStatus) << Said();
  ASSERT_TRUE(next.lock) << "the start did not become the first copy";
  EXPECT_EQ(next.lock->state(), InstanceLock::State::kTaken);
  EXPECT_EQ(Said(), "");
}

}  // namespace
}  // namespace sorvel::test
