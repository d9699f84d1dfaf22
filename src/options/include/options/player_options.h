// The player window's options as the options tree shows them: the tree's lines, the values they
// start from, and what Save does with them.
//
// The window builds the tree once (BuildOptionTree, then SetInitialOptionValues) and keeps the
// model for its whole life. The Preferences command takes a copy of the values (SaveValues), runs
// the dialog, and then either takes the copy back (RestoreValues) or calls SaveOptions, which
// copies the values into the window's fields, writes the profile and applies them. What needs the
// window itself goes through OptionsWindow, which the player window implements.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "options/option_model.h"
#include "playback/core_kind.h"
#include "playback/sound_format.h"
#include "songfiles/song_title.h"

namespace sorvel {

class CPlayerSettings;
class SettingsStore;
struct PlayerState;

// Bitmap resources of the tree's pictures, 16 x 16 with white transparent.
inline constexpr int kPictureChecked = 346;
inline constexpr int kPictureUnchecked = 347;
inline constexpr int kPictureChosen = 348;
inline constexpr int kPictureNotChosen = 349;
inline constexpr int kPictureGroup = 350;

// The radio keys. They name values inside the model only and are never stored in the profile.
inline constexpr char kViewStyleOption[] = "RadioOption1";      // 0 taskbar .. 3 none
inline constexpr char kTimerFormatOption[] = "RadioOption2";    // 0 ID666 text, 1 SPCAmp binary
inline constexpr char kSampleWidthOption[] = "RadioOption3";    // 0 8-bit, 1 16-bit
inline constexpr char kChannelsOption[] = "RadioOption4";       // 0 mono, 1 stereo
inline constexpr char kSampleRateOption[] = "RadioOption5";     // 0..5: 8000 .. 48000 Hz
inline constexpr char kCoreOption[] = "RadioOption6";           // the CoreKind number
inline constexpr char kInterpolationOption[] = "RadioOption7";  // 0 none, 1 linear, 2 cubic

// A check item of the "Options" group and the player-window field it edits.
struct CheckOption {
  const char* label;
  const char* key;                  // the option key inside the model
  int32_t CPlayerSettings::*field;  // the field (and so the profile key) it starts from and sets
  const char* settingKey;           // that field's profile key
};

// The thirteen check items, in the order the tree shows them.
extern const CheckOption kCheckOptions[13];

// The output rates the "Frequency" radios stand for, in radio order ("22kHz" is 23900 Hz).
inline constexpr uint32_t kRateOfRadio[6] = {8000, 16000, 23900, 32000, 44100, 48000};

// Appends every line of the tree: "Options" with its checks and the "View in" and "TimerFormat"
// radios, and "SPC Core" with its three cores, the built-in core's and the SPCTool core's
// "Quality", "Channels" and "Frequency" groups (the same keys under both) and the SPCTool core's
// "Interpolation".
void BuildOptionTree(COptionModel& model);

// Sets every key from the window's fields: a check key -1 when its field is not 0, else 0;
// "RadioOption1" the view style and "RadioOption2" the timer format as they are; "RadioOption6"
// `engine` ("SPCEngine" as read) and "RadioOption7" `interpolation` ("Interpolation" as read).
// The three format keys come from `format`, which is corrected on the way: a channel count other
// than 1 or 2 becomes 2, a rate not offered 32000 Hz, a width other than 8 or 16 bits 16. Then
// the branch states follow the values.
void SetInitialOptionValues(COptionModel& model, const CPlayerSettings& settings, int32_t engine, int32_t interpolation,
                            SoundFormat& format);

// Save's first step: each check key gives its field 1 when not 0, else 0; "RadioOption1" gives
// the view style unchanged; "RadioOption2" gives the timer format 1 when not 0, else 0.
void ReadOptionValues(const COptionModel& model, CPlayerSettings& settings);

// The three lines of the player window's format box; a line without a value stays as it is.
struct FormatBoxText {
  std::optional<std::string> channels;  // line 1: "Mono", "Stereo"
  std::optional<std::string> rate;      // line 2: "8 kHz" .. "48 kHz"
  std::optional<std::string> width;     // line 3: "8 Bit", "16 Bit"
};

// What the format and core radios ask for.
struct OutputOptions {
  SoundFormat format;  // a complete record (block alignment and bytes per second worked out)
  FormatBoxText formatBox;
  CoreKind core = CoreKind::kBuiltIn;
  std::optional<int32_t> engineToWrite;  // "SPCEngine"; none for a value outside 0-2
  int32_t interpolation = 2;
  std::optional<int32_t> interpolationToWrite;  // "Interpolation"; none for a value outside 0-2
};

// "RadioOption5" 0-5 gives its rate (other: 32000 Hz, box unchanged); "RadioOption3" 0 gives 8
// bits, 1 16 bits (other: 8, box unchanged); "RadioOption4" 0 gives 1 channel, 1 two (other: 1,
// box unchanged). "RadioOption6" 0-2 is the core (other: the built-in core, nothing written);
// with 0 the box reads "The", "ZSNES", "Core". "RadioOption7" 0-2 is the interpolation (other: 2,
// nothing written).
OutputOptions OutputOptionsFrom(const COptionModel& model);

// The format box as the player window fills it at start-up: from the format, or "The", "ZSNES",
// "Core" for the ZSNES core.
FormatBoxText FormatBoxFor(const SoundFormat& format, CoreKind core);

// What the options need from the player window. The player window implements it.
class OptionsWindow {
 public:
  virtual ~OptionsWindow() = default;

