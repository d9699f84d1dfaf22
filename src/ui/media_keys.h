// The player window's side of the MPRIS service: media keys and desktop media
// widgets press the window's own transport buttons, and the window's state
// (playing, paused or stopped, and the song's tag) is published on the bus.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "extras/mpris_service.h"

class wxWindow;

namespace sorvel {
struct PlayerState;
class SettingsStore;
}  // namespace sorvel

namespace sorvel::ui {

class CMediaKeys {
 public:
  CMediaKeys(wxWindow* window, const PlayerState& state, const SettingsStore& settings,
             std::function<std::string()> titleLine);
  ~CMediaKeys();

  // Sends the current state when it changed; the window calls it on its tick.
  void Publish();

 private:
  void Command(MprisCommand command);
  MprisStatus Status() const;

  wxWindow* window_;
  const PlayerState& state_;
  const SettingsStore& settings_;
  std::function<std::string()> titleLine_;
  std::string tagPath_;
  MprisTrack track_;
  std::unique_ptr<MprisService> service_;
  // Cleared when this goes, so that a publish queued by a command never runs after it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvel::ui
