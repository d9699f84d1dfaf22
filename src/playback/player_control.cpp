#include "playback/player_control.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "playback/audio_driver.h"
#include "playback/fade.h"
#include "playback/plugin_cores.h"
#include "snapshot_writer.h"
#include "playback/song_length.h"
#include "wait_pumping.h"
#include "settings/settings_store.h"
#include "songfiles/song_file.h"
#include "songfiles/song_title.h"
#include "sorvel_plugin.h"

namespace sorvel {

namespace {

// A song that ends at its length plays out its queued sound (a second, and
// the sound server's own quarter second) before the device closes; a device
// that never reports the end is closed after this long anyway.
constexpr int32_t kDrainPollMs = 20;
constexpr int32_t kDrainLimitMs = 3000;

// Silence: a level within this distance of zero; two silent ticks end a song.
constexpr int32_t kSilenceLevel = 256;
constexpr uint32_t kSilentTicksToStop = 2;

constexpr int32_t kCommandSettleMs = 100;  // pause and stop let the device settle
constexpr char kStateFileLength[] = "90000";

// play_state's two values. Kept as strings: assigning from them copies without
// the literal-length arithmetic that trips GCC 12's -Wrestrict false positive.
const std::string kPlaying = "1";
const std::string kNotPlaying = "0";

const char* CoreName(CoreKind core) { return core == CoreKind::kZsnes ? "ZSNES" : "SPCTool"; }

}  // namespace

void ClearLeftoverRequests(SettingsStore& settings) {
  for (const char* key : {"Stop", "Pause", "PlaySPC", "DeviceError"}) {
    if (!settings.GetProfileString(kSettingsSection, key, "").empty())
      settings.WriteProfileString(kSettingsSection, key, std::nullopt);
  }
}

std::string ElapsedTimeText(int32_t minutes, int32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minutes), static_cast<int>(seconds));
  return text;
}

PlayerControl::PlayerControl(SoundUnit& unit, AudioDriver& audio, PluginCores& plugins, SettingsStore& settings,
                             PlayerHost& host)
    : unit_(unit), audio_(audio), plugins_(plugins), settings_(settings), host_(host) {
  state.core = CoreKindFromSetting(settings_.GetProfileInt(kSettingsSection, "SPCEngine", 1));
  state.format = SoundFormatFromSettings(settings_);
  state.no_internal_timer = settings_.GetProfileInt(kSettingsSection, "InternalTimer", 0) != 0 ? 1 : 0;
}

bool PlayerControl::SettingOn(const char* key, const char* defaultValue) const {
  return IsSettingOn(settings_.GetProfileString(kSettingsSection, key, defaultValue));
}

std::string PlayerControl::Label() const { return settings_.GetProfileString(kSettingsSection, "Label", ""); }

void PlayerControl::ResetElapsed() {
  state.elapsed_minutes = 0;
  state.elapsed_seconds = 0;
  state.minutes_text = kNotPlaying;
  state.seconds_text = kNotPlaying;
}

int32_t PlayerControl::SilenceLevel() {
  return state.core == CoreKind::kBuiltIn ? audio_.LastPeak() : plugins_.OutputPeak();
}

bool PlayerControl::OutputPlaying() {
  return state.core == CoreKind::kBuiltIn ? audio_.IsPlaying() : plugins_.OutputIsPlaying();
}

// Hands the file to a plug-in core; the player then takes it as playing. A core
// whose library could not be loaded is never called: the user is told why.
void PlayerControl::StartPluginCore(CoreKind core, const std::string& path) {
  const int result = plugins_.PluginPlay(core, path);
  last_start_ = result;
  // The output library could not open its device: reported by the next tick
  // like a busy device of the built-in core.
  if (result == SORVEL_PLAY_NO_DEVICE) settings_.WriteProfileString(kSettingsSection, "DeviceError", "1");
}