  // Place the window above all others and set its topmost flag, or release it.
  virtual void SetOnTop(bool onTop) = 0;
  virtual void ShowTimeDisplay(bool shown) = 0;
  // The player window's view-style table (taskbar button, tray icon); a value outside 0-3
  // leaves the window as it is.
  virtual void ApplyViewStyle(int32_t viewStyle) = 0;
  // The title field and the caption.
  virtual void ShowTitle(const SongTitle& title) = 0;
  // Shown: show the output level display and start its measuring afresh; else hide it.
  virtual void ShowLevelDisplay(bool shown) = 0;
  // Enabled: give the controls their tooltips and activate them; else deactivate them.
  virtual void EnableTooltips(bool enabled) = 0;
  virtual void SetFormatBox(const FormatBoxText& text) = 0;
  // Whether the built-in core's output is playing.
  virtual bool BuiltInOutputRunning() const = 0;
  // Close the audio device and open it again in `format`. With `restartOutput` the output goes
  // on playing the song from where it was; without, the device is only reopened.
  virtual void ReopenAudio(const SoundFormat& format, bool restartOutput) = 0;
};

// The player window's fields that Save reads into and applies.
struct PlayerOptionFields {
  CPlayerSettings& settings;  // the sixteen cached options
  PlayerState& player;        // the core, the output format and whether a song is loaded
  int32_t& interpolation;
};

// Save: reads the values into the fields and writes them (CPlayerSettings::Save); applies on top,
// the time display, the view style, the title line (refresh form, for the file "Label" names),
// the level display and the tooltips; sets the output format, the format box, the core and the
// interpolation, writing "SPCEngine" and "Interpolation"; reopens the audio device when the
// format changed and the built-in core has a song (restarting the output when it was playing);
// finally writes "Frequency", "BitDepth" and "Channels" and saves the options again.
void SaveOptions(const COptionModel& model, SettingsStore& store, PlayerOptionFields fields, OptionsWindow& window);

// The Preferences command once the window has written its position: takes a copy of the values,
// runs the dialog (`runDialog` shows it modally and returns true for Save), then either takes the
// copy back (any other result: nothing is written) or saves as SaveOptions does. Returns whether
// the options were saved.
bool PreferencesCommand(COptionModel& model, SettingsStore& store, PlayerOptionFields fields, OptionsWindow& window,
                        const std::function<bool()>& runDialog);

// The options dialog's own texts and rules.
inline constexpr char kOptionsDialogTitle[] = "Configure Sorvel";
inline constexpr char kOptionsHelpText[] = "Ehhh, just hover on anything, it should give you a tooltip.";
inline constexpr char kOptionsHelpTitle[] = "Need help?";
inline constexpr char kArchiveFolderSetText[] = "RAR temp directory set to ";
inline constexpr char kArchiveFolderName[] = "RAR contents";

// The add-on check buttons as the installers left them: "PluginInstalled" (default 0),
// "SORVELTIPInstalled" (default 1), "Plugin2Installed" (default 0), read as flags.
struct AddOnStates {
  bool internetPlugin = false;  // "Internet Plug-IN" (1039)
  bool explorerToolTip = true;  // "Explorer Tool Tip" (1040)
  bool nsfPlugin = false;       // "Install NSF Plug-IN" (1041)
};
AddOnStates ReadAddOnStates(const SettingsStore& store);

// "Set Temp Dir": the extraction folder inside the chosen one, written to "ArchiveDirectory";
// returns the message the dialog then shows.
std::string SetArchiveFolder(SettingsStore& store, std::string_view chosenFolder);

// The program's cursor is used while "ShowCur" reads "1".
bool UsesCustomCursor(const SettingsStore& store);

}  // namespace sorvel
