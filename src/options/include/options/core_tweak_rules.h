// The rules of the core tweak dialog ("Alter SPC Core(s)"): which voice each mute box governs,
// how the tempo slider becomes the emulation speed, and how a port edit's text becomes the value
// written to the SPCTool core's port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvel {

struct DspState;
class SettingsStore;

inline constexpr char kCoreTweakTitle[] = "Alter SPC Core(s)";
inline constexpr char kZsnesCoreRefusedText[] =
    "You cannot alter the ZSNES core yet. Change back to either the SNES9x, or SPCTool cores alter your "
    "SPC's.";
inline constexpr char kZsnesCoreRefusedTitle[] = "Error!";
// 1 while the dialog is open; a second one is not opened.
inline constexpr char kCoreTweakOpenKey[] = "SPCCORE";

// "Channel 1" to "Channel 8".
inline constexpr int kMuteChannelCount = 8;

// The mute flag (index into DspState::dialog_mute) that box "Channel `channel`" toggles: the
// flags follow the boxes, so Channel 1 is flag 0.
size_t MuteFlagOfChannel(int channel);
// The voice that box governs: the dialog numbers from voice 1, so "Channel 1" to "Channel 7" are
// voices 1 to 7 and "Channel 8" is voice 0.
int VoiceOfChannel(int channel);
// A click on box "Channel `channel`" (1-8): its flag goes 0 <-> 1. Other numbers are ignored.
void ToggleChannelMute(DspState& dsp, int channel);
// Reset and closing the dialog: every voice plays again at its next key-on.
void ClearChannelMutes(DspState& dsp);

// The tempo slider, in percent of the normal speed.
inline constexpr int32_t kTempoSliderMin = 50;
inline constexpr int32_t kTempoSliderMax = 200;
inline constexpr int32_t kTempoSliderTick = 10;
inline constexpr int32_t kTempoNormal = 100;

// The "Speed" a slider position gives: emulation steps per 10 ms of sound, 640 at 100 %
// (integer division: 50 gives 320, 75 480, 150 960, 200 1280).
int32_t SpeedForTempo(int32_t percent);
// Where the slider starts for a stored "SpeedSlider": 0 (a profile that never held it properly)
// gives 100; other values are held to the slider's range, as the slider itself would.
int32_t TempoSliderStart(int32_t storedPosition);
// The slider released at `percent`: "Speed" and "SpeedSlider" are written; the audio driver takes
// the new speed with its next buffer.
void StoreTempo(SettingsStore& store, int32_t percent);
// Reset: "Speed" 640, "SpeedSlider" 100.
void ResetTempo(SettingsStore& store);

// The port edits start with, and Reset puts back, these texts (ports 1 to 4).
inline constexpr const char* kDefaultPortTexts[4] = {"0x8b", "0x2c", "0x6a", "0x8a"};
// With the SPCTool core each port edit takes at most this many characters.
inline constexpr size_t kPortTextLimit = 4;

// The byte a port edit's text stands for: hexadecimal digits, optionally after "0x" or "0X",
// with spaces around allowed. Text that is not such a number, or a number that does not fit the
// port's byte, gives no value: nothing is written and the dialog marks the edit.
std::optional<int> ParsePortText(std::string_view text);

}  // namespace sorvel
