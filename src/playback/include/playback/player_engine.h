// The player's engine: the audio driver and playback control of the desktop
// program, owned once by the application and outliving every window. The
// player window, the tray icon, the command service, MPRIS, the playlist and
// any other window reach playback through this interface only.
//
// What playback shows (title, time, messages, the event pump of a waiting
// command) goes to the attached view, normally the player window. Without a
// view the engine still plays: texts are kept, messages go to stderr and
// waits only sleep.
//
// Everything here runs on the user-interface thread, as playback control does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "emulation/sound_unit.h"
#include "playback/audio_driver.h"
#include "playback/player_control.h"
#include "playback/player_host.h"
#include "playback/sound_format.h"

namespace sorvel {

class PluginCores;
class SettingsStore;

class PlayerEngine final : private PlayerHost {
 public:
  PlayerEngine(SoundUnit& unit, PluginCores& plugins, SettingsStore& settings);
  ~PlayerEngine() override = default;
  PlayerEngine(const PlayerEngine&) = delete;
  PlayerEngine& operator=(const PlayerEngine&) = delete;

  // The front end that shows what playback does; nullptr detaches it.
  void AttachView(PlayerHost* view) { view_ = view; }

  // The start of a session: no plug-in core plays, the core comes from
  // "SPCEngine" and the interpolation from "Interpolation" (each read once
  // here), the tweak dialog's core mark and voice mutes are cleared, the song
  // length of an earlier run is forgotten and the elapsed time is 00:00.
  void BeginSession();
  // The end of a session: the built-in output closes and the plug-in cores
  // that play are stopped. The state (the output format among it) stays.
  void EndSession();

  PlayerState& State() { return control_.state; }
  const PlayerState& State() const { return control_.state; }
  // "Interpolation" as read at the start of the session, as the options set it.
  int32_t& Interpolation() { return interpolation_; }

  // Transport.
  void LoadAndPlay(const std::string& path) { control_.LoadAndPlay(path); }
  void Play() { control_.PlayCommand(); }
  void Pause() { control_.PauseCommand(); }
  void Stop() { control_.StopCommand(); }
  void Previous() { control_.PreviousCommand(); }
  void Next() { control_.NextCommand(); }
  // The once-a-second tick.
  void Tick() { control_.PlayerTick(); }
  // The remote "play": resumes the current song on its core where nothing
  // plays it; a song that plays, or no song, is left alone.
  void ResumeCurrentSong();

  // Whether the built-in core's output is playing.
  bool BuiltInOutputRunning() const { return audio_.IsPlaying(); }
  // The selected core's output level for silence detection (see PlayerControl).
  int32_t SilenceLevel() { return control_.SilenceLevel(); }
  // Closes the built-in output and opens it again in `format`, going on from
  // where the song was when `restartOutput`. False when the device would not
  // open; AudioError() says why.
  bool ReopenAudio(const SoundFormat& format, bool restartOutput);
  std::string AudioError() const { return audio_.LastError(); }
  // True once after the built-in output lost the sound server and found it again, playing on.
  bool TakeAudioReconnected() { return audio_.TakeReconnected(); }

  int LastStartResult() const { return control_.LastStartResult(); }
  // The song the last LoadAndPlay read (see PlayerControl::CurrentSong).
  const SongFile& CurrentSong() const { return control_.CurrentSong(); }

  // Where the built-in output's device comes from (see AudioDriver::SetDeviceMaker).
  void SetDeviceMaker(AudioDriver::DeviceMaker make) { audio_.SetDeviceMaker(std::move(make)); }

 private:
  // PlayerHost, forwarded to the view.
  std::string TitleLine() const override;
  void SetTitleLine(const std::string& text) override;
  void SetCaption(const std::string& text) override;
  void ShowTime(const std::string& timeText) override;
  void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) override;
  void RestartLevelDisplay() override;
  void ShowOpenFileDialog() override;
  void UpdateTitleMarquee() override;
  void PumpEvents() override;
  void SleepFor(int32_t milliseconds) override;

  SoundUnit& unit_;
  PluginCores& plugins_;
  SettingsStore& settings_;
  PlayerHost* view_ = nullptr;
  std::string title_;  // the title line while no view is attached
  int32_t interpolation_ = 2;
  AudioDriver audio_;
  PlayerControl control_;
};

}  // namespace sorvel
