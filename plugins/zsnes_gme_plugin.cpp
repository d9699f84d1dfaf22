// The core in the ZSNES slot: the accurate SPC emulation of libgme (Game Music
// Emu), heard through the output library. libgme renders 16-bit stereo; the
// player decides when a song ends, so libgme's own end-of-track detection and
// its tag-length fade are switched off.
#include <gme/gme.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "sorvel_plugin.h"

namespace {

constexpr int kRate = 32000;  // the S-DSP's own rate, so libgme need not resample

struct GmeCore {
  Music_Emu* emu = nullptr;
  std::atomic<int> volume{SORVEL_FULL_VOLUME};
  bool playing = false;
  bool paused = false;
};

GmeCore& Core() {
  static GmeCore core;
  return core;
}

extern SorvelZsnesRecord record;

// On the output's device thread; the user-interface thread touches the emulator
// only while the stream is closed.
void Fill(void* user, void* buffer, uint32_t bytes) {
  GmeCore& core = *static_cast<GmeCore*>(user);
  short* samples = static_cast<short*>(buffer);
  const int count = static_cast<int>(bytes / 2) & ~1;  // whole stereo frames
  if (gme_play(core.emu, count, samples) != nullptr) std::fill(samples, samples + count, short{0});
  const int volume = core.volume.load(std::memory_order_relaxed);
  if (volume < SORVEL_FULL_VOLUME) {
    for (int i = 0; i < count; ++i) samples[i] = static_cast<short>(samples[i] * volume / SORVEL_FULL_VOLUME);
  }
}

bool OpenOutput(GmeCore& core) {
  const SorvelOutputRecord* output = record.output;
  return output && output->OutputOpen(kRate, 16, 2, "Sorvel (libgme core)", Fill, &core) != 0;
}

void CloseOutput() {
  if (record.output) record.output->OutputClose();
}

void PluginStop() {
  GmeCore& core = Core();
  if (core.playing) CloseOutput();
  core.playing = false;
  core.paused = false;
}

void PluginInit() {}

void PluginQuit() {
  PluginStop();
  GmeCore& core = Core();
  if (core.emu) gme_delete(core.emu);
  core.emu = nullptr;
}

int PluginPlay(const char* path) {
  PluginQuit();
  GmeCore& core = Core();
  if (!path || gme_open_file(path, &core.emu, kRate) != nullptr) {
    core.emu = nullptr;
    return SORVEL_PLAY_BAD_FILE;
  }
  gme_set_autoload_playback_limit(core.emu, 0);
  gme_ignore_silence(core.emu, 1);
  if (gme_start_track(core.emu, 0) != nullptr) {
    PluginQuit();
    return SORVEL_PLAY_BAD_FILE;
  }
  if (!OpenOutput(core)) return SORVEL_PLAY_NO_DEVICE;
  core.playing = true;
  return SORVEL_PLAY_STARTED;
}

void PluginPause() {
  GmeCore& core = Core();
  if (!core.playing || core.paused) return;
  CloseOutput();
  core.paused = true;
}

void PluginUnpause() {
  GmeCore& core = Core();
  if (!core.playing || !core.paused) return;
  core.paused = false;
  if (!OpenOutput(core)) core.playing = false;
}

int PluginIsPaused() { return Core().paused ? 1 : 0; }

void PluginSetVolume(int volume) {
  Core().volume.store(std::clamp(volume, 0, SORVEL_FULL_VOLUME), std::memory_order_relaxed);
}

SorvelZsnesRecord record = {
    SORVEL_PLUGIN_VERSION,
    nullptr,
    nullptr,
    PluginInit,
    PluginQuit,
    PluginPlay,
    PluginPause,
    PluginUnpause,
    PluginIsPaused,
    PluginStop,
    PluginSetVolume,
    // host callbacks and the output record: filled by the player
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" SORVEL_PLUGIN_EXPORT SorvelZsnesRecord* sorvelInformations2(void) { return &record; }
