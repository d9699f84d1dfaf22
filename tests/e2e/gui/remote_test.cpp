// A second copy of the player hands its argument to the first and ends at once:
// a song plays in the first copy, "stop", "play" and "quit" drive it, a relative
// path is the second copy's, no argument shows the running window; what a killed
// copy leaves behind does not stand in the way of the next start, hostile
// clients of the command socket leave the player small and answering, and a
// command that cannot arrive is said so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>
#include <string>
#include <thread>

#include "e2e/gui/gui_session.h"
#include "e2e/gui/player_test_support.h"
#include "e2e/gui/profile_text.h"
#include "support/scratch_folder.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Sound and silence within a given time, on short stretches polled back to back: the
// second copy's requests must take effect quickly, not just within WaitForSound's 8 s.
bool SoundWithin(const GuiSession& session, std::chrono::milliseconds timeout) {
  return GuiSession::WaitUntil([&] { return session.RecordPeak(200ms).value_or(0) > kSoundPeak; }, timeout, 0ms);
}

bool SilenceWithin(const GuiSession& session, std::chrono::milliseconds timeout) {
  return GuiSession::WaitUntil([&] { return session.RecordPeak(200ms).value_or(kSoundPeak) < kSilencePeak; }, timeout,
                               0ms);
}

std::string ProfileText(const GuiSession& session) { return ReadWholeFile(session.Profile()); }

// Runs the test, and the players it starts, in `folder`, so that files the test makes for
// relative names go to scratch folders, not to the folder the tests were started from. The
// previous folder comes back at the end.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) {
    std::error_code error;
    previous_ = fs::current_path(error);
    fs::current_path(folder, error);
  }
  ~WorkingFolder() {
    std::error_code error;
    if (!previous_.empty()) fs::current_path(previous_, error);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

// The state letter of /proc/PID/stat ('Z' for a zombie), or 0.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

// The resident memory of a process, in KiB, or -1.
long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A connection to the player's command socket, without waiting; -1 when it cannot be made.
int ConnectToPlayer(const GuiSession& session) {
  const fs::path socket = session.RuntimeFolder() / "sorvel" / "Sorvel.socket";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

TEST(SecondCopy, HandsItsArgumentToTheFirstAndEndsWithoutAWindow) {
  GuiSession session;
  SORVEL_REQUIRE_SESSION(session);
  const WorkingFolder scratch(session.Root());
  const pid_t first = session.StartPlayer({});
  const auto window = WaitForPlayerWindow(session, first);
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  ASSERT_TRUE(SilenceWithin(session, 5s)) << "the player plays before it is asked to";
  // The pointer starts at the centre of the screen, over the window: take it away so
  // that no tooltip counts as a window of the player.
  session.MoveMouse(0, 0);
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return session.FindWindows(WindowQuery::OfPid(first)).size() == 1; }, 5s));

  // No argument: nothing to hand over; the second copy just ends, the window stays as it is.
  EXPECT_EQ(session.RunPlayer({}, 10s), 0) << session.PlayerOutput(1);
  EXPECT_TRUE(session.IsRunning(first));
  EXPECT_EQ(session.FindWindows(WindowQuery::OfPid(first)).size(), 1u);

  // A song: it plays in the first copy at its next tick.
  const pid_t second = session.StartPlayer({GuiSession::DemoSong().string()});
  EXPECT_EQ(session.WaitForExit(second, 10s), 0) << session.PlayerOutput(2);
  EXPECT_TRUE(SoundWithin(session, 3s)) << "the song handed over does not play in the first copy";
  EXPECT_EQ(session.FindWindows(WindowQuery::OfPid(first)).size(), 1u) << "the hand-over opened a window";

  // The commands, in any case.
  EXPECT_EQ(session.RunPlayer({"STOP"}, 10s), 0);
  EXPECT_TRUE(SilenceWithin(session, 3s)) << "\"STOP\" does not stop the song";
  EXPECT_EQ(session.RunPlayer({"play"}, 10s), 0);
  EXPECT_TRUE(SoundWithin(session, 3s)) << "\"play\" does not start the loaded song again";
  EXPECT_EQ(session.RunPlayer({"stop"}, 10s), 0);
  EXPECT_TRUE(SilenceWithin(session, 3s));

  // A relative path is the second copy's own: run from another folder than the first copy's,
  // the bare name plays.
  ScratchFolder songs;
  fs::copy_file(GuiSession::DemoSong(), songs / "a.spc");
  std::optional<int> handed;
  {
    const WorkingFolder there(songs.Path());
    handed = session.RunPlayer({"a.spc"}, 10s);
  }
  EXPECT_EQ(handed, 0) << session.PlayerOutput(6);
  EXPECT_TRUE(SoundWithin(session, 3s)) << "a relative path was resolved in the first copy's folder";
  EXPECT_NE(ProfileText(session).find((songs / "a.spc").string()), std::string::npos)
      << "the song was not named by its absolute path";
  EXPECT_EQ(session.RunPlayer({"stop"}, 10s), 0);

  EXPECT_EQ(session.RunPlayer({"quit"}, 10s), 0);
  EXPECT_EQ(session.WaitForExit(first, 10s), 0) << "\"quit\" does not end the first copy: " << session.PlayerOutput(0);
  EXPECT_NE(ProfileText(session).find("Frequency="), std::string::npos) << "\"quit\" skipped the normal shutdown:\n"
                                                                        << ProfileText(session);
}

