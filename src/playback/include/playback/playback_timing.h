// The timing shared by everything that makes the built-in core's sound: the
// audio driver, the renderer and the output library of the plug-in cores.
#pragma once

#include <cstdint>

namespace sorvel {

// Sound is made in chunks of 1/100 second; every offered rate is a multiple of
// 100, so a chunk is always a whole number of frames.
inline constexpr uint32_t kChunksPerSecond = 100;
inline constexpr uint32_t kMsPerChunk = 1000 / kChunksPerSecond;

// Four buffers of a quarter second each wait on the device: one second of
// sound in every format. Each buffer is 25 chunks.
inline constexpr int kBufferCount = 4;
inline constexpr int kChunksPerBuffer = 25;

// The tempo: emulation steps (32 instructions and one timer step each) per
// chunk. The default gives timer 2 its 64 kHz.
inline constexpr int32_t kDefaultSpeed = 640;
// The fastest tempo any path accepts. The tweak dialog's slider spans 320 to
// 1280; a profile edited by hand or a --speed could ask for anything, and far
// beyond the slider one refill would run long enough to stall a stop behind
// it (and a render would only burn time), so both the driver and the renderer
// hold the tempo to ten times the fastest slider setting. At this speed a
// second of sound costs about 41 million instructions, still faster than real
// time on an ordinary machine.
inline constexpr int32_t kMaxSpeed = 12800;

}  // namespace sorvel
