// Rendering a loaded song to PCM without an audio device: the same chunks of
// 1/100 second the audio driver fills, run as fast as the machine allows, with
// the player's end-of-song fade when the length comes from the song's tag.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "emulation/sound_unit.h"
#include "command_line.h"
#include "playback/playback_timing.h"
#include "playback/sound_format.h"

namespace sorvel::cli {

// A song without a length of its own renders this long, without a fade.
inline constexpr uint32_t kDefaultRenderSeconds = 180;

// The play length and fade of a song whose tag gives one.
struct TagTiming {
  uint32_t length_seconds = 0;  // at least 1
  uint32_t fade_ms = 0;
};

// The song's tag timing as the player decides it (SongLength, with the user's
// "TimerFormat"); no value when the song has no length of its own (no length
// in the tag, or a save state).
std::optional<TagTiming> TagTimingOf(const SongTiming& timing);

struct RenderPlan {
  SoundFormat format;
  int speed = kDefaultSpeed;
  uint64_t total_chunks = kDefaultRenderSeconds * kChunksPerSecond;
  bool fade = false;
  uint64_t fade_start_chunk = 0;  // where the first fade value takes effect
  uint32_t fade_ms = 0;           // the tag's fade time

  uint32_t SamplesPerChunk() const { return format.channels * format.sample_rate / kChunksPerSecond; }
  uint32_t BytesPerChunk() const { return SamplesPerChunk() * (format.bits / 8); }
  uint64_t TotalBytes() const { return total_chunks * BytesPerChunk(); }
  // The chunk at whose start fade value step (0-5) takes effect: the first
  // chunk that begins at or after the step's time in the player's schedule.
  uint64_t FadeStepChunk(int step) const;
};

// seconds given: exactly that long, no fade. Otherwise the tag's length plus
// its fade, faded, or kDefaultRenderSeconds without a fade when there is no tag length.
RenderPlan PlanRender(const SoundFormat& format, int speed, std::optional<uint32_t> seconds,
                      const std::optional<TagTiming>& tag);

// Receives the rendered bytes in order, a quarter second at a time (the
// driver's buffer size) and the rest at the end; false stops the render.
using RenderSink = std::function<bool(std::span<const uint8_t> bytes)>;
// Called after every chunk with the number of chunks done; false cancels.
using RenderObserver = std::function<bool(const SoundUnit& unit, uint64_t chunksDone)>;

enum class RenderResult { kDone, kSinkFailed, kCancelled };

// Renders the song already loaded into unit: gives the DSP the plan's format,
// starts at the song-start main volume, and runs plan.total_chunks chunks at
// plan.speed, writing the fade volumes at the start of their chunks.
RenderResult RenderSong(SoundUnit& unit, const RenderPlan& plan, const RenderSink& sink,
                        const RenderObserver& observer = {});

}  // namespace sorvel::cli