void PlayerControl::StopPluginCore(CoreKind core) {
  int32_t& playing = core == CoreKind::kZsnes ? state.zsnes_playing : state.spctool_playing;
  if (!playing) return;
  plugins_.PluginStop(core);
  state.autostop_armed = 0;
  playing = 0;
}

void PlayerControl::LoadAndPlay(const std::string& path) {
  LoadAndPlay(path, ReadSongFile(path), ImageCheck::kRefuseDamaged);
}

void PlayerControl::LoadAndPlay(const std::string& path, SongFileRead read, ImageCheck check) {
  NewGeneration();
  last_start_ = SORVEL_PLAY_BAD_FILE;
  plugins_.PluginQuit(CoreKind::kSpcTool);
  plugins_.PluginInit(CoreKind::kSpcTool);
  settings_.WriteProfileString(kSettingsSection, "Label", path);
  if (plugins_.OutputIsPlaying()) {
    if (state.zsnes_playing) {
      state.zsnes_playing = 0;
      plugins_.PluginStop(CoreKind::kZsnes);
      state.autostop_armed = 0;
    }
    if (state.spctool_playing) {
      state.spctool_playing = 0;
      plugins_.PluginStop(CoreKind::kSpcTool);
      state.autostop_armed = 0;
    }
  }
  audio_.StopAudio();
  state.autostop_armed = 0;
  RestoreApu(unit_);
  state.song_length = 0;
  state.length_elapsed = 0;

  // The one read of the file: its kind, tag and image come from this object. A file that cannot
  // be read (missing, a folder, a FIFO, a read error) or that no core should play (another kind;
  // for the window, junk named like a song or a truncated image) starts nothing and says why.
  song_ = read.song ? std::move(*read.song) : SongFileFromBytes(path, {});
  const SongFile& song = song_;
  std::string problem = read.error;
  if (read.song) problem = check == ImageCheck::kRefuseDamaged ? SongPlayProblem(song) : SongKindProblem(song.kind);
  const SongFileKind kind = song.kind;
  const std::string tagTitle = kind == SongFileKind::kSpc ? song.tag.songTitle : std::string();
  const CoreKind core = state.core;
  const bool pluginCore = core != CoreKind::kBuiltIn;
  const bool playable = problem.empty();
  const bool coreUnavailable = playable && pluginCore && !plugins_.IsCoreAvailable(core);
  const bool canPlay = playable && plugins_.IsCoreAvailable(core);

  bool attempted = false;  // a core was asked to play
  auto startBuiltIn = [&] {
    attempted = true;
    audio_.SetStreamName(tagTitle.empty() ? std::filesystem::path(path).filename().string() : tagTitle);
    const bool opened = audio_.OpenAudio(state.format);
    unit_.dsp.main_volume_left = kMainVolume;
    unit_.dsp.main_volume_right = kMainVolume;
    audio_.StartAudio();
    last_start_ = opened ? SORVEL_PLAY_STARTED : SORVEL_PLAY_NO_DEVICE;
  };
  auto markPluginPlaying = [&] {
    attempted = true;
    (core == CoreKind::kZsnes ? state.zsnes_playing : state.spctool_playing) = 1;
    state.autostop_armed = 1;
  };

  if (!playable) {
    // Nothing of this file reached the unit; for the two song kinds the loader counts as having
    // refused it, as for a file that cannot be opened.
    if (kind == SongFileKind::kSpc || kind == SongFileKind::kState) state.song_loaded = false;
  } else if (kind == SongFileKind::kState) {
    state.song_loaded = LoadSongFile(unit_, song);
    if (state.song_loaded && canPlay) {
      if (!pluginCore) {
        startBuiltIn();
        state.zsnes_playing = 0;
        state.autostop_armed = 1;
      } else {
        // The plug-in cores read SPC files only: they get the loaded state as one.
        const std::string temp = TempSpcPath().string();
        if (WriteSnapshotAsSpc(unit_.snapshot, temp)) {
          StartPluginCore(core, temp);
          markPluginPlaying();
        }
      }
    }
    ResetElapsed();
    if (attempted) state.play_state = kPlaying;
  } else if (kind == SongFileKind::kSpc) {
    state.song_loaded = LoadSongFile(unit_, song);
    if (!pluginCore) {
      if (state.song_loaded) {
        startBuiltIn();
        ResetElapsed();
        state.play_state = kPlaying;
        state.zsnes_playing = 0;
        state.spctool_playing = 0;
        state.autostop_armed = 1;
      }
    } else if (canPlay) {
      StartPluginCore(core, path);
      markPluginPlaying();
      ResetElapsed();
      state.play_state = kPlaying;
    }
  }

  const SongTitle title = playable ? MakeSongTitle(path, tagTitle, SettingOn("DisName", "1"), kind, TitleForm::kLoad)
                                   : UnplayableSongTitle(path, problem);
  state.refusal = playable ? std::string() : problem;
  host_.SetTitleLine(title.titleField);
  host_.SetCaption(title.caption);
  const SongLength length = DecideSongLength(settings_, song);
  state.song_length = length.last_second;
  if (length.kind == SongLengthKind::kStateFile) state.length_elapsed = kStateFilePlayLength;

  // Nothing started (a file no core can play, or one its loader refused): the
  // previous song's sound was stopped above, so its clock stops too instead of
  // running on against this file's length and "ending" it.
  if (!attempted) {
    ResetElapsed();
    state.play_state = kNotPlaying;
  }
  // Told last, with the state settled: a tick that runs while the message is
  // up must find a stopped player, not a half-loaded one.
  if (coreUnavailable) {
    std::string text = "The ";
    text.append(CoreName(core)).append(" core cannot be used: ").append(plugins_.UnavailableReason(core));
    text.append(".\nChoose another core in the options.");
    host_.ShowMessage(text, kErrorTitle, MessageIcon::kError);
  }
}

