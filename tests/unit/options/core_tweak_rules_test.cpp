/*
 * Checks the rules behind a set of tweak controls: how a channel box maps to a mute flag and a
 * voice, how a tempo percentage becomes a speed, and how typed port text is parsed. Mutes change a
 * DspState and tempo settings go to a SettingsStore, while the mappings and the parser are checked
 * through their return values alone.
 */
#include "options/core_tweak_rules.h"

#include <gtest/gtest.h>

#include "emulation/dsp_state.h"
#include "settings/settings_store.h"

namespace sorvel {
namespace {

constexpr char kS[] = "Settings";

TEST(CoreTweakRulesTest, ChannelBoxesNumberTheVoicesFromOne) {
  // Box, the flag it toggles, the voice it governs.
  const int table[8][3] = {{1, 0, 1}, {2, 1, 2}, {3, 2, 3}, {4, 3, 4}, {5, 4, 5}, {6, 5, 6}, {7, 6, 7}, {8, 7, 0}};
  // The voice is the box number modulo 8, so box 8 governs voice 0, yet its flag is 7 because a
  // flag is the box number minus one.
  for (const auto& row : table) {
    EXPECT_EQ(MuteFlagOfChannel(row[0]), static_cast<size_t>(row[1])) << "Channel " << row[0];
    EXPECT_EQ(VoiceOfChannel(row[0]), row[2]) << "Channel " << row[0];
  }
}

TEST(CoreTweakRulesTest, AMuteBoxTogglesOnlyItsFlag) {
  DspState dsp;
  ToggleChannelMute(dsp, 8);
  for (int flag = 0; flag < 8; ++flag) EXPECT_EQ(dsp.dialog_mute[flag].load(), flag == 7 ? 1 : 0) << flag;
  ToggleChannelMute(dsp, 8);
  EXPECT_EQ(dsp.dialog_mute[7].load(), 0);
  ToggleChannelMute(dsp, 0);
  ToggleChannelMute(dsp, 9);
  for (int flag = 0; flag < 8; ++flag) EXPECT_EQ(dsp.dialog_mute[flag].load(), 0) << "no box 0 or 9";
  ToggleChannelMute(dsp, 1);
  ToggleChannelMute(dsp, 5);
  ClearChannelMutes(dsp);
  for (int flag = 0; flag < 8; ++flag) EXPECT_EQ(dsp.dialog_mute[flag].load(), 0);
}

TEST(CoreTweakRulesTest, TheTempoSliderSetsTheSpeed) {
  // 100 percent is a speed of 640, and the scaling truncates: 199 * 640 / 100 is 1273.6, returned
  // as 1273.
  const int32_t table[][2] = {{50, 320}, {75, 480}, {100, 640}, {150, 960}, {199, 1273}, {200, 1280}};
  for (const auto& row : table) EXPECT_EQ(SpeedForTempo(row[0]), row[1]) << row[0] << " %";

  SettingsStore store;
  StoreTempo(store, 150);
  EXPECT_EQ(store.GetProfileString(kS, "Speed"), "960");
  EXPECT_EQ(store.GetProfileString(kS, "SpeedSlider"), "150");
  ResetTempo(store);
  EXPECT_EQ(store.GetProfileString(kS, "Speed"), "640");
  EXPECT_EQ(store.GetProfileString(kS, "SpeedSlider"), "100");
}

TEST(CoreTweakRulesTest, TheSliderStartsFromTheStoredPosition) {
  // A stored 0 gives 100, not the lower bound; the other values are clamped to 50..200, so -4
  // gives 50 and 500 gives 200.
  const int32_t table[][2] = {{0, 100}, {100, 100}, {75, 75}, {50, 50}, {200, 200}, {10, 50}, {500, 200}, {-4, 50}};
  for (const auto& row : table) EXPECT_EQ(TempoSliderStart(row[0]), row[1]) << "stored " << row[0];
}

TEST(CoreTweakRulesTest, PortTextIsReadAsAHexByte) {
  struct Case {
    const char* text;
    std::optional<int> value;
  };
  // clang-format off
  const Case cases[] = {
      {"0x8b", 0x8B}, {"0X2C", 0x2C}, {"6a", 0x6A}, {"8A", 0x8A}, {"0", 0}, {"0x0", 0}, {"ff", 0xFF},
      {"00ff", 0xFF}, {" 12 ", 0x12},
      // Not a hexadecimal byte: no write.
      {"", std::nullopt}, {"   ", std::nullopt}, {"0x", std::nullopt}, {"xyz", std::nullopt},
      {"0xg1", std::nullopt}, {"1 2", std::nullopt}, {"-1", std::nullopt}, {"+5", std::nullopt},
      {"100", std::nullopt}, {"ffff", std::nullopt}, {"0x1ff", std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ParsePortText(c.text), c.value) << '"' << c.text << '"';
  // The default texts have to pass the same parser as typed text and fit the length limit.
  for (const char* text : kDefaultPortTexts) {
    EXPECT_TRUE(ParsePortText(text).has_value()) << text;
    EXPECT_LE(std::string_view(text).size(), kPortTextLimit);
  }
}

}  // namespace
}  // namespace sorvel