TEST(SecondCopy, TheSocketOfAKilledFirstCopyDoesNotBlockTheNextStart) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const pid_t killed = session.StartPlayer({});
  ASSERT_TRUE(WaitForPlayerWindow(session, killed)) << session.PlayerOutput(0);
  const fs::path socket = session.RuntimeFolder() / "sorvel" / "Sorvel.socket";
  ASSERT_TRUE(fs::exists(fs::symlink_status(socket))) << "no service socket at " << socket;
  ::kill(killed, SIGKILL);
  // Not reaped yet: the killed copy stays a zombie, its pid still taken, while the next one starts.
  ASSERT_TRUE(GuiSession::WaitUntil([&] { return ProcessState(killed) == 'Z'; }, 5s));
  ASSERT_TRUE(fs::exists(fs::symlink_status(socket))) << "a killed copy removes nothing";

  const pid_t next = session.StartPlayer({});
  const auto window = WaitForPlayerWindow(session, next);
  session.WaitForExit(killed, 5s);
  ASSERT_TRUE(window) << "the next start did not become the first copy: " << session.PlayerOutput(1);
  EXPECT_TRUE(session.FindWindows(WindowQuery::Named("^DDE Error$")).empty()) << "the service was not taken over";
  EXPECT_EQ(session.RunPlayer({"quit"}, 10s), 0);
  EXPECT_EQ(session.WaitForExit(next, 10s), 0) << "the new first copy does not answer on the service";
}

TEST(SecondCopy, WithoutAnArgumentItShowsTheRunningWindowEvenAHiddenOne) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  // View style 3: no tray icon and no taskbar button, so a hidden window has no way back of its own.
  SeedProfile(session, "ViewStyle=3\n");
  const pid_t first = session.StartPlayer({});
  const auto window = WaitForPlayerWindow(session, first);
  ASSERT_TRUE(window) << session.PlayerOutput(0);
  ASSERT_TRUE(session.Key(*window, "grave"));
  ASSERT_TRUE(session.WaitForNoWindow(PlayerWindowQuery(first), 5s)) << "\"`\" does not hide the window";

  EXPECT_EQ(session.RunPlayer({}, 10s), 0) << session.PlayerOutput(1);
  const auto back = session.WaitForWindow(PlayerWindowQuery(first), 5s);
  ASSERT_TRUE(back) << "a second start does not bring the hidden window back";
  Shot(session, *back, "shown-by-second-copy");
  EXPECT_EQ(session.RunPlayer({"quit"}, 10s), 0);
  EXPECT_EQ(session.WaitForExit(first, 10s), 0);
}

