// The command service as the player runs it: the socket watched from a wx event
// loop (a console loop here, no display needed), commands sent the way a
// second copy sends them, from a thread of their own while the loop runs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "playback/first_copy.h"
#include "playback/remote_command.h"
#include "settings/settings_store.h"
#include "support/scratch_folder.h"
#include "support/scratch_home.h"
#include "ui/dde_server.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Drives a CPlayerDdeServer over a real Unix socket inside a scratch runtime folder and checks
// what each command leaves behind. Effects show in two places: stop commands and song paths become
// values in the settings store, while play, quit and show-window become calls counted here. The
// fixture points XDG_RUNTIME_DIR at its folder before a server registers, and the test body has to
// pump the loop itself, because nothing else runs it. The later tests cover crowding by idle
// clients, file permissions, stale sockets and unusable folders.
class RecordingTarget : public RemoteCommandTarget {
 public:
  void RemotePlay() override { ++plays; }
  void RemoteQuit() override { ++quits; }
  void RemoteShowWindow() override { ++shows; }
  int plays = 0;
  int quits = 0;
  int shows = 0;
};

class IpcThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(initializer_.IsOk()) << "wx could not start";
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    settings_.emplace(profile_ / "sorvel.INI");
  }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

  // Sends `message` as a second copy does, running the event loop until the answer is in.
  SendOutcome Send(const CommandMessage& message) {
    const std::string path = CommandSocketPath(kServiceName);
    // The async policy matters: a deferred task would never report ready, and the wait below would
    // spin forever. The lambda borrows path and message, which stay alive because this function
    // does not return before the result is in.
    auto sent = std::async(std::launch::async, [&] { return SendCommandMessage(path, message, 3s); });
    while (sent.wait_for(0ms) != std::future_status::ready) Pump();
    // The answer can arrive while work is still queued on the loop, so a few more rounds let it
    // finish before the caller checks settings or counters.
    for (int i = 0; i < 5; ++i) Pump();
    return sent.get();
  }
  SendResult SendTopic(const std::string& topic) { return Send({CommandKind::kTopic, topic}).result; }
  void Pump() {
    // Waits at most 5 ms, so a quiet loop still returns to the caller. Pending wx events are
    // normally handled by a running loop, which this is not, so they are processed by hand
    // afterwards.
    loop_.DispatchTimeout(5);
    if (wxAppConsole* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
  }

  // The default tells a key that was never written from one holding an empty value.
  std::string Setting(const char* key) { return settings_->GetProfileString(kSettingsSection, key, "<absent>"); }
  // Spelled out by hand rather than taken from CommandSocketPath, so a change of location makes
  // the tests fail.
  fs::path Socket() const { return runtime_ / "sorvel" / "Sorvel.socket"; }

  // Declaration order counts: wx starts before the loop exists, and the loop before its activator.
  // Destruction runs the other way, so the settings store goes before its folder and wx shuts down
  // last.
  wxInitializer initializer_;
  wxConsoleEventLoop loop_;
  wxEventLoopActivator activator_{&loop_};
  ScratchFolder runtime_;
  ScratchFolder profile_;
  std::optional<SettingsStore> settings_;
  RecordingTarget target_;
};

TEST_F(IpcThreadTest, CommandsReachTheHandlerFromTheEventLoop) {
  CPlayerDdeServer server(*settings_, target_);
  ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
  EXPECT_EQ(server.ServiceName(), kServiceName);

  EXPECT_EQ(SendTopic("/music/song.spc"), SendResult::kAccepted);
  EXPECT_EQ(Setting("PlaySPC"), "/music/song.spc");
  EXPECT_EQ(SendTopic("STOP"), SendResult::kAccepted);
  EXPECT_EQ(Setting("Stop"), "1");
  EXPECT_EQ(SendTopic("play"), SendResult::kAccepted);
  EXPECT_EQ(SendTopic("quit"), SendResult::kAccepted);
  EXPECT_EQ(Send({CommandKind::kShowWindow, ""}).result, SendResult::kAccepted);
  EXPECT_EQ(target_.plays, 1);
  EXPECT_EQ(target_.quits, 1);
  EXPECT_EQ(target_.shows, 1);
  // A topic longer than 99 characters reaches the handler cut.
  const std::string path = "/" + std::string(140, 'x') + ".spc";
  EXPECT_EQ(SendTopic(path), SendResult::kAccepted);
  // The path has 1 + 140 + 4 = 145 characters, so what is stored is the slash and 98 x's, without
  // the extension.
  EXPECT_EQ(Setting("PlaySPC"), path.substr(0, 99));
  EXPECT_EQ(server.WaitingClients(), 0u);
}