void PlayerControl::PlayCommand() {
  const std::string label = Label();
  if (!label.empty()) {
    LoadAndPlay(label);  // the current song starts again from its beginning
  } else {
    host_.ShowOpenFileDialog();
  }
}

void PlayerControl::PauseCommand() {
  NewGeneration();
  if (state.core == CoreKind::kBuiltIn && state.song_loaded) {
    if (audio_.IsPlaying()) {
      audio_.StopAudio();
      state.autostop_armed = 0;
      state.play_state = kNotPlaying;
      audio_.CloseAudio();
    } else {
      // Resuming continues where the emulation stood; silence detection stays off.
      audio_.OpenAudio(state.format);
      audio_.StartAudio();
      state.play_state = kPlaying;
    }
  }
  if (state.core != CoreKind::kBuiltIn) {
    if (plugins_.PluginIsPaused(state.core)) {
      plugins_.PluginUnpause(state.core);
      state.play_state = kPlaying;
    } else {
      plugins_.PluginPause(state.core);
      state.autostop_armed = 0;
      state.play_state = kNotPlaying;
    }
  }
  WaitPumping(host_, kCommandSettleMs);
  host_.RestartLevelDisplay();
}

void PlayerControl::StopCommand() {
  NewGeneration();
  auto stopped = [&] {
    audio_.CloseAudio();
    ResetElapsed();
    state.play_state = kNotPlaying;
    state.length_elapsed = 0;
  };
  if (state.song_loaded) {
    audio_.StopAudio();
    state.autostop_armed = 0;
    RestoreApu(unit_);
    stopped();
  }
  if (state.zsnes_playing) {
    plugins_.PluginStop(CoreKind::kZsnes);
    state.autostop_armed = state.zsnes_playing = state.spctool_playing = 0;
    stopped();
  }
  if (state.spctool_playing) {
    plugins_.PluginStop(CoreKind::kSpcTool);
    state.autostop_armed = state.zsnes_playing = state.spctool_playing = 0;
    stopped();
  }
  WaitPumping(host_, kCommandSettleMs);
  host_.RestartLevelDisplay();
}

