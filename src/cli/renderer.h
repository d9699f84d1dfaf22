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
#include "playback/sound_format.h"

namespace sorvel::cli {

inline constexpr uint32_t kDefaultRenderSeconds = 180;
inline constexpr int kDefaultRenderSpeed = 640;
inline constexpr uint32_t kChunksPerSecond = 100;

// The player's fade at the end of a song: echo volume 0, then the main volume
// through these values on both sides, each held for a fifth of the fade time.
inline constexpr int16_t kFadeVolumes[] = {250, 200, 150, 100, 50, 0};
inline constexpr int kFadeSteps = 5;  // the fade time is divided into fifths
// The main volume a song starts with.
inline constexpr int16_t kStartMainVolume = 300;

// The play length and fade of an SPC file's ID666 tag, in the text form.
struct TagTiming {
  uint32_t length_seconds = 0;  // at least 1
  uint32_t fade_ms = 0;
};

// The tag's length (seconds) and fade (milliseconds) texts read as their
// leading decimal digits, without going through the settings as the player
// does. No value when the file cannot be read or the length is missing or
// zero ("0", empty, "00"): the song has no length of its own then.
std::optional<TagTiming> ReadTagTiming(const std::string& path);

struct RenderPlan {
  SoundFormat format;
  int speed = kDefaultRenderSpeed;
  uint64_t total_chunks = kDefaultRenderSeconds * kChunksPerSecond;
  bool fade = false;
  uint64_t fade_start_chunk = 0;  // where the first fade value takes effect
  uint32_t fade_step_ms = 0;      // fade time / 5, as the player waits between values

  uint32_t SamplesPerChunk() const { return format.channels * format.sample_rate / kChunksPerSecond; }
  uint32_t BytesPerChunk() const { return SamplesPerChunk() * (format.bits / 8); }
  uint64_t TotalBytes() const { return total_chunks * BytesPerChunk(); }
  // The chunk at whose start fade value step (0-5) takes effect: the first
  // chunk that begins at or after the step's time.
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
