#include "dde_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <wx/msgdlg.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "playback/remote_command.h"
#include "playback/runtime_folder.h"

namespace sorvel {

namespace {

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// Whether a server still answers on the socket at `path`. A socket whose owner was
// killed refuses the connection.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return answered;
}

}  // namespace

// ---- CDdeConversation ----

CDdeConversation::CDdeConversation(CDdeServer& server, const wxString& topic) : server_(&server), topic_(topic) {}

CDdeConversation::~CDdeConversation() {
  if (server_) server_->Forget(this);
}

bool CDdeConversation::OnExecute(const wxString&, const void*, size_t, wxIPCFormat) { return false; }

const void* CDdeConversation::OnRequest(const wxString&, const wxString&, size_t* size, wxIPCFormat) {
  if (size) *size = 0;
  return nullptr;
}

bool CDdeConversation::OnPoke(const wxString&, const wxString&, const void*, size_t, wxIPCFormat) { return false; }

bool CDdeConversation::OnStartAdvise(const wxString&, const wxString&) { return false; }

bool CDdeConversation::OnStopAdvise(const wxString&, const wxString&) { return false; }

bool CDdeConversation::OnDisconnect() {
  delete this;
  return true;
}

// ---- CDdeServer ----

CDdeServer::CDdeServer() = default;

CDdeServer::~CDdeServer() {
  // Each conversation's destructor would take itself off the list; let go of them first.
  std::vector<CDdeConversation*> open;
  open.swap(conversations_);
  for (CDdeConversation* conversation : open) {
    conversation->server_ = nullptr;
    delete conversation;
  }
}

bool CDdeServer::Register(const wxString& service) {
  std::string error;
  const std::string path = SocketPathOfService(service, &error);
  if (path.empty()) {
    lastError_ = FromUtf8(error);
    return false;
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISSOCK(info.st_mode) && SocketAnswers(path)) {
      lastError_ = FromUtf8("another copy of the player already serves " + path);
      return false;
    }
    // Left behind by a copy that was killed (or junk in our own private folder): take the name over.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      lastError_ = FromUtf8("cannot remove the old socket " + path + ": " + std::strerror(errno));
      return false;
    }
  }
  errno = 0;
  if (!Create(FromUtf8(path))) {
    const int cause = errno;
    lastError_ = FromUtf8("cannot listen on " + path + (cause ? std::string(": ") + std::strerror(cause) : ""));
    return false;
  }
  service_ = service;
  lastError_.clear();
  return true;
}

wxConnectionBase* CDdeServer::OnAcceptConnection(const wxString& topic) {
  const std::string cut = CutTopic(topic.utf8_string());
  CDdeConversation* conversation = OnConnect(FromUtf8(cut));
  if (conversation) conversations_.push_back(conversation);
  return conversation;
}

void CDdeServer::Forget(CDdeConversation* conversation) {
  conversations_.erase(std::remove(conversations_.begin(), conversations_.end(), conversation),
                       conversations_.end());
}

// ---- CPlayerDdeServer ----

CPlayerDdeServer::CPlayerDdeServer(SettingsStore& settings, RemoteCommandTarget& target)
    : settings_(settings), target_(target) {}

CDdeConversation* CPlayerDdeServer::OnConnect(const wxString& topic) {
  HandleRemoteTopic(topic.utf8_string(), settings_, target_);
  return new CDdeConversation(*this, topic);
}

// ---- helpers ----

std::string SocketPathOfService(const wxString& service, std::string* error) {
  const std::string name = service.utf8_string();
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    if (error) *error = "the service name \"" + name + "\" is not a plain name";
    return {};
  }
  const std::string folder = RuntimeFolder(error);
  if (folder.empty()) return {};
  return folder + "/" + name + ".socket";
}

bool SendDdeTopic(const wxString& service, const wxString& topic) {
  const std::string path = SocketPathOfService(service);
  struct stat info {};
  if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  wxClient client;
  wxConnectionBase* connection = client.MakeConnection("localhost", FromUtf8(path), topic);
  if (!connection) return false;
  EndClientConversation(connection);
  return true;
}

void EndClientConversation(wxConnectionBase* connection) {
  connection->Disconnect();
  // The object is kept, not deleted: when the server has already closed its end (a first
  // copy told to quit), wx's connection destructor flushes its stream into the socket it
  // has just destroyed and crashes. Disconnect has closed the socket; what is kept is a few
  // bytes for the rest of a short process.
  static auto* const kept = new std::vector<wxConnectionBase*>;
  kept->push_back(connection);
}

void HandOverToFirstCopy(const wxString& topic) {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> held(lock);
    if (!changed.wait_for(held, std::chrono::milliseconds(kHandOverTimeoutMs), [&] { return done; })) {
      ::_exit(0);  // the first copy does not answer; nothing of ours is left to finish
    }
  });
  SendDdeTopic(kServiceName, topic);
  {
    std::lock_guard<std::mutex> held(lock);
    done = true;
  }
  changed.notify_one();
  watchdog.join();
}

void ShowDdeErrorBox(const wxString& reason) {
  const std::string text = DdeErrorText(0, reason.utf8_string());
  wxMessageBox(FromUtf8(text), kDdeErrorTitle, wxOK | wxICON_INFORMATION, nullptr);
}

}  // namespace sorvel
