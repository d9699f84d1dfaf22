#include "media_keys.h"

#include <wx/event.h>
#include <wx/window.h>

#include <cstdlib>

#include "playback/player_control.h"
#include "playback/player_engine.h"
#include "settings/settings_store.h"
#include "songfiles/song_file.h"

namespace sorvel::ui {

namespace {
// The window's transport buttons (template 102).
constexpr int kPrevButton = 1012, kPlayButton = 1013, kPauseButton = 1014, kStopButton = 1015, kNextButton = 1070;
}  // namespace

CMediaKeys::CMediaKeys(wxWindow* window, const PlayerEngine& engine, SettingsStore& settings,
                       std::function<std::string()> titleLine)
    : window_(window), engine_(engine), state_(engine.State()), settings_(settings), titleLine_(std::move(titleLine)) {
  MprisOwner owner;
  owner.command = [this](MprisCommand command) { Command(command); };
  owner.positionMicroseconds = [this] { return PositionMicroseconds(); };
  owner.volume = [this] { return Volume(); };
  owner.setVolume = [this](double volume) { return SetVolume(volume); };
  owner.openFile = [this](const std::string& path) { return OpenFile(path); };
  service_ = std::make_unique<MprisService>(std::move(owner));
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

int64_t CMediaKeys::PositionMicroseconds() const {
  return (int64_t{state_.elapsed_minutes} * 60 + state_.elapsed_seconds) * 1000000;
}

std::optional<double> CMediaKeys::Volume() const {
  const std::optional<StreamVolume> volume = mixer_.Volume();
  if (!volume) return std::nullopt;
  return volume->volume / 100.0;
}

bool CMediaKeys::SetVolume(double volume) {
  std::optional<StreamVolume> current = mixer_.Volume();
  if (!current) return false;
  current->volume = static_cast<int>(volume * 100 + 0.5);
  return mixer_.SetVolume(*current);  // the balance stays as it is
}

bool CMediaKeys::OpenFile(const std::string& path) {
  // The request the window's next tick plays, as a second copy's file is played.
  return settings_.WriteProfileString(kSettingsSection, "PlaySPC", path);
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
  const MprisStatus status = Status();
  // A song starts when another file is loaded, or when a stopped one plays again from its start.
  const bool started = path != tagPath_ || (lastStatus_ == MprisStatus::kStopped && status == MprisStatus::kPlaying);
  lastStatus_ = status;
  if (started) ++track_.song;
  if (path != tagPath_) {
    tagPath_ = path;
    const uint64_t song = track_.song;
    track_ = {};
    track_.song = song;
  }
  // The tag of the song playback control read when it loaded this file: the file is not opened
  // again. Taken on every publish, so that the song "Label" names from an earlier run gets its
  // tag once it is played, and one loaded again after its tag was edited gets the new one.
  // Other kinds than SPC files carry no tag: the title line stands in.
  const SongFile& current = engine_.CurrentSong();
  if (!path.empty() && current.path == path) {
    const SongTag& tag = current.tag;
    track_.title = tag.songTitle;
    track_.album = tag.gameTitle;
    track_.artist = tag.artist;
    track_.lengthMicroseconds = std::strtoll(tag.lengthText.c_str(), nullptr, 10) * 1000000;
  }
  MprisTrack track = track_;
  if (track.title.empty() && !path.empty() && titleLine_) track.title = titleLine_();
  service_->Publish(status, track);
}

}  // namespace sorvel::ui
