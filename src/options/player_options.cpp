/*
 * Connects the option tree with the player's settings, the profile and the running sound output.
 * BuildOptionTree lays out the lines, SetInitialOptionValues fills in their values, and the dialog
 * run by PreferencesCommand then edits the model. On acceptance SaveOptions reads the model back,
 * saves the settings, updates the window and reopens the audio device if the sound format changed;
 * on cancel the model returns to its earlier values and nothing is saved. The sound format, core
 * and interpolation pass through OutputOptionsFrom, which guards against values that no radio
 * stands for.
 */
#include "options/player_options.h"

#include <filesystem>

#include "playback/player_control.h"
#include "settings/player_settings.h"
#include "settings/settings_store.h"

namespace sorvel {

// BuildOptionTree, SetInitialOptionValues and ReadOptionValues all walk this table, so a row added
// here gets its line, its starting value and its way back into the settings. The row order is the
// display order, and the second string is the key used in the model.
const CheckOption kCheckOptions[13] = {
    {"Use Sorvel cursor", "Cursor", &CPlayerSettings::showCursor, "ShowCur"},
    {"32bit sound card VIS", "32bitvis", &CPlayerSettings::meterSource, "NewSB"},
    {"Enable volume display", "VolDisplay", &CPlayerSettings::volumeDisplay, "VolDis"},
    {"Always on top", "OnTop", &CPlayerSettings::onTop, "OnTop"},
    {"Next song when done", "NextSong", &CPlayerSettings::playListSkip, "PlayListSkip"},
    {"Scroll Title", "ScrollTitle", &CPlayerSettings::scrollTitle, "ScrollTitle"},
    {"Auto stop SPC", "AutoStop", &CPlayerSettings::autoStop, "AutoStop"},
    {"Show Tool tips", "Tooltips", &CPlayerSettings::showTooltips, "ShowTools"},
    {"Display internal name", "InternalName", &CPlayerSettings::displayName, "DisName"},
    {"Display Time", "DisplayTime", &CPlayerSettings::displayTime, "DisTime"},
    {"Fade SPC when done", "FadeSPC", &CPlayerSettings::fadeSong, "FadeSPC"},
    {"Disable Internal Timer", "InternalTimer", &CPlayerSettings::internalTimer, "InternalTimer"},
    {"Caps, Num, Scroll Lock VIS bar", "VisBar", &CPlayerSettings::ledMeter, "LedVis"},
};

namespace {

struct RadioLine {
  const char* label;
  int32_t value;
};

constexpr RadioLine kViewStyleRadios[] = {{"TaskBar", 0}, {"Systray", 1}, {"Systray & TaskBar", 2}, {"None", 3}};
constexpr RadioLine kTimerFormatRadios[] = {{"ID666 format", 0}, {"SPCAmp format", 1}};
constexpr RadioLine kSampleWidthRadios[] = {{"8-bit", 0}, {"16-bit", 1}};
constexpr RadioLine kChannelRadios[] = {{"Mono", 0}, {"Stereo", 1}};
// These values index kRateOfRadio and kRateBoxText, so the three tables must keep the same order
// and length.
constexpr RadioLine kSampleRateRadios[] = {{"8kHz", 0},  {"16kHz", 1},   {"22kHz", 2},
                                           {"32kHz", 3}, {"44.1kHz", 4}, {"48kHz", 5}};
constexpr RadioLine kInterpolationRadios[] = {{"None", 0}, {"Linear", 1}, {"Cubic", 2}};

// The format box texts, in radio order.
constexpr const char* kRateBoxText[] = {"8 kHz", "16 kHz", "23.9 kHz", "32 kHz", "44.1 kHz", "48 kHz"};
constexpr const char* kZsnesBoxText[] = {"The", "ZSNES", "Core"};

constexpr char kLabelKey[] = "Label";
constexpr char kNoFileLoaded[] = "No File Loaded.";

// The tree reads depth from leading tabs: depth 2 with "Quality" gives two tabs and then the word.
std::string Indented(int depth, std::string_view label) { return std::string(depth, '\t') + std::string(label); }

void AddGroupLine(COptionModel& model, int depth, std::string_view label) {
  model.AddGroup(Indented(depth, label), kPictureGroup, kPictureGroup);
}

template <size_t N>
void AddRadioLines(COptionModel& model, int depth, const char* key, const RadioLine (&radios)[N]) {
  // Lines start enabled even under a core that is not chosen; UpdateAllBranchStates dims them once
  // the values are known.
  for (const RadioLine& radio : radios)
    model.AddItem(key, Indented(depth, radio.label), radio.value, kPictureChosen, kPictureNotChosen,
                  OptionItemState::kEnabled);
}

// The output format groups, the same keys under both cores that make their own sound.
void AddFormatGroups(COptionModel& model, int depth) {
  // Because both copies of these groups use the same keys, a rate chosen under one core is also
  // the rate shown under the other.
  AddGroupLine(model, depth, "Quality");
  AddRadioLines(model, depth + 1, kSampleWidthOption, kSampleWidthRadios);
  AddGroupLine(model, depth, "Channels");
  AddRadioLines(model, depth + 1, kChannelsOption, kChannelRadios);
  AddGroupLine(model, depth, "Frequency");
  AddRadioLines(model, depth + 1, kSampleRateOption, kSampleRateRadios);
}

void AddCoreRadio(COptionModel& model, const char* label, CoreKind core) {
  model.AddItem(kCoreOption, Indented(1, label), static_cast<int32_t>(core), kPictureChosen, kPictureNotChosen,
                OptionItemState::kEnabled);
}

// Only exact rates match. The result -1 means that no radio stands for the rate, and callers must
// test for it before using it as an index.
int32_t RateRadioOf(uint32_t rate) {
  for (int32_t radio = 0; radio < 6; ++radio)
    if (kRateOfRadio[radio] == rate) return radio;
  return -1;
}

// Compares field by field, so padding between the fields could never make equal formats look
// different and cause a needless reopening of the device.
bool SameFormat(const SoundFormat& a, const SoundFormat& b) {
  return a.format_tag == b.format_tag && a.channels == b.channels && a.sample_rate == b.sample_rate &&
         a.bytes_per_second == b.bytes_per_second && a.block_align == b.block_align && a.bits == b.bits &&
         a.extra_size == b.extra_size;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

// The order of the calls is part of the layout, since each line finds its parent from the line
// just before it. Moving a call can hang its lines under another branch.
void BuildOptionTree(COptionModel& model) {
  AddGroupLine(model, 0, "Options");
  for (const CheckOption& check : kCheckOptions)
    model.AddItem(check.key, Indented(1, check.label), kCheckItemValue, kPictureChecked, kPictureUnchecked,
                  OptionItemState::kEnabled);
  AddGroupLine(model, 1, "View in");
  AddRadioLines(model, 2, kViewStyleOption, kViewStyleRadios);
  AddGroupLine(model, 1, "TimerFormat");
  AddRadioLines(model, 2, kTimerFormatOption, kTimerFormatRadios);

  AddGroupLine(model, 0, "SPC Core");
  AddCoreRadio(model, "ZSNES", CoreKind::kZsnes);
  AddCoreRadio(model, "SNES9x", CoreKind::kBuiltIn);
  // Depth 2 puts the format groups below the core radio added just before, so they are dimmed
  // whenever that core is not the chosen one. ZSNES has no such groups.
  AddFormatGroups(model, 2);
  // The line before this one has 3 tabs and sits under "Frequency". This one has 1 tab, so it
  // climbs 3 - 1 = 2 levels from "Frequency", past "SNES9x" to "SPC Core", and becomes a sibling
  // of the other cores.
  AddCoreRadio(model, "SPCTool", CoreKind::kSpcTool);
  AddFormatGroups(model, 2);
  AddGroupLine(model, 2, "Interpolation");
  AddRadioLines(model, 3, kInterpolationOption, kInterpolationRadios);
}

// `format` is both input and output: the caller gets back the corrected format and must use that
// one. Each part is corrected alone, so 44.1 kHz with 24 bits and 6 channels keeps its rate and
// becomes 16 bits, stereo.
void SetInitialOptionValues(COptionModel& model, const CPlayerSettings& settings, int32_t engine, int32_t interpolation,
                            SoundFormat& format) {
  for (const CheckOption& check : kCheckOptions)
    model.SetValue(check.key, settings.*check.field != 0 ? kCheckItemValue : 0);
  model.SetValue(kViewStyleOption, settings.viewStyle);
  model.SetValue(kTimerFormatOption, settings.timerFormat);
  model.SetValue(kCoreOption, engine);
  model.SetValue(kInterpolationOption, interpolation);

  // A format the radios cannot show is replaced by the nearest one they can: stereo, 32 kHz,
  // 16 bits. The player then runs in the corrected format from the start.
  const uint16_t channels = (format.channels == 1 || format.channels == 2) ? format.channels : 2;
  const int32_t rateRadio = RateRadioOf(format.sample_rate);
  const uint32_t rate = rateRadio >= 0 ? format.sample_rate : 32000;
  const uint16_t bits = (format.bits == 8 || format.bits == 16) ? format.bits : 16;
  format = MakeSoundFormat(rate, bits, channels);

  model.SetValue(kChannelsOption, channels == 1 ? 0 : 1);
  // Looked up again because the rate may have just been replaced; rateRadio would still be -1 in
  // that case.
  model.SetValue(kSampleRateOption, RateRadioOf(rate));
  model.SetValue(kSampleWidthOption, bits == 8 ? 0 : 1);
  // Must follow all the SetValue calls, since these do not touch the dimming and the branches
  // depend on the chosen core.
  model.UpdateAllBranchStates();
}

// Covers the checks, the view style and the timer format only. Checks and timer format are reduced
// to 0 or 1, while the view style is passed on as stored.
void ReadOptionValues(const COptionModel& model, CPlayerSettings& settings) {
  for (const CheckOption& check : kCheckOptions) settings.*check.field = model.GetValue(check.key) != 0 ? 1 : 0;
  settings.viewStyle = model.GetValue(kViewStyleOption);
  settings.timerFormat = model.GetValue(kTimerFormatOption) != 0 ? 1 : 0;
}

// Turns radio values into a usable format even when a value is out of range. Such a value selects
// 32000 Hz, 8 bits or mono, and its part of the format box keeps its default text, so the box does
// not claim a choice that was not made.
OutputOptions OutputOptionsFrom(const COptionModel& model) {
  OutputOptions out;

  const int32_t rateRadio = model.GetValue(kSampleRateOption);
  uint32_t rate = 32000;
  // The range test protects the two table lookups below, which have entries for 0 to 5 only.
  if (InRange(rateRadio, 0, 5)) {
    rate = kRateOfRadio[rateRadio];
    out.formatBox.rate = kRateBoxText[rateRadio];
  }
  const int32_t widthRadio = model.GetValue(kSampleWidthOption);
  uint16_t bits = 8;
  if (widthRadio == 1) bits = 16;
  if (widthRadio == 0 || widthRadio == 1) out.formatBox.width = bits == 8 ? "8 Bit" : "16 Bit";
  const int32_t channelRadio = model.GetValue(kChannelsOption);
  uint16_t channels = 1;
  if (channelRadio == 1) channels = 2;
  if (channelRadio == 0 || channelRadio == 1) out.formatBox.channels = channels == 1 ? "Mono" : "Stereo";
  out.format = MakeSoundFormat(rate, bits, channels);

  const int32_t engine = model.GetValue(kCoreOption);
  if (InRange(engine, 0, 2)) {
    out.core = CoreKindFromSetting(engine);
    // Set only for a known engine. Otherwise it stays empty, and SaveOptions then leaves the
    // stored "SPCEngine" as it was.
    out.engineToWrite = engine;
    // Comes after the three texts above because it replaces them all: under ZSNES the box names
    // the core, not the format.
    if (out.core == CoreKind::kZsnes) out.formatBox = FormatBoxFor(out.format, out.core);
  }
  const int32_t interpolation = model.GetValue(kInterpolationOption);
  if (InRange(interpolation, 0, 2)) {
    out.interpolation = interpolation;
    out.interpolationToWrite = interpolation;
  }
  return out;
}

// For ZSNES the three fields together read "The ZSNES Core" and the format is ignored. For the
// other cores a part with no matching radio keeps its default text.
FormatBoxText FormatBoxFor(const SoundFormat& format, CoreKind core) {
  FormatBoxText box;
  if (core == CoreKind::kZsnes) {
    box.channels = kZsnesBoxText[0];
    box.rate = kZsnesBoxText[1];
    box.width = kZsnesBoxText[2];
    return box;
  }
  if (format.channels == 1 || format.channels == 2) box.channels = format.channels == 1 ? "Mono" : "Stereo";
  if (const int32_t radio = RateRadioOf(format.sample_rate); radio >= 0) box.rate = kRateBoxText[radio];
  if (format.bits == 8 || format.bits == 16) box.width = format.bits == 8 ? "8 Bit" : "16 Bit";
  return box;
}

void SaveOptions(const COptionModel& model, SettingsStore& store, PlayerOptionFields fields, OptionsWindow& window) {
  CPlayerSettings& settings = fields.settings;
  // Comes first because everything applied to the window below is taken from these fields, not
  // from the model.
  ReadOptionValues(model, settings);
  settings.Save();
  // Playback control keeps its own copy of "Disable Internal Timer".
  fields.player.no_internal_timer = settings.internalTimer;

  // Applied from the fields just saved, so the user's choice shows even when the profile could
  // not be written.
  window.SetOnTop(settings.onTop != 0);
  window.ShowTimeDisplay(settings.displayTime != 0);
  window.ApplyViewStyle(settings.viewStyle);
  // The label is the loaded song's path from the profile, or the placeholder when none is stored;
  // the title is rebuilt from it so that a changed "DisName" shows at once.
  const std::string label = store.GetProfileString(kSettingsSection, kLabelKey, kNoFileLoaded);
  // A file that could not be played keeps saying why; only a played one's title follows "DisName".
  window.ShowTitle(fields.player.refusal.empty() ? SongTitleOf(label, settings.displayName != 0, TitleForm::kRefresh)
                                                 : UnplayableSongTitle(label, fields.player.refusal));
  window.ShowLevelDisplay(settings.volumeDisplay != 0);
  window.EnableTooltips(settings.showTooltips != 0);

  const OutputOptions output = OutputOptionsFrom(model);
  window.SetFormatBox(output.formatBox);
  fields.player.core = output.core;
  if (output.engineToWrite) store.WriteProfileInt(kSettingsSection, "SPCEngine", *output.engineToWrite);
  fields.interpolation = output.interpolation;
  if (output.interpolationToWrite)
    store.WriteProfileInt(kSettingsSection, "Interpolation", *output.interpolationToWrite);

  // A new format takes effect at once on the built-in core's song: the device is reopened in it,
  // and output that was playing goes on. An unchanged format leaves the device alone, so saving
  // other options never interrupts the sound.
  const bool formatChanged = !SameFormat(fields.player.format, output.format);
  fields.player.format = output.format;
  if (formatChanged) {
    if (window.BuiltInOutputRunning()) {
      window.ReopenAudio(output.format, true);
    } else if (fields.player.song_loaded) {
      window.ReopenAudio(output.format, false);
    }
  }

  WriteSoundFormat(store, output.format);
  settings.Save();
}

bool PreferencesCommand(COptionModel& model, SettingsStore& store, PlayerOptionFields fields, OptionsWindow& window,
                        const std::function<bool()>& runDialog) {
  // The dialog edits the live model, so the snapshot has to be taken before it runs; RestoreValues
  // returns to it on cancel.
  model.SaveValues();
  if (!runDialog()) {
    model.RestoreValues();
    return false;
  }
  SaveOptions(model, store, fields, window);
  return true;
}

// Each key has its own fallback for a profile that lacks it: "1" for the Explorer tooltip, "0" for
// the two plug-ins.
AddOnStates ReadAddOnStates(const SettingsStore& store) {
  auto flag = [&](const char* key, const char* fallback) {
    return IsSettingOn(store.GetProfileString(kSettingsSection, key, fallback));
  };
  AddOnStates states;
  states.internetPlugin = flag("PluginInstalled", "0");
  states.explorerToolTip = flag("SORVELTIPInstalled", "1");
  states.nsfPlugin = flag("Plugin2Installed", "0");
  return states;
}

std::string SetArchiveFolder(SettingsStore& store, std::string_view chosenFolder) {
  // The fixed folder name is appended to whatever was chosen, with a separator only where one is
  // needed: "/music" and "/music/" give the same result. The folder is not created here, only its
  // path is stored.
  const std::string folder = (std::filesystem::path(chosenFolder) / kArchiveFolderName).string();
  store.WriteProfileString(kSettingsSection, "ArchiveDirectory", folder);
  return kArchiveFolderSetText + folder;
}

bool UsesCustomCursor(const SettingsStore& store) {
  // Only the exact text "1" turns the cursor on, and a missing entry counts as "1".
  return store.GetProfileString(kSettingsSection, "ShowCur", "1") == "1";
}

}  // namespace sorvel
