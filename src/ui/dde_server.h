// The command service "Sorvel": the command socket (CommandSocketServer) in the
// private runtime folder, served from the window thread's event loop. A client
// sends a command as a topic and gets one byte of answer; a second copy of the
// player hands its command-line argument to the first this way.
//
// Only the user who runs the player can reach the socket: its folder has mode
// 0700 and is checked to be ours (RuntimeFolder). Nothing a client sends can
// make the server wait or take more than one message's worth of memory.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>

#include "playback/command_socket.h"

class wxEventLoopSource;

namespace sorvel {

class RemoteCommandTarget;
class SettingsStore;

// A registered service name and the socket it listens on.
class CDdeServer {
 public:
  CDdeServer();
  // Closes the socket and its connections, and removes the socket.
  virtual ~CDdeServer();
  CDdeServer(const CDdeServer&) = delete;
  CDdeServer& operator=(const CDdeServer&) = delete;

  // Listens on the service's socket (CommandSocketPath) and watches it from the event
  // loop of the calling (window) thread. A socket left behind by a copy that was killed
  // is taken over; one that a running copy still answers on is not. On failure
  // LastError() says why.
  bool Register(const wxString& service);
  const wxString& ServiceName() const { return service_; }
  const wxString& LastError() const { return lastError_; }
  // Clients connected that have not sent a whole command yet.
  size_t WaitingClients() const { return socket_.WaitingClients(); }

  // A command arrived with `topic`, cut to at most 99 characters. Every command that
  // arrives whole is accepted: the client has had its answer already.
  virtual void OnConnect(const std::string& topic) = 0;
  // A second copy started without an argument.
  virtual void OnShowWindow() = 0;

 private:
  class SourceHandler;
  void Deliver(const CommandMessage& message);

  wxString service_;
  wxString lastError_;
  CommandSocketServer socket_;
  std::unique_ptr<SourceHandler> handler_;
  std::unique_ptr<wxEventLoopSource> source_;
};

// The player's service: each topic is a command (HandleRemoteTopic).
class CPlayerDdeServer : public CDdeServer {
 public:
  CPlayerDdeServer(SettingsStore& settings, RemoteCommandTarget& target);
  void OnConnect(const std::string& topic) override;
  void OnShowWindow() override;

 private:
  SettingsStore& settings_;
  RemoteCommandTarget& target_;
};

inline constexpr char kServiceName[] = "Sorvel";

// The "DDE Error" box (information icon, no owner) for a failed registration:
// our IPC has no DDE library code, so it reads "Unrecognised error type." with
// the reason on the second line.
void ShowDdeErrorBox(const wxString& reason);

}  // namespace sorvel
