// A small song built in code for the driver tests, a device wrapper that
// reports each finished hand-back, and reference fills made by running the
// emulation directly.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "emulation/sound_unit.h"
#include "playback/audio_device.h"
#include "playback/sound_format.h"

namespace sorvel::test {

// Voice 0 plays a looping square wave while the program counts in RAM and
// writes the count to the voice's pitch, so both the sound and the state
// depend on how many instructions have run.
std::unique_ptr<SoundUnit> MakeSongUnit();

// The buffers a driver fills from a copy of unit, one per entry of speeds, in
// format: 25 chunks each, straight through RunChunk. unit ends in the state
// after the last one.
std::vector<std::vector<uint8_t>> ReferenceFills(SoundUnit& unit, const SoundFormat& format,
                                                 std::span<const int32_t> speeds);

// Peak |sample| on the -32768..32767 scale, as the driver reports it.
int32_t PeakOf(std::span<const uint8_t> bytes, uint16_t bits);

bool SameEmulationState(const SoundUnit& a, const SoundUnit& b);

// A null device in instant mode that keeps what it played and tells when the
// driver's completion for a played buffer has returned.
class RecordingDevice {
 public:
  explicit RecordingDevice(int64_t playLimit = -1) : play_limit_(playLimit) {}

  // A device for the driver's maker; every device made shares this record.
  std::unique_ptr<AudioDevice> Make();

  // The play limit of devices made from now on.
  void SetPlayLimit(int64_t playLimit) { play_limit_ = playLimit; }

  // Waits until count completions of played buffers have returned.
  void WaitForCompletions(int64_t count);
  std::vector<std::vector<uint8_t>> Played();
  void ClearPlayed();
  // Runs on the device thread after the n-th played buffer (1-based) has been
  // recorded and before the driver refills it.
  void OnPlayed(std::function<void(int64_t n)> hook) { hook_ = std::move(hook); }

 private:
  class Device;
  int64_t play_limit_;
  std::function<void(int64_t)> hook_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> played_;
  int64_t completions_ = 0;
};

}  // namespace sorvel::test
