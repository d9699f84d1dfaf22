// The buffers that circulate between a sound source and the audio device:
// four of a quarter second each, filled in turn, queued, played, handed back
// and filled again. Used by the built-in core's driver and by the output
// library of the plug-in cores. Allocated when the output opens, so nothing
// allocates while it plays.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "playback/audio_device.h"
#include "playback/playback_timing.h"
#include "playback/sound_format.h"

namespace sorvel {

// A quarter second of format in whole frames (every offered rate gives an
// exact quarter second).
inline uint32_t QuarterSecondBytes(const SoundFormat& format) {
  if (format.block_align == 0) return 0;
  return format.bytes_per_second / kBufferCount / format.block_align * format.block_align;
}

class BufferRing {
 public:
  // kBufferCount zeroed buffers of bytesPerBuffer bytes each.
  void Allocate(uint32_t bytesPerBuffer) {
    for (std::vector<uint8_t>& buffer : buffers_) buffer.assign(bytesPerBuffer, 0);
    bytes_per_buffer_ = bytesPerBuffer;
  }
  void Free() {
    for (std::vector<uint8_t>& buffer : buffers_) buffer = {};
    bytes_per_buffer_ = 0;
  }

  // Whether id names one of the buffers (a device hands back only what was queued).
  static bool IsBuffer(int id) { return id >= 0 && id < kBufferCount; }
  uint32_t BytesPerBuffer() const { return bytes_per_buffer_; }
  uint8_t* Bytes(int id) { return buffers_[id].data(); }
  std::span<const uint8_t> Contents(int id) const { return {buffers_[id].data(), bytes_per_buffer_}; }
  // Buffer id as the device's play queue takes it.
  AudioDevice::QueuedBuffer ToQueue(int id) const { return {id, buffers_[id].data(), bytes_per_buffer_}; }

 private:
  std::array<std::vector<uint8_t>, kBufferCount> buffers_;
  uint32_t bytes_per_buffer_ = 0;
};

}  // namespace sorvel
