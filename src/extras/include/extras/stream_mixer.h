// The mixer of the player window on PulseAudio: the volume and balance of the
// program's own playback stream (its sink input, found by the process id the
// stream carries), changes to them that other programs make, and the peak
// level of the default sink's monitor.
//
// It runs its own connection on a threaded main loop, apart from the audio
// device's, so nothing here ever waits on the sound path. Every call is cheap
// and never blocks on the server; a change is announced through onChange.
//
// The program keeps one volume and balance of its own: each new stream of
// ours is set to the volume and balance the last one had (as the slider or
// another program left it), whether or not the server restores volumes.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sorvel {

// Slider positions: volume 0..100 (100 is the stream at full volume), balance
// 0..100 (0 all left, 50 centred, 100 all right).
struct StreamVolume {
  int volume = 100;
  int balance = 50;
  bool operator==(const StreamVolume&) const = default;
};

// The monitor's peak values not taken yet, oldest first. Beyond `kept` values (a
// reader that stopped or fell behind) the oldest two are folded into their
// maximum: the display never lags far behind the sound and no loud moment is lost.
class PeakQueue {
 public:
  explicit PeakQueue(size_t kept) : kept_(kept < 1 ? 1 : kept) {}
  void Keep(float value);
  std::optional<float> Take();
  void Clear() { values_.clear(); }
  size_t Size() const { return values_.size(); }

 private:
  size_t kept_;
  std::deque<float> values_;
};

class StreamMixer {
 public:
  // Connects in the background; `meterMonitor` makes the sink-monitor peak
  // stream (paused until SetMetering). onChange, when given, is called on the
  // mixer's own thread after each change Changes() counts.
  explicit StreamMixer(bool meterMonitor, std::function<void()> onChange = {});
  ~StreamMixer();
  StreamMixer(const StreamMixer&) = delete;
  StreamMixer& operator=(const StreamMixer&) = delete;

  // Whether the server connection is up.
  bool Connected() const { return connected_.load(); }
  // The volume of our stream; nullopt while there is none.
  std::optional<StreamVolume> Volume() const;
  // Counts every change of our stream's volume seen from the server (ours or others').
  uint64_t Changes() const { return changes_.load(); }
  // Sets our stream's volume and balance; false when there is no stream.
  bool SetVolume(StreamVolume wanted);

  // The default sink monitor's peak over the next 50 ms not taken yet, -32768..32767
  // scale (0..32767); 0 when none is waiting, -1 while there is no monitor stream.
  int32_t TakeMonitorPeak();
  // Runs or pauses the monitor stream; paused, it costs the server and us nothing.
  void SetMetering(bool on);

  // The server's index of our stream, or -1.
  int64_t StreamIndex() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> connected_{false};
  std::atomic<uint64_t> changes_{0};
};

// Our slider positions for a stream's channel volumes, and back. Kept apart so
// that they are tested without a server.
StreamVolume SliderPositionsOf(uint32_t maxVolume, float balance);
uint32_t StreamVolumeOfSlider(int position);  // 0..100 to PulseAudio's 0..PA_VOLUME_NORM
float StreamBalanceOfSlider(int position);    // 0..100 to -1..1

}  // namespace sorvel
