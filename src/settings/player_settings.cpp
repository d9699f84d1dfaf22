/*
 * Loads the player's options from the settings store on construction and writes them back in Save,
 * which the destructor also calls. One table drives both directions for the integers; the single
 * text option is handled beside it.
 */
#include "settings/player_settings.h"

#include <array>
#include <vector>

#include "settings/settings_store.h"

namespace sorvel {
namespace {

struct IntegerOption {
  int32_t CPlayerSettings::*field;
  const char* key;
  int32_t defaultValue;
};

// The array size must match the rows: a larger one leaves null member pointers that both loops
// would dereference.
constexpr std::array<IntegerOption, 16> kIntegerOptions{{
    {&CPlayerSettings::showCursor, "ShowCur", 1},
    {&CPlayerSettings::timeBmp, "TimeBMP", 1},
    {&CPlayerSettings::displayTime, "DisTime", 1},
    {&CPlayerSettings::volumeDisplay, "VolDis", 1},
    {&CPlayerSettings::onTop, "OnTop", 0},
    {&CPlayerSettings::showTooltips, "ShowTools", 1},
    {&CPlayerSettings::displayName, "DisName", 1},
    {&CPlayerSettings::viewStyle, "ViewStyle", 1},
    {&CPlayerSettings::fadeSong, "FadeSPC", 1},
    {&CPlayerSettings::playListSkip, "PlayListSkip", 1},
    {&CPlayerSettings::internalTimer, "InternalTimer", 0},
    {&CPlayerSettings::ledMeter, "LedVis", 0},
    {&CPlayerSettings::scrollTitle, "ScrollTitle", 1},
    {&CPlayerSettings::autoStop, "AutoStop", 0},
    {&CPlayerSettings::timerFormat, "TimerFormat", 0},
    {&CPlayerSettings::meterSource, "NewSB", 1},
}};

constexpr char kIntroPlayKey[] = "IntroPlay";

}  // namespace

CPlayerSettings::CPlayerSettings(SettingsStore& settings) : settings_(settings) {
  // The default covers only an absent key: without ShowCur the field is 1, but "ShowCur=abc" gives
  // 0.
  for (const IntegerOption& option : kIntegerOptions)
    this->*option.field = settings_.GetProfileInt(kSettingsSection, option.key, option.defaultValue);
  introPlay = settings_.GetProfileString(kSettingsSection, kIntroPlayKey, "");
}

// Saving here means the store must outlive this object.
CPlayerSettings::~CPlayerSettings() { Save(); }

void CPlayerSettings::Save() {
  // One rewrite of the profile for all seventeen keys; unchanged ones cost nothing.
  std::vector<ProfileChange> changes;
  changes.reserve(kIntegerOptions.size() + 1);
  for (const IntegerOption& option : kIntegerOptions)
    changes.push_back({option.key, ProfileIntText(this->*option.field)});
  changes.push_back({kIntroPlayKey, introPlay});
  // The batch is all or nothing: a line break or zero byte in introPlay keeps the integers from
  // being stored too.
  settings_.WriteProfileStrings(kSettingsSection, changes);
}

}  // namespace sorvel
