/*
 * Applies a skin to a SkinSet: one of the built-in skins, a bitmap file or an INI skin. The
 * functions change pictures, colours and flags in the SkinSet directly and return the settings
 * that go with them, such as file paths, for the caller to act on. RestoreSkinSet rebuilds the set
 * from setting values, laying down defaults first and then reusing the INI and built-in paths. The
 * two tables at the top drive the button pictures, the INI button keys and the built-in skins.
 */
#include "skin/skin_set.h"

#include "skin/region_file.h"

namespace sorvel {

// The order matters: ButtonBitmap adds a button's index here to the first bitmap number of the
// Slime, Geared and Water sets, so moving a row changes which picture those skins show for it.
const std::array<SkinButtonInfo, kSkinButtonCount> kSkinButtons{{
    {SkinButton::kPlay, "Play", 1013, 135, 334, IniSkinKey::kPlay},
    {SkinButton::kPrev, "Prev", 1012, 137, 331, IniSkinKey::kPrev},
    {SkinButton::kPause, "Pause", 1014, 138, 333, IniSkinKey::kPause},
    {SkinButton::kStop, "Stop", 1015, 139, 335, IniSkinKey::kStop},
    {SkinButton::kNext, "Next", 1070, 280, 332, IniSkinKey::kNext},
    {SkinButton::kEject, "Eject", 1021, 278, 337, IniSkinKey::kEject},
    {SkinButton::kPlaylist, "Playlist", 1043, 274, 336, IniSkinKey::kPlaylist},
}};

// Numbers 1 to 5 must all stay present, because RestoreSkinSet uses the lookup result for the
// digits '1' to '5' without a null test.
const std::array<BuiltInSkin, 5> kBuiltInSkins{{
    {1, "&Default", 32781, 148, 300, 140, 256, ButtonSet::kDefault},
    {2, "&Slime", 32782, 161, 144, 144, 16, ButtonSet::kSlime},
    {3, "&Geared", 32803, 260, 299, 138, 16, ButtonSet::kGeared},
    {4, "Water W&ave", 32784, 156, 144, 144, 16, ButtonSet::kWater},
    {5, "&Flared", 32785, 329, 299, 138, 256, ButtonSet::kFlared},
}};

// Matches the number field, not the position in the table. The pointer refers to the constant
// table, so it stays valid and is not to be freed; an unknown number gives null.
const BuiltInSkin* BuiltInSkinByNumber(int number) {
  for (const BuiltInSkin& skin : kBuiltInSkins) {
    if (skin.number == number) return &skin;
  }
  return nullptr;
}

// The index must be below kSkinButtonCount. Two sets have their own column in the table; the
// others use consecutive numbers, so Stop (index 3) in the Slime set is kSlimeButtonsFirst + 3.
int ButtonBitmap(ButtonSet set, size_t index) {
  switch (set) {
    case ButtonSet::kDefault: return kSkinButtons[index].defaultBitmap;
    case ButtonSet::kFlared: return kSkinButtons[index].flaredBitmap;
    case ButtonSet::kSlime: return kSlimeButtonsFirst + static_cast<int>(index);
    case ButtonSet::kGeared: return kGearedButtonsFirst + static_cast<int>(index);
    case ButtonSet::kWater: return kWaterButtonsFirst + static_cast<int>(index);
  }
  return kSkinButtons[index].defaultBitmap;
}

std::string TopRowPicture(std::string_view name, int skin) {
  std::string picture(name);
  // Skin 1 and numbers out of range keep the plain name; "Play" with skin 3 becomes "Play-3".
  if (skin >= 2 && skin <= 5) {
    picture.push_back('-');
    picture.push_back(static_cast<char>('0' + skin));
  }
  return picture;
}

std::array<SkinPicture, kSkinButtonCount> SkinSet::ButtonPictures(ButtonSet set) {
  std::array<SkinPicture, kSkinButtonCount> pictures;
  for (size_t i = 0; i < kSkinButtonCount; ++i) pictures[i] = SkinPicture::Bitmap(ButtonBitmap(set, i));
  return pictures;
}

// Both passes update colours, buttons, title bar and top row. Only kApply fills the returned
// settings and marks the outline dirty; after kRestore they come back as constructed.
IniSkinSettings ApplyIniSkinValues(SkinSet& skin, const IniSkin& ini, IniSkinPass pass) {
  IniSkinSettings settings;
  const bool apply = pass == IniSkinPass::kApply;
  // An empty value selects the default and a known name its colour, while an unknown name keeps
  // the colour already in the set. That is why RestoreSkinSet assigns defaults before it calls
  // this function.
  auto colorKey = [&](IniSkinKey key, RgbColor& color, RgbColor whenEmpty) {
    const std::string& value = ini.Value(key);
    if (value.empty())
      color = whenEmpty;
    else if (std::optional<RgbColor> named = SkinColorByName(value))
      color = *named;
  };
  for (size_t k = 0; k < kIniSkinKeyCount; ++k) {
    const IniSkinKey key = static_cast<IniSkinKey>(k);
    const std::string& value = ini.Value(key);
    switch (key) {
      case IniSkinKey::kMouseCursor:
        if (apply) settings.mouseCursor = value.empty() ? std::string() : ini.FilePath(key);
        break;
      // Any text at all hides the title bar, even "0"; only an empty value shows it.
      case IniSkinKey::kTitleBar: skin.titleBarShown = value.empty(); break;
      case IniSkinKey::kRegion:
        if (apply) settings.region = value.empty() ? std::string() : ini.FilePath(key);
        break;
      case IniSkinKey::kBackBmp:
        if (apply) {
          // An empty value leaves both background settings unassigned, yet the marker below is
          // still set to '1'.
          if (!value.empty()) {
            settings.backgroundFile = ini.FilePath(key);
            settings.bmpFile = settings.backgroundFile;
          }
          skin.appliedMarker.assign(1, '1');
        }
        break;
      case IniSkinKey::kVolSlider: colorKey(key, skin.volumeThumb, kIniDefaultThumbColor); break;
      case IniSkinKey::kBalSlider: colorKey(key, skin.balanceThumb, kIniDefaultThumbColor); break;
      case IniSkinKey::kTextColor: colorKey(key, skin.textColor, kDefaultTextColor); break;
      case IniSkinKey::kTimer:
        if (std::optional<LedColorScheme> scheme = LedSchemeByName(value)) skin.led = *scheme;
        break;
      default:
        // Keys that belong to no button match no row and have no effect. An empty button value
        // restores the default bitmap, so a picture from the previous skin does not linger.
        for (const SkinButtonInfo& info : kSkinButtons) {
          if (info.iniKey == key) {
            skin.Button(info.button) =
                value.empty() ? SkinPicture::Bitmap(info.defaultBitmap) : SkinPicture::File(ini.FilePath(key));
          }
        }
        break;
    }
  }
  skin.topRow = 1;
  if (apply) {
    skin.outlineDirty = true;
    settings.iniSkin = ini.IniPath();
  }
  return settings;
}

std::string DefaultRegionSetting() { return DefaultRegionFilePath().string(); }

// Leaves the background, the time display colours and the top row alone; callers set those where
// they need to.
void GiveBuiltInExtras(SkinSet& skin, ButtonSet buttons, SkinSettingsChanges& changes) {
  skin.buttons = SkinSet::ButtonPictures(buttons);
  skin.titleBarShown = true;
  skin.textColor = kDefaultTextColor;
  skin.volumeThumb = skin.balanceThumb = kDefaultThumbColor;
  changes.mouseCursor = std::string();
  changes.region = DefaultRegionSetting();
  skin.outlineDirty = true;
}

void ResetSkinExtrasOfSet(SkinSet& skin, bool iniSkinEmpty, std::string_view timeBmp, SkinSettingsChanges& changes) {
  // With an INI skin in use, its buttons, colours and title bar stay, and only the time display
  // colours are set again.
  if (iniSkinEmpty) {
    GiveBuiltInExtras(skin, ButtonSet::kDefault, changes);
    skin.topRow = 1;
  }
  skin.led = LedSchemeForTimeBmp(timeBmp);
}

SkinSettingsChanges ApplyBuiltInSkinToSet(SkinSet& skin, int number, std::string_view timeBmp) {
  SkinSettingsChanges changes;
  const BuiltInSkin* builtIn = BuiltInSkinByNumber(number);
  // An unknown number returns before anything in the set has changed.
  if (!builtIn) return changes;
  skin.background = SkinPicture::Bitmap(builtIn->backgroundBitmap);
  skin.appliedMarker.assign(1, '1');
  // Each brings its own buttons; Flared keeps the time display's colours, the others set them
  // from "TimeBMP" as ResetSkinExtras does.
  GiveBuiltInExtras(skin, builtIn->buttons, changes);
  if (builtIn->buttons != ButtonSet::kFlared) skin.led = LedSchemeForTimeBmp(timeBmp);
  skin.topRow = number;
  // Stored as a single digit, the form RestoreSkinSet recognises; the empty INI path next to it
  // makes a restore take the built-in branch.
  changes.bmpFile = std::to_string(number);
  changes.iniSkin = std::string();
  return changes;
}

SkinSettingsChanges ApplyBitmapSkinToSet(SkinSet& skin, const std::string& path, std::string_view timeBmp) {
  SkinSettingsChanges changes;
  // The picture is not loaded or put into the set here; the caller gets its path.
  changes.backgroundFile = path;
  changes.bmpFile = path;
  changes.iniSkin = std::string();
  skin.appliedMarker.assign(1, '1');
  ResetSkinExtrasOfSet(skin, true, timeBmp, changes);
  return changes;
}

SkinRestoreSteps RestoreSkinSet(SkinSet& skin, std::string_view bmpFile, std::string_view iniSkin,
                                std::string_view timeBmp) {
  SkinRestoreSteps steps;
  skin.led = LedSchemeForTimeBmp(timeBmp);
  skin.textColor = kDefaultTextColor;
  skin.volumeThumb = skin.balanceThumb = kIniDefaultThumbColor;
  if (!iniSkin.empty()) {
    ApplyIniSkinValues(skin, IniSkin::Read(std::string(iniSkin)), IniSkinPass::kRestore);
  } else {
    skin.buttons = SkinSet::ButtonPictures(ButtonSet::kDefault);
  }
  if (bmpFile.empty()) {
    skin.background = SkinPicture::Bitmap(kDefaultBackgroundBitmap);
    return steps;
  }
  steps.outlineStepFirst = true;
  // ApplyBuiltInSkinToSet below turns this into '1', so '0' remains for a path or for a built-in
  // background under an INI skin.
  skin.appliedMarker.assign(1, '0');
  if (bmpFile.size() == 1 && bmpFile[0] >= '1' && bmpFile[0] <= '5') {
    if (iniSkin.empty()) {
      steps.changes = ApplyBuiltInSkinToSet(skin, bmpFile[0] - '0', timeBmp);
    } else {
      // Only the background comes from the built-in skin; buttons and colours stay as the INI skin
      // set them.
      skin.background = SkinPicture::Bitmap(BuiltInSkinByNumber(bmpFile[0] - '0')->backgroundBitmap);
    }
  } else if (bmpFile.size() > 2) {
    // Texts of three or more characters count as a path. Two characters, or one outside '1' to
    // '5', leave the background unchanged.
    steps.changes.backgroundFile = std::string(bmpFile);
  }
  return steps;
}

}  // namespace sorvel