void PlayerControl::PreviousCommand() { settings_.WriteProfileString(kSettingsSection, "Next", "2"); }

void PlayerControl::NextCommand() { settings_.WriteProfileString(kSettingsSection, "Next", "1"); }

// A song has ended (in silence or at its length): ask the playlist for the next
// one, or leave the player stopped.
void PlayerControl::AdvanceAfterSongEnd() {
  if (SettingOn("PlayListSkip", "1")) {
    // The sound goes on until the playlist starts the next song or, with no
    // playlist open, until the next tick's length check ends it.
    settings_.WriteProfileString(kSettingsSection, "Next", "1");
    state.song_length = 0;
    ResetElapsed();
    if (OutputPlaying()) {
      settings_.WriteProfileString(kSettingsSection, "GetInfo", "1");
      state.play_state = kPlaying;
    } else {
      state.play_state = kNotPlaying;
    }
    state.length_elapsed = 0;
  } else {
    // Stopped for good: the sound ends here, whichever core makes it, and the
    // built-in core is rewound to the song's start.
    audio_.CloseAudio();
    RestoreApu(unit_);
    StopPluginCore(CoreKind::kZsnes);
    StopPluginCore(CoreKind::kSpcTool);
    state.autostop_armed = 0;
    ResetElapsed();
    state.play_state = kNotPlaying;
    state.song_length = 0;
    state.length_elapsed = 0;
  }
}

void PlayerControl::PlayerTick() {
  // 1. Silence detection.
  const int32_t level = SilenceLevel();
  bool endedInSilence = false;
  if (state.autostop_armed == 1 && SettingOn("AutoStop", "0")) {
    if (level >= -kSilenceLevel && level <= kSilenceLevel) {
      ++state.quiet_ticks;
    } else {
      state.quiet_ticks = 0;
    }
    if (state.quiet_ticks >= kSilentTicksToStop) {
      endedInSilence = true;
      AdvanceAfterSongEnd();
      state.quiet_ticks = 0;
    }
  }

  // 2. A file to play, left by the playlist or the command server.
  const std::string request = settings_.GetProfileString(kSettingsSection, "PlaySPC", "");
  if (!request.empty()) {
    settings_.WriteProfileString(kSettingsSection, "PlaySPC", std::nullopt);
    LoadAndPlay(request);
  }

  // 3. Elapsed time.
  if (state.Playing()) {
    if (++state.elapsed_seconds >= 60) {
      state.elapsed_seconds = 0;
      ++state.elapsed_minutes;
    }
  }
  state.minutes_text = std::to_string(state.elapsed_minutes);
  state.seconds_text = std::to_string(state.elapsed_seconds);
  state.time_text = ElapsedTimeText(state.elapsed_minutes, state.elapsed_seconds);
  host_.ShowTime(state.time_text);

  // 4. Song length; save states and movies play on until stopped.
  if (SongFileKindOf(Label()) == SongFileKind::kState) {
    if (settings_.GetProfileString(kSettingsSection, "spclength", "") != kStateFileLength)
      settings_.WriteProfileString(kSettingsSection, "spclength", kStateFileLength);
  } else {
    if (OutputPlaying()) state.play_state = kPlaying;
    // A song that has just ended in silence is not counted on: the playlist
    // gets until the next tick to start the next song before the length
    // check (song_length is now 0) ends the sound.
    if (state.Playing() && !endedInSilence) ++state.length_elapsed;
    if (state.length_elapsed > state.song_length && state.no_internal_timer == 0) EndSongAtItsLength();
  }

  // 5. Requests.
  if (SettingOn("Stop", "0")) {
    settings_.WriteProfileString(kSettingsSection, "Stop", std::nullopt);
    StopCommand();
  }
  if (SettingOn("Pause", "0")) {
    settings_.WriteProfileString(kSettingsSection, "Pause", std::nullopt);
    PauseCommand();
  }
  if (SettingOn("DeviceError", "0")) {
    settings_.WriteProfileString(kSettingsSection, "DeviceError", std::nullopt);
    NewGeneration();
    state.zsnes_playing = 0;
    state.spctool_playing = 0;
    audio_.StopAudio();
    state.autostop_armed = 0;
    RestoreApu(unit_);
    audio_.CloseAudio();
    ResetElapsed();
    state.play_state = kNotPlaying;
    state.length_elapsed = 0;
    std::string title = "Error - ";
    title.append(host_.TitleLine());
    host_.SetTitleLine(title);
    host_.ShowMessage(kDeviceBusyText, kErrorTitle, MessageIcon::kError);
  }

  // 6. The scrolling title.
  host_.UpdateTitleMarquee();
}

