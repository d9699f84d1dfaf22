/*
 * Turns a length and format into a plan counted in chunks, then runs the emulated unit through
 * that plan. PlanRender settles the total and the start of the fade, and RenderSong asks the plan
 * before each chunk whether a fade volume is due. Sound collects in one buffer that goes to the
 * sink when full or at the end. The unit is changed in place, so the song has to be loaded anew
 * before another render.
 */
#include "renderer.h"

#include <algorithm>
#include <vector>

#include "emulation/dsp.h"
#include "playback/fade.h"

namespace sorvel::cli {

namespace {

// Rounds up, so 25 over 10 gives 3 and 0 gives 0; b must not be 0.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

std::optional<TagTiming> TagTimingOf(const SongTiming& timing) {
  if (timing.length.kind != SongLengthKind::kTagged) return std::nullopt;
  // A negative fade becomes 0 before the cast, which would otherwise turn -1 into 4294967295 ms.
  return TagTiming{static_cast<uint32_t>(timing.length.PlaySeconds()),
                   static_cast<uint32_t>(std::max(timing.fade_ms, int32_t{0}))};
}

uint64_t RenderPlan::FadeStepChunk(int step) const {
  const auto startMs = static_cast<uint64_t>(FadeStepStartMs(static_cast<int32_t>(fade_ms), step));
  return fade_start_chunk + CeilDiv(startMs, kMsPerChunk);
}

RenderPlan PlanRender(const SoundFormat& format, int speed, std::optional<uint32_t> seconds,
                      const std::optional<TagTiming>& tag) {
  RenderPlan plan;
  plan.format = format;
  plan.speed = speed;
  if (seconds) {
    // Widened before multiplying: above 42949672 seconds the product no longer fits in 32 bits.
    plan.total_chunks = uint64_t{*seconds} * kChunksPerSecond;
  } else if (tag) {
    plan.fade = true;
    plan.fade_start_chunk = uint64_t{tag->length_seconds} * kChunksPerSecond;
    plan.fade_ms = tag->fade_ms;
    // A partly used last chunk counts whole: 60 s with a 5005 ms fade gives 6000 + 501 = 6501
    // chunks.
    plan.total_chunks = plan.fade_start_chunk + CeilDiv(tag->fade_ms, kMsPerChunk);
  } else {
    plan.total_chunks = uint64_t{kDefaultRenderSeconds} * kChunksPerSecond;
  }
  return plan;
}

RenderResult RenderSong(SoundUnit& unit, const RenderPlan& plan, const RenderSink& sink,
                        const RenderObserver& observer) {
  SetDspOutputFormat(unit, static_cast<int>(plan.format.sample_rate), plan.format.channels == 2,
                     plan.format.bits == 16);
  DspState& dsp = unit.dsp;
  dsp.main_volume_left = kMainVolume;
  dsp.main_volume_right = kMainVolume;

  // At 32000 Hz, 16-bit stereo, a chunk is 640 samples, both channels counted, or 1280 bytes.
  const uint32_t bytesPerChunk = plan.BytesPerChunk();
  const int samplesPerChunk = static_cast<int>(plan.SamplesPerChunk());
  std::vector<uint8_t> buffer(kChunksPerBuffer * bytesPerChunk);
  size_t filled = 0;
  int nextFadeStep = 0;

  for (uint64_t chunk = 0; chunk < plan.total_chunks; ++chunk) {
    // Volumes change between chunks, as the player's fade writes them while
    // the audio thread mixes whole chunks.
    while (plan.fade && nextFadeStep < kFadeStepCount && plan.FadeStepChunk(nextFadeStep) <= chunk) {
      // Echo has its own volumes, which the falling main volume would not lower, so it is cut at
      // the first step.
      if (nextFadeStep == 0) {
        dsp.echo_volume_left = 0;
        dsp.echo_volume_right = 0;
      }
      dsp.main_volume_left = kFadeVolumes[nextFadeStep];
      dsp.main_volume_right = kFadeVolumes[nextFadeStep];
      ++nextFadeStep;
    }
    RunChunk(unit, buffer.data() + filled, samplesPerChunk, plan.speed);
    filled += bytesPerChunk;
    // The buffer holds a whole number of chunks, so filled meets its size exactly.
    if (filled == buffer.size() || chunk + 1 == plan.total_chunks) {
      if (!sink(std::span<const uint8_t>(buffer.data(), filled))) return RenderResult::kSinkFailed;
      filled = 0;
    }
    if (observer && !observer(unit, chunk + 1)) return RenderResult::kCancelled;
  }
  return RenderResult::kDone;
}

}  // namespace sorvel::cli
