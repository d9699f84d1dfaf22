// sorvel --play FILE [--seconds N] [--core 0|1|2]: headless playback through
// playback control, with the player's once-a-second tick. The
// song ends at its tag length (faded when "FadeSPC" is on), by "AutoStop", after
// N seconds, or on Ctrl+C (SIGINT or SIGTERM), which stops and closes cleanly.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "stop_signals.h"
#include "terminal_text.h"
#include "emulation/sound_unit.h"
#include "playback/audio_driver.h"
#include "playback/player_control.h"
#include "playback/player_host.h"
#include "playback/plugin_cores.h"
#include "settings/settings_store.h"
#include "sorvel_plugin.h"

namespace sorvel::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTickPeriod = std::chrono::seconds(1);
// How often the few polling waits (an event pump, a play-out) look again.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

// Sleeps until `until` or a stop request, whichever comes first; Ctrl+C wakes
// the sleep at once, so nothing needs to wake in between.
void SleepUntil(Clock::time_point until) { StopSignals::WaitUntil(until); }

// The terminal is the front end here: the time goes on one line of
// stdout when that is a terminal, messages go to stderr.
class TerminalHost : public PlayerHost {
 public:
  explicit TerminalHost(bool terminal) : terminal_(terminal) {}

  std::string TitleLine() const override { return title_; }
  void SetTitleLine(const std::string& text) override { title_ = text; }
  void SetCaption(const std::string&) override {}
  void ShowTime(const std::string& timeText) override {
    if (!terminal_) return;
    std::printf("\r%s  %s\x1b[K", timeText.c_str(), TerminalSafe(title_).c_str());
    std::fflush(stdout);
    showedTime_ = true;
  }
  void ShowMessage(const std::string& text, const std::string&, MessageIcon icon) override {
    EndTimeLine();
    std::fprintf(stderr, "sorvel: %s\n", TerminalSafe(text).c_str());
    if (icon == MessageIcon::kError) hadError_ = true;
  }
  void RestartLevelDisplay() override {}
  void ShowOpenFileDialog() override {}
  void UpdateTitleMarquee() override {}
  void PumpEvents() override { std::this_thread::sleep_for(kWaitSlice); }
  void SleepFor(int32_t milliseconds) override { SleepUntil(Clock::now() + std::chrono::milliseconds(milliseconds)); }

  bool HadError() const { return hadError_; }
  void EndTimeLine() {
    if (showedTime_) std::printf("\n");
    std::fflush(stdout);
    showedTime_ = false;
  }

 private:
  bool terminal_;
  bool showedTime_ = false;
  bool hadError_ = false;
  std::string title_;
};

const char* CoreLabel(CoreKind core) {
  switch (core) {
    case CoreKind::kZsnes: return "ZSNES-slot (libgme) core";
    case CoreKind::kSpcTool: return "SPCTool-slot core";
    default: return "built-in core";
  }
}

// Lets the built-in core's queued sound play to its end (bounded, and cut by
// Ctrl+C), so the sound the driver has made is heard in full.
void PlayOut(AudioDriver& audio) {
  constexpr auto kPlayOutLimit = std::chrono::seconds(3);
  audio.DrainAudio();
  const auto until = Clock::now() + kPlayOutLimit;
  while (!StopSignals::Requested() && !audio.AudioDrained() && Clock::now() < until)
    std::this_thread::sleep_for(kWaitSlice);
}

void ReportNoDevice(const std::string& reason) {
  std::fprintf(stderr,
               "sorvel: cannot open the audio device: %s\n"
               "sorvel: write the song to a file with --render FILE -o OUT.wav instead, or play it\n"
               "        without sound with SORVEL_AUDIO=null\n",
               reason.empty() ? "no reason given" : reason.c_str());
}

}  // namespace

