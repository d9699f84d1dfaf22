// The player on the session bus as an MPRIS 2 media player
// (org.mpris.MediaPlayer2.sorvel), so that media keys and the desktop's media
// widgets drive it. Method calls arrive on GLib's default main context (the
// window's thread under GTK) and are handed to the owner as commands; the
// owner publishes the playback status, the song (a track id of its own for
// each song) and its stream's volume, and every change goes out as a
// PropertiesChanged signal; a new song also sends Seeked. The position and the
// volume are read from the owner when asked; setting Volume and OpenUri with a
// file:// URI go to the owner as well. Without a session bus the service is
// silently absent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvel {

enum class MprisCommand { kPlay, kPause, kPlayPause, kStop, kNext, kPrevious, kRaise, kQuit };
enum class MprisStatus { kPlaying, kPaused, kStopped };

struct MprisTrack {
  std::string title;
  std::string album;  // the game
  std::string artist;
  int64_t lengthMicroseconds = 0;  // 0: unknown
  // Counts the songs started: a new number is a new track (its own track id), even
  // for the same file played again.
  uint64_t song = 0;
  bool operator==(const MprisTrack&) const = default;
};

// What the service asks its owner for, on the thread that runs GLib's default main
// context. Any of them may be empty.
struct MprisOwner {
  std::function<void(MprisCommand)> command;
  std::function<int64_t()> positionMicroseconds;          // the elapsed time of the song
  std::function<std::optional<double>()> volume;          // 0..1; nullopt while there is no stream
  std::function<bool(double)> setVolume;                  // false when it cannot be set now
  std::function<bool(const std::string& path)> openFile;  // plays a local file as a dropped one would
};

inline constexpr char kMprisBusName[] = "org.mpris.MediaPlayer2.sorvel";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";

const char* MprisStatusText(MprisStatus status);

class MprisService {
 public:
  explicit MprisService(MprisOwner owner);
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // Whether the name is owned on the bus.
  bool Registered() const;
  // The current state; sends PropertiesChanged for what differs from the last one
  // (the volume included), and Seeked when the song is a new one.
  void Publish(MprisStatus status, const MprisTrack& track);

  // The object path of a song's track id.
  static std::string TrackPath(uint64_t song);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Whether a session bus can be reached without starting one: an address in
// DBUS_SESSION_BUS_ADDRESS, or the user bus socket in XDG_RUNTIME_DIR.
bool SessionBusAvailable();

}  // namespace sorvel
