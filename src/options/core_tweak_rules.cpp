/*
 * Turns the dialog's input into values the emulation and the profile can take. Mute clicks change
 * the flags in DspState directly, while the tempo goes through SettingsStore as a speed and a
 * slider position; port text is only parsed, and the caller writes the result.
 */
#include "options/core_tweak_rules.h"

#include <algorithm>

#include "emulation/dsp_state.h"
#include "playback/playback_timing.h"
#include "settings/settings_store.h"

namespace sorvel {
namespace {

constexpr char kSpeedKey[] = "Speed";
constexpr char kSpeedSliderKey[] = "SpeedSlider";
// The sound unit's ports are one byte each.
constexpr int kLargestPortValue = 0xFF;

bool IsChannel(int channel) { return channel >= 1 && channel <= kMuteChannelCount; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

size_t MuteFlagOfChannel(int channel) { return static_cast<size_t>(channel - 1); }

int VoiceOfChannel(int channel) { return channel % kMuteChannelCount; }

void ToggleChannelMute(DspState& dsp, int channel) {
  // Checked before the index is formed, since channel 0 would become a huge size_t.
  if (!IsChannel(channel)) return;
  auto& flag = dsp.dialog_mute[MuteFlagOfChannel(channel)];
  flag.store(flag.load() != 0 ? 0 : 1);
}

void ClearChannelMutes(DspState& dsp) {
  for (auto& flag : dsp.dialog_mute) flag.store(0);
}

// The multiplication comes first because 75 / 100 would already be 0 in integers.
int32_t SpeedForTempo(int32_t percent) { return percent * kDefaultSpeed / kTempoNormal; }

int32_t TempoSliderStart(int32_t storedPosition) {
  if (storedPosition == 0) return kTempoNormal;
  return std::clamp(storedPosition, kTempoSliderMin, kTempoSliderMax);
}

void StoreTempo(SettingsStore& store, int32_t percent) {
  store.WriteProfileInt(kSettingsSection, kSpeedKey, SpeedForTempo(percent));
  store.WriteProfileInt(kSettingsSection, kSpeedSliderKey, percent);
}

void ResetTempo(SettingsStore& store) { StoreTempo(store, kTempoNormal); }

std::optional<int> ParsePortText(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // "0x" alone keeps its prefix and then fails at the "x", which is no hexadecimal digit.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
    // Checked at each digit, so value never passes 255 * 16 + 15 and long text cannot overflow.
    // "8b" goes 8, then 8 * 16 + 11 = 139; "100" stops at 256.
    if (value > kLargestPortValue) return std::nullopt;
  }
  return value;
}

}  // namespace sorvel
