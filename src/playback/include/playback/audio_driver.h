// The emulation driver: keeps four quarter-second buffers queued on the audio
// device and refills each one the device hands back by running the sound unit
// for that stretch of time, 25 chunks of 1/100 second each.
//
// OpenAudio, StartAudio, StopAudio and CloseAudio run on the user-interface
// thread; RefillBuffer, and with it the whole emulation, on the device's
// thread. The user-interface thread touches the sound unit only while no
// refill runs: after StopAudio or CloseAudio has returned.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "emulation/sound_unit.h"
#include "playback/audio_device.h"
#include "playback/buffer_ring.h"
#include "playback/playback_timing.h"
#include "playback/sound_format.h"

namespace sorvel {

class SettingsStore;

class AudioDriver {
 public:
  AudioDriver(SoundUnit& unit, SettingsStore& settings);
  ~AudioDriver();
  AudioDriver(const AudioDriver&) = delete;
  AudioDriver& operator=(const AudioDriver&) = delete;

  // (Re)opens the device for format and allocates the buffers. On a device
  // failure writes "DeviceError" = "1" and returns false, leaving the driver
  // closed; a format it cannot fill exactly is refused the same way but
  // without "DeviceError", since no device was at fault.
  bool OpenAudio(const SoundFormat& format);
  // Fills and queues the four buffers; only when open and not playing.
  void StartAudio();
  // Stops output and discards what is queued (a drain too); returns when no
  // refill runs.
  void StopAudio();
  // The gentle stop for a song that ends by itself: no more refills, and the
  // sound already queued (up to a second) plays out. Returns when no refill
  // runs, so the sound unit is the caller's again; AudioDrained() tells when
  // the last of the sound has been played. CloseAudio then closes; StopAudio
  // or CloseAudio before that cut the rest at once.
  void DrainAudio();
  // True unless sound is still playing or waiting to be played: false while
  // playing, and during a drain until the device has played it all.
  bool AudioDrained();
  // Makes no more than `seconds` of sound from now on: once that much has
  // been filled, refills stop and the output plays out what it has, as after
  // DrainAudio without the drain. No value lifts the limit.
  void LimitSound(std::optional<uint32_t> seconds);
  // Stops, closes the device and frees the buffers. Harmless when closed.
  void CloseAudio();

  // The device's notification that it has handed back a buffer.
  void RefillBuffer(int buffer, BufferEvent event);

  bool IsOpen() const;
  bool IsPlaying() const;
  // Peak |sample| of the last buffer handed to the device, on the
  // -32768..32767 scale (8-bit samples count as (b - 128) * 256); -1 when no
  // audio is open.
  int32_t LastPeak() const;
  // Why the last OpenAudio failed, or why the device failed while playing, for
  // messages.
  std::string LastError() const;
  // The device failed while playing (the sound server went away); reported
  // through "DeviceError" like a failed open. Cleared by the next OpenAudio.
  bool DeviceFailed() const;
  // True once after the device found its sound server again and played on (see AudioDevice).
  // On the thread that opens and closes the output.
  bool TakeReconnected();

  // The stream title the device shows (the song's title or file name); used
  // by the next OpenAudio.
  void SetStreamName(std::string name);

  // Makes OpenAudio take its device from make instead of from the settings
  // (tests); an empty function restores the settings' choice.
  using DeviceMaker = std::function<std::unique_ptr<AudioDevice>()>;
  void SetDeviceMaker(DeviceMaker make);

  // Sizes of the open format (0 when closed).
  uint32_t BytesPerBuffer() const { return ring_.BytesPerBuffer(); }
  uint32_t BytesPerChunk() const { return bytes_per_chunk_; }
  uint32_t SamplesPerChunk() const { return samples_per_chunk_; }

 private:
  // Runs the 25 chunks into buffer at the given speed; returns its peak.
  int32_t FillBuffer(int buffer, int32_t speed);
  int32_t CurrentSpeed() const;
  // Under lock_: whether LimitSound's budget allows another buffer.
  bool MayFillAnother() const { return !buffer_limit_ || buffers_filled_ < *buffer_limit_; }
  void WaitUntilNoRefill(std::unique_lock<std::mutex>& lock);
  void ReportDeviceFailure(std::string reason);

  SoundUnit& unit_;
  SettingsStore& settings_;
  DeviceMaker make_device_;
  std::unique_ptr<AudioDevice> device_;
  BufferRing ring_;
  std::array<bool, kBufferCount> busy_{};  // a refill is writing the buffer (guarded by lock_)
  uint32_t bytes_per_chunk_ = 0;
  uint32_t samples_per_chunk_ = 0;
  bool sixteen_bit_ = true;

  // The check of playing_ and the setting of a busy mark happen under lock_,
  // so StopAudio and CloseAudio can wait for every refill that got past it.
  mutable std::mutex lock_;
  std::condition_variable refill_done_;
  bool playing_ = false;
  bool draining_ = false;                 // DrainAudio's sound is playing out
  bool device_failed_ = false;            // the device failed while playing
  std::optional<uint64_t> buffer_limit_;  // LimitSound's budget, in buffers
  uint64_t buffers_filled_ = 0;           // counted against buffer_limit_
  std::atomic<bool> open_{false};
  std::atomic<int32_t> last_peak_{-1};
  std::string last_error_;
  std::string stream_name_;
};

}  // namespace sorvel