int RunPlayCommand(const std::vector<std::string>& args) {
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  const ParsedArgs parsed = ParseArgs(rest, {{"--seconds", true}, {"--core", true}});
  if (!parsed.error.empty()) return UsageError(parsed.error);
  if (parsed.positionals.size() != 1) return UsageError("--play needs exactly one FILE (see --help)");
  const std::string file = parsed.positionals[0];

  std::optional<long> seconds;
  if (auto text = parsed.Value("--seconds")) {
    seconds = ParseWholeNumber(*text);
    if (!seconds || *seconds < 1) return UsageError("--seconds needs a whole number of at least 1");
  }
  std::optional<CoreKind> chosenCore;
  if (auto text = parsed.Value("--core")) {
    const std::optional<long> core = ParseWholeNumber(*text);
    if (!core || *core > 2) return UsageError("--core is 0 (ZSNES slot), 1 (built-in) or 2 (SPCTool slot)");
    chosenCore = CoreKindFromSetting(static_cast<int32_t>(*core));
  }

  SongFileRead read = ReadSongFile(file);
  if (const std::string problem = SongInputProblem(read); !problem.empty()) {
    std::fprintf(stderr, "sorvel: %s: %s\n", file.c_str(), problem.c_str());
    return kExitFailed;
  }

  std::vector<std::string> notes = SongImageNotes(*read.song);
  if (!seconds && ReadSongTiming(AppSettings(), *read.song).length.kind == SongLengthKind::kNoLength)
    notes.push_back("no length in the tag: plays until stopped");
  PrintSongNotes(file, notes);

  SettingsStore& settings = AppSettings();
  // Requests an earlier run left in the profile were meant for that run;
  // acted on now they would stop, pause or replace this run's song.
  ClearLeftoverRequests(settings);
  SoundUnit& unit = BuiltInUnit();
  AudioDriver audio(unit, settings);
  PluginCores plugins;
  TerminalHost host(isatty(STDOUT_FILENO) == 1);
  PlayerControl control(unit, audio, plugins, settings, host);
  if (chosenCore) control.state.core = *chosenCore;
  const CoreKind core = control.state.core;
  // The plug-in cores (and the libraries they bring) are loaded only for a
  // song one of them plays: the built-in core starts sooner without them.
  if (core != CoreKind::kBuiltIn) plugins.LoadPluginCores(PluginSearchFolders());

  StopSignals stopSignals;
  int status = kExitDone;
  // --seconds N puts N seconds of sound on the device, no more: the driver
  // makes that much and plays it out at the end.
  if (seconds) audio.LimitSound(static_cast<uint32_t>(*seconds));
  control.LoadAndPlay(file, std::move(read), PlayerControl::ImageCheck::kTakeAsIs);
  if (host.HadError()) {
    status = kExitFailed;  // the chosen core is unavailable; the message says why
  } else if (core == CoreKind::kBuiltIn && !control.state.song_loaded) {
    std::fprintf(stderr, "sorvel: %s: cannot be read\n", file.c_str());
    status = kExitFailed;
  } else if (control.LastStartResult() == SORVEL_PLAY_NO_DEVICE) {
    // "DeviceError" stays set in the profile; the reason goes to stderr.
    ReportNoDevice(core == CoreKind::kBuiltIn ? audio.LastError() : plugins.OutputLastError());
    status = kExitFailed;
  } else if (control.LastStartResult() != SORVEL_PLAY_STARTED) {
    std::fprintf(stderr, "sorvel: %s: the %s cannot play this file\n", file.c_str(), CoreLabel(core));
    status = kExitFailed;
  }

  if (status == kExitDone) {
    if (isatty(STDOUT_FILENO) == 1)
      std::printf("Playing %s with the %s (Ctrl+C stops)\n", TerminalSafe(host.TitleLine()).c_str(), CoreLabel(core));
    long ticks = 0;
    auto next = Clock::now() + kTickPeriod;
    while (!StopSignals::Requested()) {
      SleepUntil(next);
      if (StopSignals::Requested()) break;
      control.PlayerTick();
      next += kTickPeriod;
      ++ticks;
      if (host.HadError()) {
        status = kExitFailed;  // the device failed while playing
        if (audio.DeviceFailed()) {
          host.EndTimeLine();
          std::fprintf(stderr, "sorvel: %s: the audio device failed while playing: %s\n", file.c_str(),
                       audio.LastError().c_str());
        }
        break;
      }
      if (seconds && ticks >= *seconds) {
        // What was made of the N seconds plays out before the device closes.
        if (core == CoreKind::kBuiltIn) PlayOut(audio);
        break;
      }
      // Ended: at its length (after the fade) or in silence.
      if (!control.state.Playing() && !control.OutputPlaying()) break;
    }
  }

  host.EndTimeLine();
  if (control.state.Playing() || control.OutputPlaying()) control.StopCommand();
  audio.CloseAudio();
  plugins.ShutDownPluginCores();
  // As when the player quits: the current song is forgotten.
  settings.WriteProfileString(kSettingsSection, "Label", std::nullopt);
  settings.WriteProfileString(kSettingsSection, "GetInfo", std::nullopt);
  return status;
}

}  // namespace sorvel::cli
