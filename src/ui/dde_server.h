// The command service "Sorvel" over wx IPC: a server on a Unix socket in the
// private runtime folder, whose clients send a command as the topic of a
// connection and exchange nothing else, and the client a second copy of the
// player uses to hand its command-line argument to the first.
//
// Only the user who runs the player can reach the socket: its folder has mode
// 0700 and is checked to be ours (RuntimeFolder).
#pragma once

#include <wx/ipc.h>
#include <wx/string.h>

#include <string>
#include <vector>

namespace sorvel {

class RemoteCommandTarget;
class SettingsStore;

class CDdeServer;

// One accepted connection. Nothing is served on it: execute, request, poke and
// advise are all declined. It lives until the client disconnects or the server
// is destroyed.
class CDdeConversation : public wxConnection {
 public:
  CDdeConversation(CDdeServer& server, const wxString& topic);
  ~CDdeConversation() override;

  const wxString& Topic() const { return topic_; }

  bool OnExecute(const wxString& topic, const void* data, size_t size, wxIPCFormat format) override;
  const void* OnRequest(const wxString& topic, const wxString& item, size_t* size, wxIPCFormat format) override;
  bool OnPoke(const wxString& topic, const wxString& item, const void* data, size_t size,
              wxIPCFormat format) override;
  bool OnStartAdvise(const wxString& topic, const wxString& item) override;
  bool OnStopAdvise(const wxString& topic, const wxString& item) override;
  // Deletes the conversation (and so takes it off its server's list).
  bool OnDisconnect() override;

 private:
  CDdeServer* server_;  // null once the server has let go of it
  wxString topic_;
  friend class CDdeServer;
};

// A registered service name and the conversations opened with it.
class CDdeServer : public wxServer {
 public:
  CDdeServer();
  // Deletes the open conversations; wx removes the socket.
  ~CDdeServer() override;
  CDdeServer(const CDdeServer&) = delete;
  CDdeServer& operator=(const CDdeServer&) = delete;

  // Listens on the service's socket (SocketPathOfService). A socket left behind by
  // a copy that was killed is taken over; one that a running copy still answers
  // on is not. On failure LastError() says why.
  bool Register(const wxString& service);
  const wxString& ServiceName() const { return service_; }
  const wxString& LastError() const { return lastError_; }
  size_t ConversationCount() const { return conversations_.size(); }

  // A connection arrived with `topic` (at most 99 characters); a conversation
  // accepts it, none refuses it.
  virtual CDdeConversation* OnConnect(const wxString& topic) = 0;

  wxConnectionBase* OnAcceptConnection(const wxString& topic) final;

 private:
  friend class CDdeConversation;
  void Forget(CDdeConversation* conversation);

  wxString service_;
  wxString lastError_;
  std::vector<CDdeConversation*> conversations_;
};

// The player's service: each topic is a command (HandleRemoteTopic), every
// connection is accepted.
class CPlayerDdeServer : public CDdeServer {
 public:
  CPlayerDdeServer(SettingsStore& settings, RemoteCommandTarget& target);
  CDdeConversation* OnConnect(const wxString& topic) override;

 private:
  SettingsStore& settings_;
  RemoteCommandTarget& target_;
};

inline constexpr char kServiceName[] = "Sorvel";

// The socket of a service: "<service>.socket" in the runtime folder; empty when
// the runtime folder is refused (`error` then says why) or the name is no plain
// file name.
std::string SocketPathOfService(const wxString& service, std::string* error = nullptr);

// Connects to `service` with `topic`, then disconnects. Returns whether a server
// accepted; the caller reports nothing either way (no first copy may be running).
bool SendDdeTopic(const wxString& service, const wxString& topic);

// Ends a client's conversation: says goodbye to the server, or fails quietly when
// the server has already gone. The connection must not be used or deleted after.
void EndClientConversation(wxConnectionBase* connection);

// For a second copy of the player, which ends right after: hands `topic` to the
// first copy (SendDdeTopic with the service "Sorvel"). A first copy that takes the
// connection but does not answer within kHandOverTimeout (it is stopped or stuck)
// must not keep this process waiting for ever: the process then ends at once
// with exit status 0, the argument lost, as when no first copy answers.
inline constexpr int kHandOverTimeoutMs = 5000;
void HandOverToFirstCopy(const wxString& topic);

// The "DDE Error" box (information icon, no owner) for a failed registration:
// our IPC has no DDE library code, so it reads "Unrecognised error type." with
// the reason on the second line.
void ShowDdeErrorBox(const wxString& reason);

}  // namespace sorvel
