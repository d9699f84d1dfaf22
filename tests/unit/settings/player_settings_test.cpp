/*
 * Checks how CPlayerSettings moves its fields to and from a SettingsStore. The constructor loads
 * the fields, with defaults for absent keys; after that, changes stay in the object until Save or
 * the destructor writes them. Most tests walk kOptions, which ties each integer field to its key
 * and default, and handle the text field introPlay separately. The settings object uses the store
 * even while it is destroyed, so the store has to be declared first.
 */
#include "settings/player_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "support/scratch_home.h"

namespace sorvel {
namespace {

using test::FileText;
using test::ScratchFolder;

constexpr char kS[] = "Settings";

// One integer setting. The pointer to member lets a loop read the field of any settings object, as
// settings.*option.field, so one table serves several tests.
struct Option {
  int32_t CPlayerSettings::*field;
  const char* key;
  int32_t defaultValue;
};

// clang-format off
const std::vector<Option> kOptions{
    {&CPlayerSettings::showCursor, "ShowCur", 1},        {&CPlayerSettings::timeBmp, "TimeBMP", 1},
    {&CPlayerSettings::displayTime, "DisTime", 1},       {&CPlayerSettings::volumeDisplay, "VolDis", 1},
    {&CPlayerSettings::onTop, "OnTop", 0},               {&CPlayerSettings::showTooltips, "ShowTools", 1},
    {&CPlayerSettings::displayName, "DisName", 1},       {&CPlayerSettings::viewStyle, "ViewStyle", 1},
    {&CPlayerSettings::fadeSong, "FadeSPC", 1},          {&CPlayerSettings::playListSkip, "PlayListSkip", 1},
    {&CPlayerSettings::internalTimer, "InternalTimer", 0}, {&CPlayerSettings::ledMeter, "LedVis", 0},
    {&CPlayerSettings::scrollTitle, "ScrollTitle", 1},   {&CPlayerSettings::autoStop, "AutoStop", 0},
    {&CPlayerSettings::timerFormat, "TimerFormat", 0},   {&CPlayerSettings::meterSource, "NewSB", 1},
};
// clang-format on

TEST(PlayerSettings, AFreshProfileGivesTheDefaultsAndTheDestructorWritesAllSeventeen) {
  ScratchFolder folder;
  SettingsStore store(folder / "sorvel.INI");
  {
    CPlayerSettings settings(store);
    for (const Option& option : kOptions) EXPECT_EQ(settings.*option.field, option.defaultValue) << option.key;
    EXPECT_EQ(settings.introPlay, "");
  }
  for (const Option& option : kOptions)
    EXPECT_EQ(store.GetProfileString(kS, option.key, "absent"), std::to_string(option.defaultValue)) << option.key;
  // The fallback "absent" tells a key stored with an empty value from a key that was not written
  // at all.
  EXPECT_EQ(store.GetProfileString(kS, "IntroPlay", "absent"), "");
  SettingsStore reloaded(folder / "sorvel.INI");
  EXPECT_EQ(reloaded.GetProfileString(kS, "ViewStyle", "absent"), "1");
  EXPECT_EQ(reloaded.GetProfileString(kS, "IntroPlay", "absent"), "");
}

TEST(PlayerSettings, StoredValuesAreLoadedAndSaveWritesChangesAtOnce) {
  SettingsStore store;
  // Stores the opposite of each default, 0 for a nonzero one and 1 for 0, so a field that was not
  // loaded cannot pass by showing its default. ViewStyle is then set to 3 to show that values
  // beyond 0 and 1 are loaded.
  for (const Option& option : kOptions) store.WriteProfileInt(kS, option.key, option.defaultValue ? 0 : 1);
  store.WriteProfileString(kS, "ViewStyle", "3");
  store.WriteProfileString(kS, "IntroPlay", "kept as it is");
  CPlayerSettings settings(store);
  for (const Option& option : kOptions) {
    if (std::string(option.key) == "ViewStyle") continue;
    EXPECT_EQ(settings.*option.field, option.defaultValue ? 0 : 1) << option.key;
  }
  EXPECT_EQ(settings.viewStyle, 3);
  EXPECT_EQ(settings.introPlay, "kept as it is");

  settings.onTop = 0;  // "Always On Top" changes the field only
  // The store still holds the 1 written above, because OnTop has the default 0; the field's new 0
  // arrives only with Save.
  EXPECT_EQ(store.GetProfileInt(kS, "OnTop", -1), 1);
  settings.timeBmp = 1;
  settings.Save();
  EXPECT_EQ(store.GetProfileInt(kS, "OnTop", -1), 0);
  EXPECT_EQ(store.GetProfileInt(kS, "TimeBMP", -1), 1);
  EXPECT_EQ(store.GetProfileString(kS, "IntroPlay"), "kept as it is");
}

TEST(PlayerSettings, SaveRewritesTheProfileOnceAndNotAtAllWithoutChanges) {
  ScratchFolder folder;
  SettingsStore store(folder / "sorvel.INI");
  int rewrites = 0;
  // Counts the rewrites; returning true lets each one go ahead, so the file can be read back at
  // the end.
  store.SetRewriteHookForTesting([&](const std::filesystem::path&) {
    ++rewrites;
    return true;
  });
  CPlayerSettings settings(store);
  settings.Save();
  EXPECT_EQ(rewrites, 1) << "all seventeen keys in one rewrite";
  settings.Save();
  EXPECT_EQ(rewrites, 1) << "nothing changed";
  settings.onTop = 1;
  settings.scrollTitle = 0;
  settings.introPlay = std::string(3, 'x');
  settings.Save();
  EXPECT_EQ(rewrites, 2);
  SettingsStore reloaded(folder / "sorvel.INI");
  EXPECT_EQ(reloaded.GetProfileInt(kS, "OnTop", -1), 1);
  EXPECT_EQ(reloaded.GetProfileInt(kS, "ScrollTitle", -1), 0);
  EXPECT_EQ(reloaded.GetProfileString(kS, "IntroPlay"), "xxx");
  EXPECT_EQ(reloaded.GetProfileInt(kS, "ViewStyle", -1), 1);
}

TEST(PlayerSettings, ABatchWithOneUnstorableKeyStoresNothing) {
  SettingsStore store;
  // The line break in B makes the whole batch fail, and A must not be stored although it comes
  // first. The second batch passes because nullopt for an absent key is a valid delete.
  EXPECT_FALSE(store.WriteProfileStrings(kS, {{"A", "1"}, {"B", "two\nlines"}}));
  EXPECT_EQ(store.GetProfileString(kS, "A", "absent"), "absent");
  EXPECT_TRUE(store.WriteProfileStrings(kS, {{"A", "1"}, {"B", std::nullopt}}));
  EXPECT_EQ(store.GetProfileString(kS, "A", "absent"), "1");
}

}  // namespace
}  // namespace sorvel