TEST_F(IpcThreadTest, HostileClientsNeitherBlockTheLoopNorKeepTheNextCommandOut) {
  CPlayerDdeServer server(*settings_, target_);
  ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
  std::vector<int> clients;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Socket().c_str(), sizeof(address.sun_path) - 1);
  // The explicit length keeps the zero bytes; without it the string would end after five bytes.
  const std::string oldConnect("\x01\xf0\xff\xff\xff\x00\x00\x00\x00", 9);
  for (int i = 0; i < 200; ++i) {
    // Non-blocking, because this thread also runs the loop that accepts: a connect waiting on a
    // full queue would never be released.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << i;
    // MSG_NOSIGNAL keeps a connection the server has already closed from ending the test with
    // SIGPIPE.
    if (i % 2 == 0) ::send(fd, oldConnect.data(), oldConnect.size(), MSG_NOSIGNAL);  // the rest send nothing
    clients.push_back(fd);
    // Pumping after every sixteenth connection lets the server empty its accept queue before it
    // fills.
    if (i % 16 == 0) Pump();
  }
  const auto started = steady_clock::now();
  EXPECT_EQ(SendTopic("stop"), SendResult::kAccepted);
  // All 200 clients are still open here. The limit is well under the 3 s Send allows, so an answer
  // that only just beats that timeout still fails.
  EXPECT_LT(steady_clock::now() - started, 1s);
  EXPECT_EQ(Setting("Stop"), "1");
  EXPECT_LE(server.WaitingClients(), kMaxWaitingClients);
  for (int fd : clients) ::close(fd);
}

TEST_F(IpcThreadTest, TheSocketIsPrivateAndGoesWithTheServer) {
  {
    // The inner scope destroys the server before the checks that its socket is gone.
    CPlayerDdeServer server(*settings_, target_);
    ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link to a socket would not pass.
    ASSERT_EQ(::lstat(Socket().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "other users have no access to the socket";
    struct stat folder {};
    ASSERT_EQ(::lstat(Socket().parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(Socket())));
  EXPECT_EQ(SendTopic("stop"), SendResult::kNoServer) << "nobody answers once the server is gone";
}

TEST_F(IpcThreadTest, TheSocketOfAKilledCopyIsTakenOverAndARunningOnesIsNot) {
  // A copy that was killed leaves its socket file behind with nobody listening.
  fs::create_directories(Socket().parent_path());
  // create_directories follows the umask, and Register refuses a folder that others can enter, so
  // the mode is set explicitly.
  fs::permissions(Socket().parent_path(), fs::perms::owner_all, fs::perm_options::replace);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Socket().c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  EXPECT_EQ(SendTopic("stop"), SendResult::kNoServer) << "the stale socket answers nobody";

  CPlayerDdeServer server(*settings_, target_);
  ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
  // A separate target shows which copy received the quit command.
  RecordingTarget otherTarget;
  CPlayerDdeServer second(*settings_, otherTarget);
  EXPECT_FALSE(second.Register(kServiceName));
  EXPECT_NE(second.LastError().Find("already"), wxNOT_FOUND) << second.LastError();
  EXPECT_EQ(SendTopic("quit"), SendResult::kAccepted);
  EXPECT_EQ(target_.quits, 1) << "the running copy still gets the commands";
  EXPECT_EQ(otherTarget.quits, 0);
}

TEST_F(IpcThreadTest, AFolderThatCannotHoldTheSocketIsReported) {
  struct FolderCase {
    const char* what;
    std::string runtime;
    const char* reason;
  };
  // The two names and their slashes add 122 characters, more than the 108 bytes Linux gives
  // sun_path.
  const fs::path deep = runtime_ / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  const std::vector<FolderCase> cases = {
      {"a folder others can enter", runtime_.Path().string(), "0700"},
      {"a path longer than a socket path may be", deep.string(), "longer than a socket path may be"},
  };
  fs::create_directories(runtime_ / "sorvel");
  // This makes the mode 0774. Only the first case meets this folder; the deep path has no such
  // folder and fails on its length.
  fs::permissions(runtime_ / "sorvel", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read,
                  fs::perm_options::replace);
  for (const FolderCase& c : cases) {
    ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    CPlayerDdeServer server(*settings_, target_);
    EXPECT_FALSE(server.Register(kServiceName)) << c.what;
    EXPECT_NE(server.LastError().Find(c.reason), wxNOT_FOUND) << c.what << ": " << server.LastError();
    // rfind from position 0 can only match at the very start, so this checks the prefix of the
    // message.
    EXPECT_EQ(DdeErrorText(0, server.LastError().utf8_string()).rfind("Unrecognised error type.\n", 0), 0u);
  }
}

}  // namespace
}  // namespace sorvel::test

SORVEL_USE_SCRATCH_HOME();

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
