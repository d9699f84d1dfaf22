// The core in the SPCTool slot: this project's own emulation of the sound unit,
// running a unit of its own (never the built-in core's), heard through the
// output library. Beside playing it lets the player write the four ports from
// the S-CPU side, which is how a game tells its sound program what to do.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "emulation/dsp.h"
#include "emulation/sound_unit.h"
#include "playback/playback_timing.h"
#include "songfiles/song_file.h"
#include "sorvel_plugin.h"

namespace {

// The unit plays at the S-DSP's own rate, 16-bit stereo, at the built-in
// core's default tempo and start volume.
constexpr uint32_t kRate = 32000;
constexpr uint32_t kFrameBytes = 4;
constexpr uint32_t kChunkFrames = kRate / sorvel::kChunksPerSecond;
constexpr uint32_t kChunkBytes = kChunkFrames * kFrameBytes;
constexpr int kSpeed = sorvel::kDefaultSpeed;

// A port write waiting for the emulation: bit 8 marks it pending.
constexpr int kPortPending = 0x100;

struct SpcToolCore {
  std::unique_ptr<sorvel::SoundUnit> unit;
  std::atomic<int> pendingPort[4] = {};
  std::atomic<int> volume{SORVEL_FULL_VOLUME};
  uint8_t chunk[kChunkBytes] = {};
  uint32_t chunkUsed = kChunkBytes;  // bytes of `chunk` already handed out
  bool loaded = false;
  bool playing = false;
  bool paused = false;
};

SpcToolCore& Core() {
  static SpcToolCore core;
  return core;
}

extern SorvelSpcToolRecord record;

// The S-CPU's writes reach the program between two chunks, as they would
// arrive at any moment on the hardware.
void ApplyPortWrites(SpcToolCore& core) {
  for (int port = 0; port < 4; ++port) {
    const int pending = core.pendingPort[port].exchange(0);
    if (pending & kPortPending) core.unit->apu.ram[0xF4 + port] = static_cast<uint8_t>(pending);
  }
}

void ScaleVolume(uint8_t* bytes, uint32_t count, int volume) {
  if (volume >= SORVEL_FULL_VOLUME) return;
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    const int16_t sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
    const int16_t scaled = static_cast<int16_t>(sample * volume / SORVEL_FULL_VOLUME);
    bytes[i] = static_cast<uint8_t>(scaled & 0xFF);
    bytes[i + 1] = static_cast<uint8_t>((scaled >> 8) & 0xFF);
  }
}

// On the output's device thread: whole chunks of 1/100 second, the last one
// split across buffers when a buffer is not a whole number of chunks.
void Fill(void* user, void* buffer, uint32_t bytes) {
  SpcToolCore& core = *static_cast<SpcToolCore*>(user);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const int volume = core.volume.load(std::memory_order_relaxed);
  while (bytes > 0) {
    if (core.chunkUsed == kChunkBytes) {
      ApplyPortWrites(core);
      sorvel::RunChunk(*core.unit, core.chunk, static_cast<int>(kChunkFrames * 2), kSpeed);
      ScaleVolume(core.chunk, kChunkBytes, volume);
      core.chunkUsed = 0;
    }
    const uint32_t take = std::min(bytes, kChunkBytes - core.chunkUsed);
    std::memcpy(out, core.chunk + core.chunkUsed, take);
    core.chunkUsed += take;
    out += take;
    bytes -= take;
  }
}

bool OpenOutput(SpcToolCore& core) {
  const SorvelOutputRecord* output = record.output;
  return output && output->OutputOpen(kRate, 16, 2, "Sorvel (SPCTool core)", Fill, &core) != 0;
}

void CloseOutput() {
  if (record.output) record.output->OutputClose();
}

void PluginStop() {
  SpcToolCore& core = Core();
  if (core.playing) CloseOutput();
  core.playing = false;
  core.paused = false;
}

void PluginInit() {
  SpcToolCore& core = Core();
  if (!core.unit) core.unit = std::make_unique<sorvel::SoundUnit>();
}

void PluginQuit() { PluginStop(); }

int PluginPlay(const char* path) {
  PluginInit();
  PluginStop();
  SpcToolCore& core = Core();
  if (!path || !sorvel::LoadSongFile(*core.unit, path)) {
    core.loaded = false;
    return SORVEL_PLAY_BAD_FILE;
  }
  core.loaded = true;
  for (auto& port : core.pendingPort) port.store(0);
  sorvel::SetDspOutputFormat(*core.unit, kRate, true, true);
  core.unit->dsp.main_volume_left = sorvel::kMainVolume;
  core.unit->dsp.main_volume_right = sorvel::kMainVolume;
  core.chunkUsed = kChunkBytes;
  if (!OpenOutput(core)) return SORVEL_PLAY_NO_DEVICE;
  core.playing = true;
  return SORVEL_PLAY_STARTED;
}

// Pausing closes the stream and keeps the unit where it stood.
void PluginPause() {
  SpcToolCore& core = Core();
  if (!core.playing || core.paused) return;
  CloseOutput();
  core.paused = true;
}

void PluginUnpause() {
  SpcToolCore& core = Core();
  if (!core.playing || !core.paused) return;
  core.paused = false;
  if (!OpenOutput(core)) core.playing = false;
}

int PluginIsPaused() { return Core().paused ? 1 : 0; }

void PluginWritePort(int port, int value) {
  if (port < 0 || port > 3) return;
  Core().pendingPort[port].store(kPortPending | (value & 0xFF));
}

void PluginSetVolume(int volume) {
  Core().volume.store(std::clamp(volume, 0, SORVEL_FULL_VOLUME), std::memory_order_relaxed);
}

SorvelSpcToolRecord record = {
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
    PluginWritePort,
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

extern "C" SORVEL_PLUGIN_EXPORT SorvelSpcToolRecord* sorvelInformations3(void) { return &record; }
