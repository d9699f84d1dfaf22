/*
 * Tests the player's option tree from building it to saving it. A fixture builds the tree, fills
 * it from settings, core, interpolation and output format, and clicks lines by path; SaveOptions
 * then turns the model's values into profile strings, cached settings, player state and calls on
 * the window, which RecordingWindow stores. The order matters, since the initial values decide
 * which branches accept clicks, and a click on a dimmed line changes nothing. Later tests cover
 * fallbacks for values no radio has, reopening the audio output, and cancelling.
 */
#include "options/player_options.h"

#include <gtest/gtest.h>

#include <memory>

#include "playback/player_control.h"
#include "settings/player_settings.h"
#include "settings/settings_store.h"
#include "support/scratch_folder.h"
#include "tools/spc_image_builder.h"

namespace sorvel {
namespace {

constexpr char kS[] = "Settings";
constexpr OptionItemState kEnabled = OptionItemState::kEnabled;
constexpr OptionItemState kDisabled = OptionItemState::kDisabled;

using Path = std::vector<std::string_view>;

// What SaveOptions asked of the window.
struct RecordingWindow : OptionsWindow {
  // An empty optional means the call was not made, which differs from a call that passed false;
  // the cancel test depends on that for onTop. A repeated call overwrites the earlier value.
  std::optional<bool> onTop, timeShown, levelShown, tooltips;
  std::optional<int32_t> viewStyle;
  std::optional<SongTitle> title;
  std::optional<FormatBoxText> formatBox;
  bool outputRunning = false;
  struct Reopen {
    SoundFormat format;
    bool restart;
  };
  std::vector<Reopen> reopens;

  void SetOnTop(bool on) override { onTop = on; }
  void ShowTimeDisplay(bool shown) override { timeShown = shown; }
  void ApplyViewStyle(int32_t style) override { viewStyle = style; }
  void ShowTitle(const SongTitle& t) override { title = t; }
  void ShowLevelDisplay(bool shown) override { levelShown = shown; }
  void EnableTooltips(bool enabled) override { tooltips = enabled; }
  void SetFormatBox(const FormatBoxText& text) override { formatBox = text; }
  bool BuiltInOutputRunning() const override { return outputRunning; }
  void ReopenAudio(const SoundFormat& format, bool restart) override { reopens.push_back({format, restart}); }
};

// The player window's side of the options: an in-memory profile, its cached options, the
// playback state and the tree built and filled as the window's initialisation does.
struct PlayerWindowFixture {
  // Declared ahead of settings, which is constructed from it: members are destroyed in reverse
  // order, so the store outlives the settings object.
  SettingsStore store;
  std::unique_ptr<CPlayerSettings> settings;
  PlayerState player;
  int32_t interpolation = 2;
  COptionModel model;
  RecordingWindow window;

  // The defaults give 32 kHz 16-bit stereo, engine 1 (the SNES9x radio, CoreKind::kBuiltIn) and
  // interpolation 2 (Cubic).
  explicit PlayerWindowFixture(uint32_t rate = 32000, uint16_t bits = 16, uint16_t channels = 2, int32_t engine = 1,
                               int32_t interp = 2) {
    settings = std::make_unique<CPlayerSettings>(store);
    interpolation = interp;
    player.core = CoreKindFromSetting(engine);
    player.format.sample_rate = rate;
    player.format.bits = bits;
    player.format.channels = channels;
    // The tree has to exist before its values are set, because the values also decide which
    // branches start dimmed. SetInitialOptionValues may change player.format as well: a 22050 Hz
    // format is replaced by 32000 Hz.
    BuildOptionTree(model);
    SetInitialOptionValues(model, *settings, engine, interp, player.format);
  }