// The song has played its length: fade it (with "FadeSPC" on), stop it and ask
// for the next. The fade and the built-in core's play-out wait with the events
// pumped; a song started, or a stop, pause or device error, inside those waits
// stands, and this end is then over: nothing is stopped and "Next" is not
// written.
void PlayerControl::EndSongAtItsLength() {
  const uint64_t song = generation_;
  // Cleared first, so a tick nested in the waits neither counts nor ends the song again.
  state.length_elapsed = 0;
  state.play_state = kNotPlaying;
  if (SettingOn("FadeSPC", "1")) FadeOut();
  if (generation_ != song) return;
  if (state.core == CoreKind::kBuiltIn) {
    EndBuiltInSong(song);
    if (generation_ != song) return;
  } else if (state.core == CoreKind::kSpcTool) {
    StopPluginCore(CoreKind::kSpcTool);
  } else {
    StopPluginCore(CoreKind::kZsnes);
    StopPluginCore(CoreKind::kSpcTool);
  }
  NewGeneration();
  state.play_state = kPlaying;
  settings_.WriteProfileString(kSettingsSection, "GetInfo", "1");
  AdvanceAfterSongEnd();
}

void PlayerControl::EndBuiltInSong(uint64_t song) {
  audio_.DrainAudio();
  state.autostop_armed = 0;
  // No refill runs once DrainAudio returns: the unit can be rewound while the
  // sound already made plays out.
  RestoreApu(unit_);
  // Bounded by the real clock, whatever clock the host's waits keep.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainLimitMs);
  while (generation_ == song && !audio_.AudioDrained() && std::chrono::steady_clock::now() < giveUp) {
    WaitPumping(host_, kDrainPollMs);
  }
  // A song started or stopped inside the wait owns the device now.
  if (generation_ == song) audio_.CloseAudio();
}

void PlayerControl::FadeOut() {
  // The tag is read again here, as the song ends: the tag editor may have changed the fade since
  // the song started.
  const SongFileRead read = ReadSongFile(Label());
  const int32_t fadeMs = DecideFadeLength(settings_, read.song ? *read.song : SongFileFromBytes(Label(), {}));
  const int32_t step = FadeStepMs(fadeMs);
  if (state.core == CoreKind::kBuiltIn) {
    unit_.dsp.echo_volume_left = 0;
    unit_.dsp.echo_volume_right = 0;
    for (int16_t volume : kFadeVolumes) {
      unit_.dsp.main_volume_left = volume;
      unit_.dsp.main_volume_right = volume;
      WaitPumping(host_, step);
    }
    return;
  }
  for (int volume : kPluginFadeVolumes) {
    plugins_.PluginSetVolume(state.core, volume);
    WaitPumping(host_, step);
  }
  plugins_.PluginPause(state.core);
  plugins_.PluginSetVolume(state.core, SORVEL_FULL_VOLUME);
}

}  // namespace sorvel
