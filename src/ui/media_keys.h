// The player window's side of the MPRIS service: media keys and desktop media
// widgets press the window's own transport buttons, and the window's state
// (playing, paused or stopped, the song's tag, the elapsed time and the volume
// of our stream) is published on the bus. Volume changes from the bus go to our
// stream, which the volume slider follows; OpenUri leaves the file as a play
// request, as a second copy of the player does.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "extras/mpris_service.h"
#include "extras/stream_mixer.h"

class wxWindow;

namespace sorvel {
class PlayerEngine;
struct PlayerState;
class SettingsStore;
}  // namespace sorvel

namespace sorvel::ui {

class CMediaKeys {
 public:
  // The state and the current song's tag come from `engine`, which read the song once.
  CMediaKeys(wxWindow* window, const PlayerEngine& engine, SettingsStore& settings,
             std::function<std::string()> titleLine);
  ~CMediaKeys();

  // Sends the current state when it changed; the window calls it on its tick.
  void Publish();

 private:
  void Command(MprisCommand command);
  MprisStatus Status() const;
  int64_t PositionMicroseconds() const;
  std::optional<double> Volume() const;
  bool SetVolume(double volume);
  bool OpenFile(const std::string& path);

  wxWindow* window_;
  const PlayerEngine& engine_;
  const PlayerState& state_;
  SettingsStore& settings_;
  std::function<std::string()> titleLine_;
  std::string tagPath_;
  MprisTrack track_;
  MprisStatus lastStatus_ = MprisStatus::kStopped;
  StreamMixer mixer_{false};  // our stream's volume, on a connection of its own
  std::unique_ptr<MprisService> service_;
  // Cleared when this goes, so that a publish queued by a command never runs after it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvel::ui
