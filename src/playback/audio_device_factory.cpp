// Which audio device plays: chosen by name from the environment or the settings.
#include <cstdlib>

#include "playback/audio_device.h"
#include "settings/settings_store.h"

namespace sorvel {

// The name is returned unchecked, so a misspelt SORVEL_AUDIO makes MakeAudioDevice fail instead of
// falling back to the setting.
std::string ChosenAudioDeviceName(SettingsStore& settings) {
  if (const char* fromEnvironment = std::getenv("SORVEL_AUDIO"); fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  return settings.GetProfileString(kSettingsSection, "AudioDevice", "pulse");
}

std::unique_ptr<AudioDevice> MakeAudioDevice(std::string_view name, std::string* error) {
  constexpr std::string_view kWavPrefix = "wav:";
  if (name == "pulse") return MakePulseAudioDevice();
  if (name == "null") return MakeNullAudioDevice({});
  if (name == "null:instant") {
    NullDeviceOptions instant;
    instant.instant = true;
    return MakeNullAudioDevice(std::move(instant));
  }
  // The size test sends a bare "wav:" to the error below rather than making a device with an empty
  // path; "wav:out.wav" passes on "out.wav".
  if (name.starts_with(kWavPrefix) && name.size() > kWavPrefix.size()) {
    return MakeWavAudioDevice(std::string(name.substr(kWavPrefix.size())));
  }
  // A null error is allowed; the caller then learns of the failure from the nullptr alone.
  if (error) {
    *error = "unknown audio device \"" + std::string(name) + "\" (use pulse, null or wav:PATH)";
  }
  return nullptr;
}

}  // namespace sorvel
