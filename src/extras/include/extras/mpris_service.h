// The player on the session bus as an MPRIS 2 media player
// (org.mpris.MediaPlayer2.sorvel), so that media keys and the desktop's media
// widgets drive it. Method calls arrive on GLib's default main context (the
// window's thread under GTK) and are handed to the owner as commands; the
// owner publishes the playback status and the song's metadata, and every
// change goes out as a PropertiesChanged signal. Without a session bus the
// service is silently absent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sorvel {

enum class MprisCommand { kPlay, kPause, kPlayPause, kStop, kNext, kPrevious, kRaise, kQuit };
enum class MprisStatus { kPlaying, kPaused, kStopped };

struct MprisTrack {
  std::string title;
  std::string album;   // the game
  std::string artist;
  int64_t lengthMicroseconds = 0;  // 0: unknown
  bool operator==(const MprisTrack&) const = default;
};

inline constexpr char kMprisBusName[] = "org.mpris.MediaPlayer2.sorvel";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";

const char* MprisStatusText(MprisStatus status);

class MprisService {
 public:
  using CommandHandler = std::function<void(MprisCommand)>;
  explicit MprisService(CommandHandler handler);
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // Whether the name is owned on the bus.
  bool Registered() const;
  // The current state; sends PropertiesChanged for what differs from the last one.
  void Publish(MprisStatus status, const MprisTrack& track);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Whether a session bus can be reached without starting one: an address in
// DBUS_SESSION_BUS_ADDRESS, or the user bus socket in XDG_RUNTIME_DIR.
bool SessionBusAvailable();

}  // namespace sorvel
