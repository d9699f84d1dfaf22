// INI skins: a profile file whose section "Bitmaps" names picture files lying beside it and
// colour names.
//
// The file is read as the platform's profile functions read it: "[section]" lines, "key=value"
// lines, section and key names without regard to case, blanks around names and values dropped,
// one pair of surrounding quotes removed, the first occurrence of a key counting. Every value is
// cut to kIniValueMax bytes (never inside a UTF-8 character). A missing, unreadable or oversized
// file reads as all keys empty.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "skin/rgb_image.h"

namespace sorvel {

inline constexpr char kIniSkinSection[] = "Bitmaps";
inline constexpr size_t kIniValueMax = 31;
inline constexpr size_t kMaxIniSkinBytes = size_t{1} << 20;

// The keys of section "Bitmaps", in the order a skin applies them.
enum class IniSkinKey {
  kPlay,
  kMouseCursor,
  kPrev,
  kPause,
  kTitleBar,
  kStop,
  kNext,
  kEject,
  kPlaylist,
  kRegion,
  kBackBmp,
  kVolSlider,
  kBalSlider,
  kTextColor,
  kTimer,
};
inline constexpr size_t kIniSkinKeyCount = 15;
inline constexpr std::array<std::string_view, kIniSkinKeyCount> kIniSkinKeyNames{
    "Play",     "MouseCursor", "Prev",    "Pause",     "TitleBar",  "Stop",      "Next", "Eject",
    "Playlist", "Region",      "BackBMP", "VolSlider", "BalSlider", "TextColor", "Timer"};

// The value of `key` in `section` of profile text, or nullopt when absent (uncut).
std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key);

class IniSkin {
 public:
  // Reads section "Bitmaps" of the INI file at `iniPath`.
  static IniSkin Read(const std::string& iniPath);
  // The same from the file's text (for tests and for callers that hold the text already).
  static IniSkin FromText(const std::string& iniPath, std::string_view text);

  const std::string& IniPath() const { return iniPath_; }
  // The key's value, at most kIniValueMax bytes; empty when missing.
  const std::string& Value(IniSkinKey key) const { return values_[static_cast<size_t>(key)]; }
  // The full path of a file-name value: the INI path up to its last "/", then "/", then the
  // value (an INI path without "/" gives "/" and the value). An empty value gives the folder
  // with its trailing "/".
  std::string FilePath(IniSkinKey key) const;

 private:
  std::string iniPath_;
  std::array<std::string, kIniSkinKeyCount> values_;
};

// The colours "VolSlider", "BalSlider" and "TextColor" name ("white", "red", "blue",
// "darkgray", "lightgray", "orange", "cyan", "yellow", "green", "purple"), compared without regard
// to case; nullopt for any other name.
std::optional<RgbColor> SkinColorByName(std::string_view name);

}  // namespace sorvel