  size_t Line(const Path& labels) const {
    const std::optional<size_t> index = model.FindItem(labels);
    EXPECT_TRUE(index.has_value()) << "no line " << labels.back();
    return index.value_or(0);
  }
  // The result of ClickPicture is dropped, so a click on a dimmed line passes silently; several
  // tests count on the unchanged value afterwards.
  void Click(const Path& labels) { model.ClickPicture(Line(labels)); }
  // Settings, player state and interpolation go in as places to write to: a test reads the saved
  // results back from these same members.
  void Save() { SaveOptions(model, store, {*settings, player, interpolation}, window); }
  // The fallback text tells a key that was not written from one holding an empty string.
  std::string Stored(const char* key) const { return store.GetProfileString(kS, key, "(absent)"); }
};

TEST(PlayerOptionsTest, TheTreeHoldsEveryLineInOrder) {
  PlayerWindowFixture f;
  std::vector<std::string> lines;
  for (const OptionItem& item : f.model.Items())
    lines.push_back(item.text + "|" + item.key + "|" + std::to_string(item.value));
  // clang-format off
  const std::vector<std::string> format = {
      "\t\tQuality||-1",   "\t\t\t8-bit|RadioOption3|0",  "\t\t\t16-bit|RadioOption3|1",
      "\t\tChannels||-1",  "\t\t\tMono|RadioOption4|0",   "\t\t\tStereo|RadioOption4|1",
      "\t\tFrequency||-1", "\t\t\t8kHz|RadioOption5|0",   "\t\t\t16kHz|RadioOption5|1",
      "\t\t\t22kHz|RadioOption5|2", "\t\t\t32kHz|RadioOption5|3", "\t\t\t44.1kHz|RadioOption5|4",
      "\t\t\t48kHz|RadioOption5|5"};
  std::vector<std::string> expected = {
      "Options||-1",
      "\tUse Sorvel cursor|Cursor|-1",
      "\t32bit sound card VIS|32bitvis|-1",
      "\tEnable volume display|VolDisplay|-1",
      "\tAlways on top|OnTop|-1",
      "\tNext song when done|NextSong|-1",
      "\tScroll Title|ScrollTitle|-1",
      "\tAuto stop SPC|AutoStop|-1",
      "\tShow Tool tips|Tooltips|-1",
      "\tDisplay internal name|InternalName|-1",
      "\tDisplay Time|DisplayTime|-1",
      "\tFade SPC when done|FadeSPC|-1",
      "\tDisable Internal Timer|InternalTimer|-1",
      "\tCaps, Num, Scroll Lock VIS bar|VisBar|-1",
      "\tView in||-1",
      "\t\tTaskBar|RadioOption1|0",
      "\t\tSystray|RadioOption1|1",
      "\t\tSystray & TaskBar|RadioOption1|2",
      "\t\tNone|RadioOption1|3",
      "\tTimerFormat||-1",
      "\t\tID666 format|RadioOption2|0",
      "\t\tSPCAmp format|RadioOption2|1",
      "SPC Core||-1",
      "\tZSNES|RadioOption6|0",
      "\tSNES9x|RadioOption6|1"};
  // clang-format on
  expected.insert(expected.end(), format.begin(), format.end());
  // SPCTool repeats the quality, channels and frequency lines of SNES9x under the same keys and
  // adds interpolation after them; ZSNES has nothing below it.
  expected.push_back("\tSPCTool|RadioOption6|2");
  expected.insert(expected.end(), format.begin(), format.end());
  for (const char* line : {"\t\tInterpolation||-1", "\t\t\tNone|RadioOption7|0", "\t\t\tLinear|RadioOption7|1",
                           "\t\t\tCubic|RadioOption7|2"})
    expected.push_back(line);
  EXPECT_EQ(lines, expected);

  // Pictures: checks 346/347, radios 348/349, groups 350 for both.
  const OptionItem& check = f.model.Item(f.Line({"Options", "Scroll Title"}));
  const OptionItem& radio = f.model.Item(f.Line({"SPC Core", "ZSNES"}));
  const OptionItem& group = f.model.Item(f.Line({"SPC Core"}));
  const std::vector<int>& ids = f.model.PictureIds();
  // The item holds a position in PictureIds, so the id is looked up before comparing, and at()
  // fails the test on a position outside the list.
  EXPECT_EQ(ids.at(check.firstPicture), kPictureChecked);
  EXPECT_EQ(ids.at(check.secondPicture), kPictureUnchecked);
  EXPECT_EQ(ids.at(radio.firstPicture), kPictureChosen);
  EXPECT_EQ(ids.at(radio.secondPicture), kPictureNotChosen);
  EXPECT_EQ(ids.at(group.firstPicture), kPictureGroup);
  EXPECT_EQ(ids.at(group.secondPicture), kPictureGroup);
}

TEST(PlayerOptionsTest, ChecksStartFromTheirFieldsAndRadiosFromTheValuesAsRead) {
  SettingsStore store;
  // The profile is filled before CPlayerSettings is created from it. Profile names and option keys
  // can differ: ShowCur feeds the key Cursor.
  store.WriteProfileInt(kS, "ShowCur", 0);
  store.WriteProfileInt(kS, "OnTop", 5);  // any value other than 0 is on
  store.WriteProfileInt(kS, "ViewStyle", 2);
  store.WriteProfileInt(kS, "TimerFormat", 1);
  CPlayerSettings settings(store);
  COptionModel model;
  BuildOptionTree(model);
  SoundFormat format;
  SetInitialOptionValues(model, settings, 2, 1, format);
  EXPECT_EQ(model.GetValue("Cursor"), 0);
  // Checks are turned into 0 or -1, so the stored 5 becomes -1, while radio values are taken over
  // as numbers.
  EXPECT_EQ(model.GetValue("OnTop"), -1);
  EXPECT_EQ(model.GetValue("ScrollTitle"), -1) << "default 1";
  EXPECT_EQ(model.GetValue("VisBar"), 0) << "default 0";
  EXPECT_EQ(model.GetValue(kViewStyleOption), 2);
  EXPECT_EQ(model.GetValue(kTimerFormatOption), 1);
  EXPECT_EQ(model.GetValue(kCoreOption), 2);
  EXPECT_EQ(model.GetValue(kInterpolationOption), 1);
}

// The output format the window holds, the radios it opens with, and the format it runs in.
TEST(PlayerOptionsTest, TheFormatIsCorrectedToOneTheRadiosCanShow) {
  // Width and channel radios are 0 for 8-bit and mono, 1 for 16-bit and stereo. The 22kHz radio
  // stands for 23900 Hz, so 22050 matches none and falls back to radio 3, 32000 Hz. Widths and
  // channel counts with no radio, such as 24 bits with 6 channels, become 16-bit stereo.
  struct Case {
    uint32_t rate;
    uint16_t bits, channels;
    int32_t rateRadio, widthRadio, channelRadio;
    uint32_t runRate;
    uint16_t runBits, runChannels;
  };
  // clang-format off
  const Case cases[] = {
      {8000, 8, 1, 0, 0, 0, 8000, 8, 1},       {16000, 16, 2, 1, 1, 1, 16000, 16, 2},
      {23900, 16, 2, 2, 1, 1, 23900, 16, 2},   {32000, 16, 2, 3, 1, 1, 32000, 16, 2},
      {44100, 16, 2, 4, 1, 1, 44100, 16, 2},   {48000, 16, 2, 5, 1, 1, 48000, 16, 2},
      {22050, 16, 2, 3, 1, 1, 32000, 16, 2},   {0, 24, 6, 3, 1, 1, 32000, 16, 2},
      {96000, 24, 0, 3, 1, 1, 32000, 16, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    PlayerWindowFixture f(c.rate, c.bits, c.channels);
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bits << " bits, " << c.channels << " channels");
    EXPECT_EQ(f.model.GetValue(kSampleRateOption), c.rateRadio);
    EXPECT_EQ(f.model.GetValue(kSampleWidthOption), c.widthRadio);
    EXPECT_EQ(f.model.GetValue(kChannelsOption), c.channelRadio);
    // The format the player runs in is corrected too, not just the radios, so the two agree before
    // anything is saved.
    EXPECT_EQ(f.player.format.sample_rate, c.runRate);
    EXPECT_EQ(f.player.format.bits, c.runBits);
    EXPECT_EQ(f.player.format.channels, c.runChannels);
    EXPECT_TRUE(IsPlayableSoundFormat(f.player.format));
  }
}

TEST(PlayerOptionsTest, TheCoreNotChosenHasItsGroupsDimmed) {
  PlayerWindowFixture f;  // the built-in core
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SNES9x", "Frequency"})).state, kEnabled);
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SNES9x", "Frequency", "8kHz"})).state, kEnabled);
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SPCTool", "Frequency"})).state, kDisabled);
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SPCTool", "Interpolation", "Cubic"})).state, kDisabled);

  // Both cores' frequency radios share one key, so a click let through here would show as 0
  // instead of 3, the 32 kHz default.
  f.Click({"SPC Core", "SPCTool", "Frequency", "8kHz"});
  EXPECT_EQ(f.model.GetValue(kSampleRateOption), 3) << "a dimmed radio cannot be chosen";

  f.Click({"SPC Core", "SPCTool"});
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SPCTool", "Interpolation", "Cubic"})).state, kEnabled);
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SPCTool", "Quality", "8-bit"})).state, kEnabled);
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SNES9x", "Quality"})).state, kDisabled);
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SNES9x", "Quality", "8-bit"})).state, kDisabled);

  f.Click({"SPC Core", "ZSNES"});
  for (const char* core : {"SNES9x", "SPCTool"})
    EXPECT_EQ(f.model.Item(f.Line({"SPC Core", core, "Channels", "Mono"})).state, kDisabled) << core;
}

TEST(PlayerOptionsTest, AnUnknownStoredCoreChoosesNoCoreAndSavesTheBuiltInOne) {
  // Engine 7 equals no core radio's value and 9 no interpolation radio's, so nothing is chosen and
  // the format branches start dimmed.
  PlayerWindowFixture f(32000, 16, 2, 7, 9);
  for (const char* core : {"ZSNES", "SNES9x", "SPCTool"}) EXPECT_FALSE(f.model.IsOn(f.Line({"SPC Core", core})));
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SNES9x", "Quality"})).state, kDisabled);
  f.Save();
  EXPECT_EQ(f.player.core, CoreKind::kBuiltIn);
  EXPECT_EQ(f.interpolation, 2);
  // The fallbacks go into the running state but not into the profile, so saving does not overwrite
  // an unknown stored number.
  EXPECT_EQ(f.Stored("SPCEngine"), "(absent)");
  EXPECT_EQ(f.Stored("Interpolation"), "(absent)");
}

TEST(PlayerOptionsTest, TheFormatRadiosAreSharedByBothCores) {
  // Starts at 8-bit so that the 16-bit click is a real change; it lands on the shared key and
  // shows in the dimmed SPCTool branch as well.
  PlayerWindowFixture f(32000, 8, 2);
  f.Click({"SPC Core", "SNES9x", "Quality", "16-bit"});
  EXPECT_TRUE(f.model.IsOn(f.Line({"SPC Core", "SPCTool", "Quality", "16-bit"})));
  EXPECT_FALSE(f.model.IsOn(f.Line({"SPC Core", "SPCTool", "Quality", "8-bit"})));
}

// Clicks from the default profile (every option at its default, 32 kHz 16-bit stereo, the
// built-in core) and the option field or profile key each one leaves after Save.
TEST(PlayerOptionsTest, ClicksAndTheValuesSaveStores) {
  struct Case {
    std::vector<Path> clicks;
    const char* key;
    const char* stored;
  };
  // An empty click list checks what saving writes for untouched options. Clicks run in order, so
  // an SPCTool line needs the SPCTool click first: SPCTool then Linear turns interpolation 2 into
  // 1, while None clicked alone hits a dimmed line and 2 stays. The stored frequency is the rate
  // in hertz, not the radio's number: 22kHz is radio 2 and is written as 23900.
  const std::vector<Case> cases = {
      {{}, "ShowCur", "1"},
      {{{"Options", "Use Sorvel cursor"}}, "ShowCur", "0"},
      {{{"Options", "Use Sorvel cursor"}, {"Options", "Use Sorvel cursor"}}, "ShowCur", "1"},
      {{{"Options", "32bit sound card VIS"}}, "NewSB", "0"},
      {{{"Options", "Enable volume display"}}, "VolDis", "0"},
      {{{"Options", "Always on top"}}, "OnTop", "1"},
      {{{"Options", "Next song when done"}}, "PlayListSkip", "0"},
      {{{"Options", "Scroll Title"}}, "ScrollTitle", "0"},
      {{{"Options", "Auto stop SPC"}}, "AutoStop", "1"},
      {{{"Options", "Show Tool tips"}}, "ShowTools", "0"},
      {{{"Options", "Display internal name"}}, "DisName", "0"},
      {{{"Options", "Display Time"}}, "DisTime", "0"},
      {{{"Options", "Fade SPC when done"}}, "FadeSPC", "0"},
      {{{"Options", "Disable Internal Timer"}}, "InternalTimer", "1"},
      {{{"Options", "Caps, Num, Scroll Lock VIS bar"}}, "LedVis", "1"},
      {{}, "ViewStyle", "1"},
      {{{"Options", "View in", "TaskBar"}}, "ViewStyle", "0"},
      {{{"Options", "View in", "Systray & TaskBar"}}, "ViewStyle", "2"},
      {{{"Options", "View in", "None"}}, "ViewStyle", "3"},
      {{{"Options", "TimerFormat", "SPCAmp format"}}, "TimerFormat", "1"},
      {{{"Options", "TimerFormat", "SPCAmp format"}, {"Options", "TimerFormat", "ID666 format"}}, "TimerFormat", "0"},
      {{}, "SPCEngine", "1"},
      {{{"SPC Core", "ZSNES"}}, "SPCEngine", "0"},
      {{{"SPC Core", "SPCTool"}}, "SPCEngine", "2"},
      {{}, "Interpolation", "2"},
      {{{"SPC Core", "SPCTool"}, {"SPC Core", "SPCTool", "Interpolation", "Linear"}}, "Interpolation", "1"},
      {{{"SPC Core", "SNES9x", "Frequency", "8kHz"}}, "Frequency", "8000"},
      {{{"SPC Core", "SNES9x", "Frequency", "16kHz"}}, "Frequency", "16000"},
      {{{"SPC Core", "SNES9x", "Frequency", "22kHz"}}, "Frequency", "23900"},
      {{{"SPC Core", "SNES9x", "Frequency", "44.1kHz"}}, "Frequency", "44100"},
      {{{"SPC Core", "SNES9x", "Frequency", "48kHz"}}, "Frequency", "48000"},
      {{{"SPC Core", "SPCTool"}, {"SPC Core", "SPCTool", "Frequency", "22kHz"}}, "Frequency", "23900"},
      {{{"SPC Core", "SNES9x", "Quality", "8-bit"}}, "BitDepth", "8"},
      {{{"SPC Core", "SNES9x", "Channels", "Mono"}}, "Channels", "1"},
      // Dimmed lines ignore clicks: the interpolation of the core not chosen stays as it was.
      {{{"SPC Core", "SPCTool", "Interpolation", "None"}}, "Interpolation", "2"},
      {{{"SPC Core", "SPCTool", "Channels", "Mono"}}, "Channels", "2"},
  };
  for (const Case& c : cases) {
    // A new fixture per case keeps clicks and profile values from one row out of the next.
    PlayerWindowFixture f;
    for (const Path& click : c.clicks) f.Click(click);
    f.Save();
    std::string trace;
    for (const Path& click : c.clicks) trace += std::string(click.back()) + " ";
    EXPECT_EQ(f.Stored(c.key), c.stored) << "clicks: " << trace;
  }
}

TEST(PlayerOptionsTest, SaveFillsTheWindowFieldsAndAppliesThem) {
  PlayerWindowFixture f;
  f.Click({"Options", "Always on top"});
  f.Click({"Options", "Display Time"});
  f.Click({"Options", "Enable volume display"});
  f.Click({"Options", "Disable Internal Timer"});
  f.Click({"Options", "View in", "None"});
  f.Click({"SPC Core", "SNES9x", "Frequency", "22kHz"});
  f.Click({"SPC Core", "SNES9x", "Channels", "Mono"});
  f.Click({"SPC Core", "SNES9x", "Quality", "8-bit"});
  f.Save();

  EXPECT_EQ(f.settings->onTop, 1);
  EXPECT_EQ(f.settings->displayTime, 0);
  EXPECT_EQ(f.settings->viewStyle, 3);
  EXPECT_EQ(f.player.no_internal_timer, 1);
  EXPECT_EQ(f.window.onTop, true);
  EXPECT_EQ(f.window.timeShown, false);
  EXPECT_EQ(f.window.levelShown, false);
  // Saving applies options that were not clicked too: tooltips keep their default and are still
  // sent to the window.
  EXPECT_EQ(f.window.tooltips, true);
  EXPECT_EQ(f.window.viewStyle, 3);
  ASSERT_TRUE(f.window.title);
  EXPECT_EQ(f.window.title->titleField, "No File Loaded.");
  EXPECT_EQ(f.window.title->caption, "Sorvel - No File Loaded.");

  EXPECT_EQ(f.player.format.sample_rate, 23900u);
  EXPECT_EQ(f.player.format.channels, 1);
  EXPECT_EQ(f.player.format.bits, 8);
  // One channel of 8 bits is 1 byte per frame, and 23900 frames of 1 byte give 23900 bytes per
  // second.
  EXPECT_EQ(f.player.format.block_align, 1);
  EXPECT_EQ(f.player.format.bytes_per_second, 23900u);
  ASSERT_TRUE(f.window.formatBox);
  EXPECT_EQ(f.window.formatBox->channels, "Mono");
  // The box shows the real rate, 23.9, where the radio's label says 22kHz.
  EXPECT_EQ(f.window.formatBox->rate, "23.9 kHz");
  EXPECT_EQ(f.window.formatBox->width, "8 Bit");
  EXPECT_EQ(f.Stored("Frequency"), "23900");
  EXPECT_EQ(f.Stored("BitDepth"), "8");
  EXPECT_EQ(f.Stored("Channels"), "1");
  EXPECT_EQ(f.Stored("DisTime"), "0");
  EXPECT_EQ(f.Stored("TimeBMP"), "1") << "the options leave the time colours alone";
}

TEST(PlayerOptionsTest, TheTitleLineFollowsTheLoadedFile) {
  test::ScratchFolder folder;
  const std::string song = (folder.Path() / "song.spc").string();
  ASSERT_TRUE(test::SpcImageBuilder().SongTitle("Hi").WriteTo(song));
  PlayerWindowFixture f;
  // Label in the profile holds the loaded file's path, and SaveOptions takes the title from it;
  // without it the title reads "No File Loaded."
  f.store.WriteProfileString(kS, "Label", song);
  f.Save();
  ASSERT_TRUE(f.window.title);
  EXPECT_EQ(f.window.title->titleField, "Hi");
  EXPECT_EQ(f.window.title->caption, "Sorvel - " + song);

  f.Click({"Options", "Display internal name"});
  f.Save();
  EXPECT_EQ(f.window.title->titleField, song);

  // A file the player refused keeps saying why, whatever the name option.
  f.player.refusal = "the file is not an SPC file";
  f.Save();
  EXPECT_EQ(f.window.title->titleField, song + " could not be played: the file is not an SPC file");
  EXPECT_EQ(f.window.title->caption, "Sorvel - " + song + " could not be played: the file is not an SPC file");
}

TEST(PlayerOptionsTest, TheZsnesCoreNamesItselfInTheFormatBox) {
  PlayerWindowFixture f;
  f.Click({"SPC Core", "ZSNES"});
  f.Save();
  EXPECT_EQ(f.player.core, CoreKind::kZsnes);
  ASSERT_TRUE(f.window.formatBox);
  EXPECT_EQ(f.window.formatBox->channels, "The");
  EXPECT_EQ(f.window.formatBox->rate, "ZSNES");
  EXPECT_EQ(f.window.formatBox->width, "Core");

  f.Click({"SPC Core", "SNES9x"});
  f.Save();
  // The format returns unchanged, since choosing ZSNES did not touch the quality, channel and
  // frequency values.
  EXPECT_EQ(f.window.formatBox->channels, "Stereo");
  EXPECT_EQ(f.window.formatBox->rate, "32 kHz");
  EXPECT_EQ(f.window.formatBox->width, "16 Bit");
}

// Radio values the clicks cannot make still give a format the driver can play.
TEST(PlayerOptionsTest, OutOfRangeRadioValuesFallBack) {
  // No tree is built: the values are set under their keys directly, which gets past the clicks
  // that would allow only a radio's own value.
  COptionModel model;
  model.SetValue(kSampleRateOption, 9);
  model.SetValue(kSampleWidthOption, 4);
  model.SetValue(kChannelsOption, -3);
  model.SetValue(kCoreOption, 3);
  model.SetValue(kInterpolationOption, -1);
  const OutputOptions out = OutputOptionsFrom(model);
  EXPECT_EQ(out.format.sample_rate, 32000u);
  // The fallbacks differ from those at start-up: a bad width or channel value here gives 8-bit
  // mono, while a bad starting format becomes 16-bit stereo. The rate falls back to 32000 in both
  // places.
  EXPECT_EQ(out.format.bits, 8);
  EXPECT_EQ(out.format.channels, 1);
  EXPECT_TRUE(IsPlayableSoundFormat(out.format));
  EXPECT_FALSE(out.formatBox.rate || out.formatBox.width || out.formatBox.channels) << "the box stays as it is";
  EXPECT_EQ(out.core, CoreKind::kBuiltIn);
  // Empty means there is nothing to write for the key, which is how an unknown stored engine
  // survives a save.
  EXPECT_FALSE(out.engineToWrite);
  EXPECT_EQ(out.interpolation, 2);
  EXPECT_FALSE(out.interpolationToWrite);
}

TEST(PlayerOptionsTest, TheAudioDeviceIsReopenedOnlyForANewFormatOnALoadedSong) {
  // The restart flag follows running: a changed format on a loaded song reopens with restart true
  // while output runs, and with restart false when it is stopped. With nothing loaded, or with the
  // format unchanged, no reopening is asked for.
  struct Case {
    bool changeFormat;
    bool running;
    bool loaded;
    int reopens;
    bool restart;
  };
  // clang-format off
  const Case cases[] = {
      {true, true, true, 1, true},  {true, false, true, 1, false},  {true, false, false, 0, false},
      {false, true, true, 0, false}, {false, false, true, 0, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    PlayerWindowFixture f;
    f.window.outputRunning = c.running;
    f.player.song_loaded = c.loaded;
    if (c.changeFormat) f.Click({"SPC Core", "SNES9x", "Frequency", "48kHz"});
    f.Save();
    SCOPED_TRACE(testing::Message() << "changed " << c.changeFormat << " running " << c.running << " loaded "
                                    << c.loaded);
    ASSERT_EQ(static_cast<int>(f.window.reopens.size()), c.reopens);
    if (c.reopens) {
      EXPECT_EQ(f.window.reopens[0].restart, c.restart);
      EXPECT_EQ(f.window.reopens[0].format.sample_rate, 48000u);
      // 48000 frames of 4 bytes, two 16-bit channels, are 192000 bytes per second.
      EXPECT_EQ(f.window.reopens[0].format.bytes_per_second, 192000u);
    }
  }
}

TEST(PlayerOptionsTest, CancelRestoresEveryOptionAndWritesNothing) {
  PlayerWindowFixture f;
  const std::vector<Path> clicks = {{"Options", "Use Sorvel cursor"},
                                    {"Options", "Always on top"},
                                    {"Options", "View in", "TaskBar"},
                                    {"SPC Core", "SPCTool"},
                                    {"SPC Core", "SPCTool", "Frequency", "8kHz"}};
  std::vector<std::string> keys;
  std::vector<int32_t> before;
  // Groups have no key and are skipped. Radios of one key put it in the list repeatedly, which
  // merely repeats the comparison.
  for (const OptionItem& item : f.model.Items())
    if (!item.key.empty()) keys.push_back(item.key), before.push_back(f.model.GetValue(item.key));
  // The callback plays the part of the open dialog: clicks change the model while it runs, and its
  // result chooses between saving (true) and restoring (false).
  const bool saved = PreferencesCommand(f.model, f.store, {*f.settings, f.player, f.interpolation}, f.window, [&] {
    for (const Path& click : clicks) f.Click(click);
    return false;
  });
  EXPECT_FALSE(saved);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(f.model.GetValue(keys[i]), before[i]) << keys[i];
  // SPCTool was chosen inside the callback, so a dimmed branch shows that restoring the values
  // also redid the branch states.
  EXPECT_EQ(f.model.Item(f.Line({"SPC Core", "SPCTool", "Frequency"})).state, kDisabled);
  EXPECT_EQ(f.Stored("ShowCur"), "(absent)") << "nothing is written";
  EXPECT_FALSE(f.window.onTop) << "nothing is applied";
  EXPECT_EQ(f.settings->onTop, 0);

  // The same clicks saved.
  EXPECT_TRUE(PreferencesCommand(f.model, f.store, {*f.settings, f.player, f.interpolation}, f.window, [&] {
    for (const Path& click : clicks) f.Click(click);
    return true;
  }));
  // One toggle from the restored state gives 0; had the cancelled click survived, this second one
  // would have brought the cursor back to 1.
  EXPECT_EQ(f.Stored("ShowCur"), "0");
  EXPECT_EQ(f.Stored("SPCEngine"), "2");
  EXPECT_EQ(f.Stored("Frequency"), "8000");
}

TEST(PlayerOptionsTest, DialogRules) {
  SettingsStore store;
  const AddOnStates defaults = ReadAddOnStates(store);
  EXPECT_FALSE(defaults.internetPlugin);
  EXPECT_TRUE(defaults.explorerToolTip);
  EXPECT_FALSE(defaults.nsfPlugin);
  store.WriteProfileString(kS, "PluginInstalled", "1");
  store.WriteProfileString(kS, "SORVELTIPInstalled", "0");
  EXPECT_TRUE(ReadAddOnStates(store).internetPlugin);
  EXPECT_FALSE(ReadAddOnStates(store).explorerToolTip);

  // The fixed folder name is appended with a single slash, whether or not the chosen path ends in
  // one: /tmp/x and /tmp/y/ give the same form. The joined path is what gets stored.
  EXPECT_EQ(SetArchiveFolder(store, "/tmp/x"), "RAR temp directory set to /tmp/x/RAR contents");
  EXPECT_EQ(store.GetProfileString(kS, "ArchiveDirectory"), "/tmp/x/RAR contents");
  EXPECT_EQ(SetArchiveFolder(store, "/tmp/y/"), "RAR temp directory set to /tmp/y/RAR contents");

  // A missing ShowCur counts as "1", so the cursor is on before anything is written.
  EXPECT_TRUE(UsesCustomCursor(store));
  store.WriteProfileString(kS, "ShowCur", "0");
  EXPECT_FALSE(UsesCustomCursor(store));
  store.WriteProfileString(kS, "ShowCur", "2");
  EXPECT_FALSE(UsesCustomCursor(store)) << "only \"1\" turns the cursor on";
}

}  // namespace
}  // namespace sorvel
