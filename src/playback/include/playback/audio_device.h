// The sound output behind the audio driver: a queue of buffers that the device
// plays in order and hands back, one completion call per buffer, on the
// device's own thread.
//
// Devices:
//   "pulse"        PulseAudio (or PipeWire's PulseAudio server), the default;
//   "null"         consumes each buffer after its play time in real time;
//   "null:instant" consumes each buffer as soon as it is queued (tests);
//   "wav:PATH"     writes every played buffer to the WAV file PATH, in real time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "playback/sound_format.h"

namespace sorvel {

class SettingsStore;

// Why a buffer comes back: it was played, a Reset returned it unplayed, or the
// device failed while it waited (the sound server went away): no buffer will
// be played after that.
enum class BufferEvent { kPlayed, kReturned, kFailed };

class AudioDevice {
 public:
  // Called on the device's thread (never on the thread that queued or reset),
  // once per queued buffer, in queue order. It may queue the buffer again.
  using Completion = std::function<void(int buffer, BufferEvent event)>;

  virtual ~AudioDevice() = default;

  // Opens the device for format; streamName names the stream where the
  // system shows one (the song). False with LastError() set on failure.
  virtual bool Open(const SoundFormat& format, std::string_view streamName, Completion done) = 0;

  // A buffer for the play queue. The bytes must stay valid and unchanged until
  // the buffer comes back; id is the caller's.
  struct QueuedBuffer {
    int id;
    const uint8_t* data;
    uint32_t length;
  };
  // Appends buffers to the play queue, all of them before any can come back,
  // so a completion that queues again never overtakes the rest of a batch.
  virtual void Queue(std::span<const QueuedBuffer> buffers) = 0;

  // Stops output and hands back every queued buffer at once (kReturned).
  // Returns when all of them have come back and no completion call runs.
  virtual void Reset() = 0;

  // Lets what is queued play out to its end instead of cutting it: every
  // queued buffer is played and handed back (kPlayed), and the caller queues
  // nothing more until a Reset. Returns at once; Drained() turns true when the
  // last of the sound has left the device (for a sound server: when the server
  // has played it too) or the device has failed.
  virtual void Drain() {}
  virtual bool Drained() { return true; }

  // Resets, then closes; no completion call happens after it returns.
  // Safe to call on a closed device.
  virtual void Close() = 0;

  virtual std::string LastError() const = 0;

  // True once after the device lost its sound server and found it again, playing on (false for a
  // device that never reconnects). Safe from any thread.
  virtual bool TakeReconnected() { return false; }
};

// The device name in force: the environment variable SORVEL_AUDIO when set and
// not empty, else the setting "AudioDevice" (default "pulse").
std::string ChosenAudioDeviceName(SettingsStore& settings);

// A closed device for name (see the list above); nullptr with *error set when
// the name is none of them.
std::unique_ptr<AudioDevice> MakeAudioDevice(std::string_view name, std::string* error);

std::unique_ptr<AudioDevice> MakePulseAudioDevice();
std::unique_ptr<AudioDevice> MakeWavAudioDevice(std::string path);

// The null device with its options, for tests and tools that need to see the
// sound it consumes.
struct NullDeviceOptions {
  bool instant = false;  // hand buffers back at once instead of in real time
  // Sees each played buffer's bytes on the device thread just before it is
  // handed back.
  std::function<void(int buffer, std::span<const uint8_t> bytes)> on_played;
  // After this many buffers have been played, keep the rest queued until
  // Reset (negative: no limit). Makes the number of refills exact in tests.
  int64_t play_limit = -1;
};
std::unique_ptr<AudioDevice> MakeNullAudioDevice(NullDeviceOptions options);

}  // namespace sorvel
