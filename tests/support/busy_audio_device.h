// An audio device that can never be opened, as when another program holds the
// sound card or no server answers.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "playback/audio_device.h"

namespace sorvel::test {

class BusyAudioDevice final : public AudioDevice {
 public:
  bool Open(const SoundFormat&, std::string_view, Completion) override { return false; }
  void Queue(std::span<const QueuedBuffer>) override {}
  void Reset() override {}
  void Close() override {}
  std::string LastError() const override { return "device busy"; }
};

}  // namespace sorvel::test