TEST(SecondCopy, HostileClientsLeaveThePlayerSmallAndAnswering) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const pid_t player = session.StartPlayer({});
  ASSERT_TRUE(WaitForPlayerWindow(session, player)) << session.PlayerOutput(0);
  // A thousand connections of our own must fit in this process's descriptors.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 4096));
  ::setrlimit(RLIMIT_NOFILE, &limit);
  const long before = ResidentKib(player);
  ASSERT_GT(before, 0);

  // The message that made the old server allocate without bound: a connect whose topic
  // length says 0xFFFFFFF0, and no topic.
  const std::string oldConnect("\x01\xf0\xff\xff\xff\x00\x00\x00\x00", 9);
  std::string garbage(64 * 1024, '\0');
  unsigned seed = 20;
  for (char& byte : garbage) byte = static_cast<char>(seed = seed * 1103515245 + 12345);
  const std::string tenMegabytes = std::string("SVLT\x8c\x01", 6) + std::string(10 * 1024 * 1024, 'x');
  for (const std::string* bytes : std::vector<const std::string*>{&oldConnect, &garbage, &tenMegabytes}) {
    const int fd = ConnectToPlayer(session);
    ASSERT_GE(fd, 0);
    size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sent < bytes->size() && std::chrono::steady_clock::now() < deadline) {
      const ssize_t took = ::send(fd, bytes->data() + sent, bytes->size() - sent, MSG_NOSIGNAL);
      if (took < 0 && errno != EAGAIN) break;  // the player closed the connection
      if (took > 0)
        sent += static_cast<size_t>(took);
      else
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(sent, bytes->size() > 1024 * 1024 ? 2u * 1024 * 1024 : bytes->size() + 1)
        << "the player kept reading a message far over its bound";
    ::close(fd);
  }
  std::vector<int> silent;
  for (int i = 0; i < 1000; ++i) {
    int fd = ConnectToPlayer(session);
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {  // the listen queue is full for a moment
      std::this_thread::sleep_for(2ms);
      fd = ConnectToPlayer(session);
    }
    ASSERT_GE(fd, 0) << "connection " << i;
    silent.push_back(fd);
  }
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(session.RunPlayer({"stop"}, 10s), 0) << session.PlayerOutput(1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "\"stop\" waited behind the silent clients";
  for (int fd : silent) ::close(fd);
  EXPECT_TRUE(session.IsRunning(player));
  EXPECT_LT(ResidentKib(player) - before, 20 * 1024) << "the player's memory grew with what its clients sent";
  EXPECT_EQ(session.RunPlayer({"quit"}, 10s), 0);
  EXPECT_EQ(session.WaitForExit(player, 10s), 0) << session.PlayerOutput(0);
}

TEST(Startup, ADisplayThatCannotBeOpenedIsNamedInOneLine) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  EXPECT_EQ(session.RunPlayer({}, 10s, {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", ""}}), 1);
  const std::string said = session.PlayerOutput(0);
  EXPECT_EQ(said, "sorvel: cannot open the X display \":97\"\n") << "the player said more or other than one line";
}

TEST(Startup, ASocketThatCannotBeMadeShowsTheDdeErrorAndASecondCopySaysItsCommandIsLost) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  // A runtime folder whose socket path is longer than a socket address can hold.
  const fs::path deep = session.Root() / std::string(70, 'r') / std::string(70, 'u');
  fs::create_directories(deep);
  fs::permissions(deep, fs::perms::owner_all, fs::perm_options::replace);
  const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", deep.string()}};
  const pid_t first = session.StartPlayer({}, env);
  const auto box = session.WaitForWindow(WindowQuery::Named("^DDE Error$"), 10s);
  ASSERT_TRUE(box) << "no \"DDE Error\" box: " << session.PlayerOutput(0);
  Shot(session, *box, "dde-error-socket-path");
  ASSERT_TRUE(session.Key(*box, "Return"));
  ASSERT_TRUE(WaitForPlayerWindow(session, first)) << "start-up did not go on after the box";

  const auto lost = session.RunPlayer({"stop"}, 15s, env);
  EXPECT_EQ(lost, 1) << "a command that cannot reach the running copy was reported as done";
  EXPECT_NE(session.PlayerOutput(1).find("did not get \"stop\""), std::string::npos) << session.PlayerOutput(1);
  ::kill(first, SIGTERM);
  session.WaitForExit(first, 10s);
}

}  // namespace
}  // namespace sorvel::test
