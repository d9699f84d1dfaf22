/*
 * Connects the built-in audio output, the play control and the plug-in cores to a view that may be
 * absent. BeginSession resets the shared control state from the settings and EndSession stops
 * whatever that state says is playing. The display calls go to the view when there is one; without
 * it, messages go to stderr, waits become plain sleeps and the rest is dropped.
 */
#include "playback/player_engine.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "playback/plugin_cores.h"
#include "settings/settings_store.h"

namespace sorvel {

PlayerEngine::PlayerEngine(SoundUnit& unit, PluginCores& plugins, SettingsStore& settings)
    : unit_(unit),
      plugins_(plugins),
      settings_(settings),
      audio_(unit, settings),
      control_(unit, audio_, plugins, settings, *this) {}

void PlayerEngine::BeginSession() {
  PlayerState& state = control_.state;
  state.zsnes_playing = state.spctool_playing = 0;
  state.core = CoreKindFromSetting(settings_.GetProfileInt(kSettingsSection, "SPCEngine", 1));
  interpolation_ = settings_.GetProfileInt(kSettingsSection, "Interpolation", 2);
  settings_.WriteProfileInt(kSettingsSection, "SPCCORE", 0);
  for (auto& mute : unit_.dsp.dialog_mute) mute = 0;
  settings_.WriteProfileString(kSettingsSection, "spclength", std::nullopt);
  control_.ResetElapsed();
  state.time_text = "00:00";
}

// Only a core whose playing flag is set is stopped, and clearing the flags keeps a second call
// from stopping it again.
void PlayerEngine::EndSession() {
  audio_.CloseAudio();
  PlayerState& state = control_.state;
  if (state.zsnes_playing) plugins_.PluginStop(CoreKind::kZsnes);
  if (state.spctool_playing) plugins_.PluginStop(CoreKind::kSpcTool);
  state.zsnes_playing = state.spctool_playing = 0;
}

// The built-in core needs a loaded song and idle output. A plug-in core is instead given the
// stored "Label" path again, after any running output is stopped.
void PlayerEngine::ResumeCurrentSong() {
  PlayerState& state = control_.state;
  if (state.core == CoreKind::kBuiltIn) {
    if (!state.song_loaded || audio_.IsPlaying()) return;
    // OpenAudio runs only if the device is not open yet; if it fails, nothing is started.
    if (audio_.IsOpen() || audio_.OpenAudio(state.format)) audio_.StartAudio();
    return;
  }
  const std::string label = settings_.GetProfileString(kSettingsSection, "Label", "");
  if (label.empty()) return;
  if (plugins_.OutputIsPlaying()) plugins_.PluginStop(state.core);
  plugins_.PluginPlay(state.core, label);
}

bool PlayerEngine::ReopenAudio(const SoundFormat& format, bool restartOutput) {
  // The sound unit keeps its state across the reopen, so the song goes on from where it was.
  audio_.CloseAudio();
  // After a failed open the old output is already closed, so the caller is left without an open
  // device.
  if (!audio_.OpenAudio(format)) return false;
  if (restartOutput) audio_.StartAudio();
  return true;
}

std::string PlayerEngine::TitleLine() const { return view_ ? view_->TitleLine() : title_; }

void PlayerEngine::SetTitleLine(const std::string& text) {
  // The copy is kept even while a view shows the title, because TitleLine falls back to it when
  // there is no view.
  title_ = text;
  if (view_) view_->SetTitleLine(text);
}

void PlayerEngine::SetCaption(const std::string& text) {
  if (view_) view_->SetCaption(text);
}

void PlayerEngine::ShowTime(const std::string& timeText) {
  if (view_) view_->ShowTime(timeText);
}

void PlayerEngine::ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) {
  if (view_) {
    view_->ShowMessage(text, title, icon);
    return;
  }
  std::fprintf(stderr, "sorvel: %s: %s\n", title.c_str(), text.c_str());
}

void PlayerEngine::RestartLevelDisplay() {
  if (view_) view_->RestartLevelDisplay();
}

void PlayerEngine::ShowOpenFileDialog() {
  if (view_) view_->ShowOpenFileDialog();
}

void PlayerEngine::UpdateTitleMarquee() {
  if (view_) view_->UpdateTitleMarquee();
}

void PlayerEngine::PumpEvents() {
  if (view_) {
    view_->PumpEvents();
    return;
  }
  // The short sleep keeps a loop that calls this until something happens from taking a whole
  // processor core.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// WaitPumping calls a host's SleepFor on a helper thread while its own thread runs PumpEvents, so
// the two can run at the same time.
void PlayerEngine::SleepFor(int32_t milliseconds) {
  if (view_) {
    view_->SleepFor(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace sorvel
