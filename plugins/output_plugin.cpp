// The output library: plays the sound of a plug-in core through the player's
// own audio devices (PulseAudio, null, wav, chosen as for the built-in core by
// SORVEL_AUDIO or the setting "AudioDevice"). Like the built-in driver it keeps
// four quarter-second buffers queued and refills each one the device hands
// back, here by asking the core's fill function for the bytes.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "playback/audio_device.h"
#include "playback/buffer_ring.h"
#include "playback/peak_meter.h"
#include "playback/sound_format.h"
#include "settings/settings_store.h"
#include "sorvel_plugin.h"

namespace {

struct OutputStream {
  std::unique_ptr<sorvel::AudioDevice> device;
  sorvel::BufferRing buffers;
  SorvelFillFunction fill = nullptr;
  void* user = nullptr;
  bool sixteenBit = true;
  std::atomic<bool> playing{false};
  std::atomic<int32_t> peak{-1};
  std::string lastError;
};

OutputStream& Stream() {
  static OutputStream stream;
  return stream;
}

void FillAndQueue(OutputStream& stream, int id) {
  stream.fill(stream.user, stream.buffers.Bytes(id), stream.buffers.BytesPerBuffer());
  stream.peak.store(sorvel::PeakOfSamples(stream.buffers.Contents(id), stream.sixteenBit), std::memory_order_relaxed);
  const sorvel::AudioDevice::QueuedBuffer queued = stream.buffers.ToQueue(id);
  stream.device->Queue({&queued, 1});
}

// On the device's thread: a played buffer is refilled and queued again while
// the stream is open; buffers handed back by a reset are left alone.
// A failed device (the sound server went away) plays nothing more: the
// output stops playing, which the player takes as the song's end.
void OnBufferDone(int id, sorvel::BufferEvent event) {
  OutputStream& stream = Stream();
  if (event == sorvel::BufferEvent::kFailed) {
    stream.playing.store(false);
    return;
  }
  if (event != sorvel::BufferEvent::kPlayed || !stream.playing.load() || !sorvel::BufferRing::IsBuffer(id)) return;
  FillAndQueue(stream, id);
}

void OutputClose() {
  OutputStream& stream = Stream();
  stream.playing.store(false);
  // Close returns only when no completion runs any more, so the core may free
  // what its fill function reads as soon as this returns.
  if (stream.device) stream.device->Close();
  stream.device.reset();
  stream.peak.store(-1);
}

int OutputOpen(uint32_t sampleRate, uint16_t bits, uint16_t channels, const char* streamName, SorvelFillFunction fill,
               void* user) {
  OutputClose();
  OutputStream& stream = Stream();
  stream.lastError.clear();
  if (!fill) {
    stream.lastError = "no sound source";
    return 0;
  }
  const sorvel::SoundFormat format = sorvel::MakeSoundFormat(sampleRate, bits, channels);
  std::string error;
  const std::string name = sorvel::ChosenAudioDeviceName(sorvel::AppSettings());
  std::unique_ptr<sorvel::AudioDevice> device = sorvel::MakeAudioDevice(name, &error);
  if (!device) {
    stream.lastError = error;
    return 0;
  }
  if (!device->Open(format, streamName ? streamName : "Sorvel", OnBufferDone)) {
    stream.lastError = device->LastError();
    return 0;
  }
  // A quarter second per buffer, as the built-in driver queues.
  stream.buffers.Allocate(sorvel::QuarterSecondBytes(format));
  stream.fill = fill;
  stream.user = user;
  stream.sixteenBit = format.bits == 16;
  stream.device = std::move(device);
  std::array<sorvel::AudioDevice::QueuedBuffer, sorvel::kBufferCount> first{};
  for (int id = 0; id < sorvel::kBufferCount; ++id) {
    fill(user, stream.buffers.Bytes(id), stream.buffers.BytesPerBuffer());
    first[id] = stream.buffers.ToQueue(id);
  }
  stream.peak.store(sorvel::PeakOfSamples(stream.buffers.Contents(sorvel::kBufferCount - 1), stream.sixteenBit));
  stream.playing.store(true);
  stream.device->Queue(first);
  return 1;
}

// No settings window (OutputConfigure is left null): the device is chosen
// by SORVEL_AUDIO or the setting "AudioDevice".
void OutputInit() {}
void OutputQuit() { OutputClose(); }
int OutputIsPlaying() { return Stream().playing.load() ? 1 : 0; }
int32_t OutputPeak() { return Stream().peak.load(std::memory_order_relaxed); }
const char* OutputLastError() { return Stream().lastError.c_str(); }

SorvelOutputRecord record = {
    SORVEL_PLUGIN_VERSION, nullptr,    nullptr,     nullptr,    OutputInit,      OutputQuit,
    OutputIsPlaying,       OutputOpen, OutputClose, OutputPeak, OutputLastError,
};

}  // namespace

extern "C" SORVEL_PLUGIN_EXPORT SorvelOutputRecord* sorvelOutformations(void) { return &record; }
