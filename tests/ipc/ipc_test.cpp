// The command service between two processes: this test program is the first
// copy's server, and runs itself again as the client (--send-topic,
// --try-transactions), as a second copy of the player would connect.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/ipc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "playback/remote_command.h"
#include "settings/settings_store.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/scratch_home.h"
#include "ui/dde_server.h"

namespace sorvel::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string g_self;  // this program, for the client processes

class RecordingTarget : public RemoteCommandTarget {
 public:
  void RemotePlay() override { ++plays; }
  void RemoteQuit() override { ++quits; }
  int plays = 0;
  int quits = 0;
};

class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(initializer_.IsOk()) << "wx could not start";
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    settings_.emplace(profile_ / "sorvel.INI");
  }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

  // Runs a client process and the server's event loop until the client has ended.
  std::optional<int> RunClient(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {g_self};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = StartChild(argv, {});
    if (pid <= 0) return std::nullopt;
    const auto deadline = steady_clock::now() + std::chrono::seconds(20);
    while (steady_clock::now() < deadline) {
      Pump();
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        // Let the server see the client's disconnect.
        for (int i = 0; i < 10; ++i) Pump();
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
      }
    }
    StopChild(pid);
    return std::nullopt;
  }
  // One round of the server's event loop: socket readiness, then the socket events it posted.
  void Pump() {
    loop_.DispatchTimeout(10);
    if (wxAppConsole* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
  }
  std::optional<int> Send(const std::string& topic) { return RunClient({"--send-topic", kServiceName, topic}); }

  std::string Setting(const char* key) { return settings_->GetProfileString(kSettingsSection, key, "<absent>"); }
  fs::path Socket() const { return runtime_ / "sorvel" / "Sorvel.socket"; }

  // A socket bound at the service's path in its private folder, as a copy of the player leaves
  // it; the descriptor, or -1 when it cannot be made.
  int BindSocketFile() const {
    fs::create_directories(Socket().parent_path());
    fs::permissions(Socket().parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Socket().c_str(), sizeof(address.sun_path) - 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  wxInitializer initializer_;
  wxConsoleEventLoop loop_;
  wxEventLoopActivator activator_{&loop_};
  ScratchFolder runtime_;
  ScratchFolder profile_;
  std::optional<SettingsStore> settings_;
  RecordingTarget target_;
};

TEST_F(IpcTest, ASecondCopysTopicsReachTheHandlerAndEveryConnectionIsAccepted) {
  CPlayerDdeServer server(*settings_, target_);
  ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
  EXPECT_EQ(server.ServiceName(), kServiceName);

  EXPECT_EQ(Send("/music/song.spc"), 0);
  EXPECT_EQ(Setting("PlaySPC"), "/music/song.spc");
  EXPECT_EQ(Send("STOP"), 0);
  EXPECT_EQ(Setting("Stop"), "1");
  EXPECT_EQ(Send("a.spc"), 0) << "a bare name is accepted too, and does nothing";
  EXPECT_EQ(Setting("PlaySPC"), "/music/song.spc");
  EXPECT_EQ(Send("play"), 0);
  EXPECT_EQ(Send("quit"), 0);
  EXPECT_EQ(target_.plays, 1);
  EXPECT_EQ(target_.quits, 1);
  EXPECT_EQ(server.ConversationCount(), 0u) << "a conversation ends when its client disconnects";
}

TEST_F(IpcTest, ALongTopicArrivesCutToNinetyNineCharacters) {
  CPlayerDdeServer server(*settings_, target_);
  ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
  const std::string path = "/" + std::string(140, 'x') + ".spc";
  EXPECT_EQ(Send(path), 0);
  EXPECT_EQ(Setting("PlaySPC"), path.substr(0, 99));
}

TEST_F(IpcTest, ExecuteRequestAndPokeAreDeclined) {
  // wx sends execute and poke without waiting for an answer, so the client cannot see them
  // declined; what shows it is that they change nothing. A request is answered with nothing.
  CPlayerDdeServer server(*settings_, target_);
  ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
  EXPECT_EQ(RunClient({"--try-transactions", kServiceName}), 0) << "exit 1: no connection; 2: a request was served";
  EXPECT_EQ(target_.quits, 0) << "an executed \"quit\" is not a command";
  EXPECT_EQ(target_.plays, 0);
  EXPECT_EQ(Setting("PlaySPC"), "<absent>") << "a poke writes nothing";
  EXPECT_EQ(server.ConversationCount(), 0u);
}

TEST_F(IpcTest, TheSocketIsPrivateAndGoesWithTheServer) {
  {
    CPlayerDdeServer server(*settings_, target_);
    ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
    struct stat info {};
    ASSERT_EQ(::lstat(Socket().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "other users have no access to the socket";
    struct stat folder {};
    ASSERT_EQ(::lstat(Socket().parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(Socket())));
  EXPECT_EQ(Send("stop"), 1) << "nobody answers once the server is gone";
}

TEST_F(IpcTest, WithoutAServerTheClientGivesUpQuietly) {
  EXPECT_FALSE(SendDdeTopic(kServiceName, "/music/song.spc"));
  EXPECT_EQ(Send("/music/song.spc"), 1);
}

TEST_F(IpcTest, TheSocketOfAKilledCopyIsTakenOver) {
  // A copy that was killed leaves its socket file behind with nobody listening.
  const int fd = BindSocketFile();
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(fs::symlink_status(Socket())));
  EXPECT_EQ(Send("stop"), 1) << "the stale socket answers nobody";

  CPlayerDdeServer server(*settings_, target_);
  ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
  EXPECT_EQ(Send("stop"), 0);
  EXPECT_EQ(Setting("Stop"), "1");
}

TEST_F(IpcTest, AServiceThatARunningCopyServesIsNotTakenOver) {
  CPlayerDdeServer first(*settings_, target_);
  ASSERT_TRUE(first.Register(kServiceName)) << first.LastError();
  RecordingTarget otherTarget;
  CPlayerDdeServer second(*settings_, otherTarget);
  EXPECT_FALSE(second.Register(kServiceName));
  EXPECT_NE(second.LastError().Find("already"), wxNOT_FOUND) << second.LastError();
  EXPECT_EQ(Send("quit"), 0);
  EXPECT_EQ(target_.quits, 1) << "the running copy still gets the commands";
  EXPECT_EQ(otherTarget.quits, 0);
}

TEST_F(IpcTest, ARefusedRuntimeFolderIsReported) {
  fs::create_directories(runtime_ / "sorvel");
  fs::permissions(runtime_ / "sorvel", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read,
                  fs::perm_options::replace);
  CPlayerDdeServer server(*settings_, target_);
  EXPECT_FALSE(server.Register(kServiceName));
  EXPECT_NE(server.LastError().Find("0700"), wxNOT_FOUND) << server.LastError();
  EXPECT_EQ(DdeErrorText(0, server.LastError().utf8_string()).rfind("Unrecognised error type.\n", 0), 0u);
}

TEST_F(IpcTest, ASecondCopyDoesNotWaitForeverForAFirstCopyThatNeverAnswers) {
  // A first copy that is stopped still has its socket, and the system takes the
  // connection; only the answer never comes.
  const int fd = BindSocketFile();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  const pid_t pid = StartChild({g_self, "--hand-over", "/music/song.spc"}, {});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitChild(pid, std::chrono::milliseconds(kHandOverTimeoutMs + 10000)), 0)
      << "the second copy hangs on a first copy that does not answer";
  ::close(fd);
}

TEST_F(IpcTest, AHandOverToAFirstCopyThatAnswersEndsAtOnce) {
  CPlayerDdeServer server(*settings_, target_);
  ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
  const auto started = steady_clock::now();
  EXPECT_EQ(RunClient({"--hand-over", "/music/song.spc"}), 0);
  EXPECT_EQ(Setting("PlaySPC"), "/music/song.spc");
  EXPECT_LT(steady_clock::now() - started, milliseconds(kHandOverTimeoutMs))
      << "the hand-over waited for its watchdog";
}

TEST_F(IpcTest, AServerDestroyedWithAConversationOpenLetsGoOfIt) {
  std::optional<CPlayerDdeServer> server;
  server.emplace(*settings_, target_);
  ASSERT_TRUE(server->Register(kServiceName)) << server->LastError();
  const pid_t pid = StartChild({g_self, "--hold", kServiceName}, {});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE([&] {
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (server->ConversationCount() == 0 && steady_clock::now() < deadline) Pump();
    return server->ConversationCount() == 1;
  }()) << "the holding client never connected";
  server.reset();  // the player shuts down while a client still holds its conversation
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(WaitChild(pid, std::chrono::seconds(10)), 0)
      << "the client did not outlive ending a conversation whose server had gone (exit 2: it never went)";
}

TEST_F(IpcTest, AClientThatGoesBeforeTheAnswerDoesNotTakeTheServerDown) {
  CPlayerDdeServer server(*settings_, target_);
  ASSERT_TRUE(server.Register(kServiceName)) << server.LastError();
  // The client asks and is killed before the server, which is busy, gets to answer.
  const pid_t pid = StartChild({g_self, "--send-topic", kServiceName, "/music/gone.spc"}, {});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(milliseconds(500));
  ::kill(pid, SIGKILL);
  WaitChild(pid, std::chrono::seconds(5));
  for (int i = 0; i < 20; ++i) Pump();  // the answer now goes to a closed socket
  EXPECT_EQ(Setting("PlaySPC"), "/music/gone.spc") << "the request itself still counts";
  EXPECT_EQ(server.ConversationCount(), 0u);
  EXPECT_EQ(Send("stop"), 0) << "the server stopped serving";
}

// The client processes.
int SendTopicMain(const wxString& service, const wxString& topic) {
  wxInitializer initializer;
  if (!initializer.IsOk()) return 9;
  return SendDdeTopic(service, topic) ? 0 : 1;
}

int HandOverMain(const wxString& topic) {
  wxInitializer initializer;
  if (!initializer.IsOk()) return 9;
  HandOverToFirstCopy(topic);
  return 0;
}

// Waits until the server has gone (its socket with it), then hands over a topic on a
// conversation opened before, as a second copy whose first copy quit under it.
int HoldMain(const wxString& service) {
  wxInitializer initializer;
  if (!initializer.IsOk()) return 9;
  const std::string path = SocketPathOfService(service);
  wxClient client;
  wxConnectionBase* connection = client.MakeConnection("localhost", wxString::FromUTF8(path), "a.spc");
  if (!connection) return 1;
  const auto deadline = steady_clock::now() + std::chrono::seconds(5);
  while (steady_clock::now() < deadline && fs::exists(fs::symlink_status(path))) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  if (fs::exists(fs::symlink_status(path))) return 2;
  std::this_thread::sleep_for(milliseconds(100));
  EndClientConversation(connection);
  return 0;
}

int TryTransactionsMain(const wxString& service) {
  wxInitializer initializer;
  if (!initializer.IsOk()) return 9;
  wxClient client;
  wxConnectionBase* connection =
      client.MakeConnection("localhost", wxString::FromUTF8(SocketPathOfService(service)), "a.spc");
  if (!connection) return 1;
  connection->Execute("quit");
  connection->Poke("PlaySPC", "/music/poked.spc");
  size_t size = 0;
  const int result = connection->Request("PlaySPC", &size) != nullptr ? 2 : 0;
  EndClientConversation(connection);
  return result;
}

}  // namespace
}  // namespace sorvel::test

SORVEL_USE_SCRATCH_HOME();

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--send-topic") == 0) {
    return sorvel::test::SendTopicMain(wxString::FromUTF8(argv[2]), wxString::FromUTF8(argv[3]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--hand-over") == 0) {
    return sorvel::test::HandOverMain(wxString::FromUTF8(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
    return sorvel::test::HoldMain(wxString::FromUTF8(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--try-transactions") == 0) {
    return sorvel::test::TryTransactionsMain(wxString::FromUTF8(argv[2]));
  }
  std::error_code error;
  sorvel::test::g_self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
