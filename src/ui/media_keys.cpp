/*
 * Connects the desktop's media controls to the player window. Incoming commands become presses of
 * the window's own transport buttons, chosen by the current status, so they take the same path as
 * a mouse click. After a command, the new status and the song's details are published back.
 */
#include "media_keys.h"

#include <wx/event.h>
#include <wx/window.h>

#include <cstdlib>

#include "playback/player_control.h"
#include "settings/settings_store.h"
#include "songfiles/id666_tag.h"

namespace sorvel::ui {

namespace {
// The window's transport buttons (template 102).
constexpr int kPrevButton = 1012, kPlayButton = 1013, kPauseButton = 1014, kStopButton = 1015, kNextButton = 1070;
}  // namespace

CMediaKeys::CMediaKeys(wxWindow* window, const PlayerState& state, const SettingsStore& settings,
                       std::function<std::string()> titleLine)
    : window_(window), state_(state), settings_(settings), titleLine_(std::move(titleLine)) {
  service_ = std::make_unique<MprisService>([this](MprisCommand command) { Command(command); });
}

// Queued calls hold a copy of this flag and may run after the object is gone while the window
// lives on; they test it before touching any member.
CMediaKeys::~CMediaKeys() { *alive_ = false; }

MprisStatus CMediaKeys::Status() const {
  if (state_.Playing()) return MprisStatus::kPlaying;
  // A pause keeps the elapsed time; a stop (or no song) sets it back to zero.
  if (state_.elapsed_minutes > 0 || state_.elapsed_seconds > 0) return MprisStatus::kPaused;
  return MprisStatus::kStopped;
}

void CMediaKeys::Command(MprisCommand command) {
  // Posted rather than sent: the button's handler runs later from the event loop, not inside the
  // service's callback.
  auto press = [this](int button) {
    wxCommandEvent event(wxEVT_BUTTON, button);
    event.SetEventObject(window_);
    wxPostEvent(window_, event);
  };
  const MprisStatus status = Status();
  switch (command) {
    // Pause resumes a paused song; Play starts a stopped one.
    case MprisCommand::kPlay:
      if (status == MprisStatus::kPaused) press(kPauseButton);
      if (status == MprisStatus::kStopped) press(kPlayButton);
      break;
    case MprisCommand::kPause:
      if (status == MprisStatus::kPlaying) press(kPauseButton);
      break;
    case MprisCommand::kPlayPause: press(status == MprisStatus::kStopped ? kPlayButton : kPauseButton); break;
    case MprisCommand::kStop: press(kStopButton); break;
    case MprisCommand::kNext: press(kNextButton); break;
    case MprisCommand::kPrevious: press(kPrevButton); break;
    case MprisCommand::kRaise:
      window_->Show();
      window_->Raise();
      break;
    // Captures only the window, since this object may be gone by then, and returns early because
    // nothing is left to publish.
    case MprisCommand::kQuit: window_->CallAfter([window = window_] { window->Close(); }); return;
  }
  // The command runs from the posted event; publish once it has.
  window_->CallAfter([this, alive = alive_] {
    if (*alive) Publish();
  });
}

void CMediaKeys::Publish() {
  const std::string path = settings_.GetProfileString(kSettingsSection, "Label", "");
  // The tag is read from the file only when the path changes; later calls reuse the stored track.
  if (path != tagPath_) {
    tagPath_ = path;
    track_ = {};
    if (!path.empty()) {
      const SongTag tag = ReadSongTag(path);
      track_.title = tag.songTitle;
      track_.album = tag.gameTitle;
      track_.artist = tag.artist;
      // A length text of "185" gives 185000000; text without a leading number gives 0.
      track_.lengthMicroseconds = std::strtoll(tag.lengthText.c_str(), nullptr, 10) * 1000000;
    }
  }
  // A copy, so the title line used in place of a missing song title is asked for afresh each time
  // and never stored.
  MprisTrack track = track_;
  if (track.title.empty() && !path.empty() && titleLine_) track.title = titleLine_();
  service_->Publish(Status(), track);
}

}  // namespace sorvel::ui
