#include "cli/renderer.h"

#include <string_view>
#include <vector>

#include "emulation/dsp.h"
#include "songfiles/id666_tag.h"

namespace sorvel::cli {

namespace {

constexpr uint32_t kMsPerChunk = 1000 / kChunksPerSecond;
// The audio driver's buffers hold 25 chunks; rendered bytes go out in the same steps.
constexpr uint64_t kChunksPerBuffer = 25;

// The number formed by the text's leading decimal digits, 0 when it does not
// begin with one (the fields are at most four characters, so it cannot overflow).
uint32_t LeadingNumber(std::string_view text) {
  uint32_t value = 0;
  for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  return value;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

std::optional<TagTiming> ReadTagTiming(const std::string& path) {
  const SongTag tag = ReadSongTag(path);
  TagTiming timing;
  timing.length_seconds = LeadingNumber(tag.lengthText);
  timing.fade_ms = LeadingNumber(tag.fadeText);
  if (timing.length_seconds == 0) return std::nullopt;
  return timing;
}

uint64_t RenderPlan::FadeStepChunk(int step) const {
  return fade_start_chunk + CeilDiv(static_cast<uint64_t>(step) * fade_step_ms, kMsPerChunk);
}

RenderPlan PlanRender(const SoundFormat& format, int speed, std::optional<uint32_t> seconds,
                      const std::optional<TagTiming>& tag) {
  RenderPlan plan;
  plan.format = format;
  plan.speed = speed;
  if (seconds) {
    plan.total_chunks = uint64_t{*seconds} * kChunksPerSecond;
  } else if (tag) {
    plan.fade = true;
    plan.fade_start_chunk = uint64_t{tag->length_seconds} * kChunksPerSecond;
    plan.fade_step_ms = tag->fade_ms / kFadeSteps;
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
  dsp.main_volume_left = kStartMainVolume;
  dsp.main_volume_right = kStartMainVolume;

  const uint32_t bytesPerChunk = plan.BytesPerChunk();
  const int samplesPerChunk = static_cast<int>(plan.SamplesPerChunk());
  std::vector<uint8_t> buffer(kChunksPerBuffer * bytesPerChunk);
  size_t filled = 0;
  int nextFadeStep = 0;
  constexpr int kFadeValues = static_cast<int>(std::size(kFadeVolumes));

  for (uint64_t chunk = 0; chunk < plan.total_chunks; ++chunk) {
    // Volumes change between chunks, as the player's fade writes them while
    // the audio thread mixes whole chunks.
    while (plan.fade && nextFadeStep < kFadeValues && plan.FadeStepChunk(nextFadeStep) <= chunk) {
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
    if (filled == buffer.size() || chunk + 1 == plan.total_chunks) {
      if (!sink(std::span<const uint8_t>(buffer.data(), filled))) return RenderResult::kSinkFailed;
      filled = 0;
    }
    if (observer && !observer(unit, chunk + 1)) return RenderResult::kCancelled;
  }
  return RenderResult::kDone;
}

}  // namespace sorvel::cli
