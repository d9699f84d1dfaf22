// Playback control: the commands that load, play, pause, stop and step songs on
// the selected core, and the once-a-second tick that counts the elapsed time,
// ends songs at their length (with a fade), stops songs gone silent and carries
// out the requests other components leave in the settings ("PlaySPC", "Stop",
// "Pause", "DeviceError"). Everything on screen goes through the PlayerHost.
//
// All of it runs on the user-interface thread. The commands that wait
// (PauseCommand, StopCommand, FadeOut) pump events meanwhile, so a tick or a
// command may run nested inside them; each step rereads what it needs.
#pragma once

#include <cstdint>
#include <string>

#include "emulation/sound_unit.h"
#include "playback/core_kind.h"
#include "playback/player_host.h"
#include "playback/sound_format.h"
#include "songfiles/song_file.h"

namespace sorvel {

class AudioDriver;
class PluginCores;
class SettingsStore;

// What playback control holds of the player: the core, the output format and the song's state.
struct PlayerState {
  CoreKind core = CoreKind::kBuiltIn;
  SoundFormat format;           // the built-in core's output format
  bool song_loaded = false;     // the built-in loader accepted the current file
  int32_t autostop_armed = 0;   // 1 from a song's start until it is paused, stopped or ended
  int32_t zsnes_playing = 0;    // the ZSNES-slot core was started on the current song
  int32_t spctool_playing = 0;  // the SPCTool-slot core was started on the current song
  int32_t song_length = 0;      // seconds the song plays, minus 1
  int32_t length_elapsed = 0;   // seconds counted against song_length
  int32_t elapsed_minutes = 0;  // the displayed elapsed time
  int32_t elapsed_seconds = 0;
  std::string minutes_text = "0";
  std::string seconds_text = "0";
  std::string time_text = "00:00";
  std::string play_state = "0";   // "1" while playing, "0" while paused or stopped
  uint32_t quiet_ticks = 0;       // consecutive silent ticks
  int32_t no_internal_timer = 0;  // "InternalTimer": 1 means songs never end by their length
  std::string refusal;            // why the current file could not be played; empty when it could

  // play_state read as what it means.
  bool Playing() const { return play_state == "1"; }
};

// The request keys ("Stop", "Pause", "PlaySPC", "DeviceError") that an earlier
// run left in the profile: they were meant for that run, and acted on now
// they would stop, pause or replace this run's first song. Called once at
// start-up, before the first tick.
void ClearLeftoverRequests(SettingsStore& settings);

// The time display's text: minutes and seconds, each at least two digits.
std::string ElapsedTimeText(int32_t minutes, int32_t seconds);

inline constexpr char kDeviceBusyText[] =
    "MMSYSTEM004 The specified device is already in use. Wait until it is free, and then try again.";
inline constexpr char kErrorTitle[] = "Sorvel Error.";

class PlayerControl {
 public:
  // The core starts as the setting "SPCEngine" says (default 1), the output
  // format from "Frequency", "BitDepth" and "Channels", no_internal_timer from
  // "InternalTimer"; the front end changes them in `state` when the options change.
  PlayerControl(SoundUnit& unit, AudioDriver& audio, PluginCores& plugins, SettingsStore& settings, PlayerHost& host);

  PlayerState state;

  void ResetElapsed();
  // How LoadAndPlay judges a song's image. The window refuses an SPC file without its header
  // text and a truncated image, saying why in the title (they would play noise or silence with the
  // clock running); the command line plays any bytes as they are, having said what it found.
  enum class ImageCheck { kRefuseDamaged, kTakeAsIs };
  // Reads path once and plays it, refusing damaged images.
  void LoadAndPlay(const std::string& path);
  // Plays a song already read from path (`read` holds the reason when it could not be).
  void LoadAndPlay(const std::string& path, SongFileRead read, ImageCheck check);
  void PlayCommand();
  void PauseCommand();
  void StopCommand();
  void PreviousCommand();
  void NextCommand();
  void PlayerTick();
  void FadeOut();

  // The output level silence detection reads: the peak of the sound last handed
  // to the device by the selected core, -32768..32767; -1 when none is open.
  int32_t SilenceLevel();
  // Whether the selected core's output is playing.
  bool OutputPlaying();

  // What the last LoadAndPlay started: SORVEL_PLAY_STARTED, SORVEL_PLAY_BAD_FILE
  // when nothing could start (file unreadable, core unavailable), or
  // SORVEL_PLAY_NO_DEVICE when the audio device would not open.
  int LastStartResult() const { return last_start_; }
  // The song the last LoadAndPlay read (its bytes, kind and tags), whether it played or not; for
  // a file that could not be read, one with its path and kind only. Others that show the current
  // song (its tag, its extended tag) take it from here instead of reading the file again.
  const SongFile& CurrentSong() const { return song_; }

 private:
  void StartPluginCore(CoreKind core, const std::string& path);
  void EndSongAtItsLength();
  // The built-in core's end of a song at its length: the queued sound plays
  // out (waiting with the events pumped), then the device closes, unless
  // something nested in the wait started or stopped a song meanwhile.
  void EndBuiltInSong(uint64_t song);
  // Counts every start and stop, so a step that waited can tell whether it
  // still acts on the song it began with.
  void NewGeneration() { ++generation_; }
  void AdvanceAfterSongEnd();
  void StopPluginCore(CoreKind core);
  bool SettingOn(const char* key, const char* defaultValue) const;
  std::string Label() const;

  SoundUnit& unit_;
  AudioDriver& audio_;
  PluginCores& plugins_;
  SettingsStore& settings_;
  PlayerHost& host_;
  int last_start_ = 0;
  SongFile song_;
  uint64_t generation_ = 0;
};

}  // namespace sorvel
