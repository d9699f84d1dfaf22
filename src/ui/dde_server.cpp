/*
 * Receives remote commands on the window thread. Register opens the socket and adds its descriptor
 * to the wx event loop; when that becomes readable, the source handler lets the socket do its
 * work, and each finished message comes back through Deliver, which picks OnShowWindow or
 * OnConnect. The player's subclass forwards both to its command target.
 */
#include "dde_server.h"

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/msgdlg.h>

#include "playback/first_copy.h"
#include "playback/remote_command.h"

namespace sorvel {

namespace {
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }
}  // namespace

// The event loop calls this whenever the socket's descriptor is readable.
class CDdeServer::SourceHandler : public wxEventLoopSourceHandler {
 public:
  explicit SourceHandler(CommandSocketServer& socket) : socket_(socket) {}
  void OnReadWaiting() override { socket_.Service(); }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override { socket_.Service(); }

 private:
  CommandSocketServer& socket_;
};

// Deliver calls pure virtual methods, so this callback must not run before the derived object is
// fully constructed.
CDdeServer::CDdeServer() : socket_([this](const CommandMessage& message) { Deliver(message); }) {}

CDdeServer::~CDdeServer() {
  source_.reset();  // stops watching before the socket closes
}

bool CDdeServer::Register(const wxString& service) {
  std::string error;
  const std::string path = CommandSocketPath(service.utf8_string(), &error);
  if (path.empty() || !socket_.Listen(path, &error)) {
    lastError_ = FromUtf8(error);
    return false;
  }
  handler_ = std::make_unique<SourceHandler>(socket_);
  // The source keeps a plain pointer to the handler, and the handler a reference to the socket.
  // They must therefore go in the order source, handler, socket, which the member order in the
  // class also gives.
  source_.reset(wxEventLoopBase::AddSourceForFD(socket_.WaitDescriptor(), handler_.get(), wxEVENT_SOURCE_INPUT));
  if (!source_) {
    lastError_ = "the event loop cannot watch the socket " + FromUtf8(path);
    return false;
  }
  service_ = service;
  lastError_.clear();
  return true;
}

void CDdeServer::Deliver(const CommandMessage& message) {
  if (message.kind == CommandKind::kShowWindow) {
    OnShowWindow();
  } else {
    OnConnect(CutTopic(message.topic));
  }
}

CPlayerDdeServer::CPlayerDdeServer(SettingsStore& settings, RemoteCommandTarget& target)
    : settings_(settings), target_(target) {}

void CPlayerDdeServer::OnConnect(const std::string& topic) { HandleRemoteTopic(topic, settings_, target_); }

void CPlayerDdeServer::OnShowWindow() { target_.RemoteShowWindow(); }

void ShowDdeErrorBox(const wxString& reason) {
  const std::string text = DdeErrorText(0, reason.utf8_string());
  wxMessageBox(FromUtf8(text), kDdeErrorTitle, wxOK | wxICON_INFORMATION, nullptr);
}

}  // namespace sorvel
