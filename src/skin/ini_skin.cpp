/*
 * Looks up a skin's values in INI text and turns them into strings, file paths and colours. Read
 * passes the file's bytes to FromText, or an empty text when the file could not be read, so a
 * failed read still yields a skin, one with no value filled in. FromText runs a separate
 * ProfileValue scan from the top of the text for each key and stores what it finds by key index.
 */
#include "skin/ini_skin.h"

#include "skin_file_io.h"
#include "skin/skin_text.h"

namespace sorvel {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The first `max` bytes of `value`, shortened further rather than end inside a UTF-8 character.
std::string CutValue(std::string_view value, size_t max) {
  if (value.size() <= max) return std::string(value);
  // The byte at `end` is the first one dropped. While it is a continuation byte the cut falls
  // inside a character, so the end moves back to that character's lead byte: with max 4, "abc"
  // plus a two-byte character is cut to "abc".
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
  return std::string(value.substr(0, end));
}

struct NamedColor {
  std::string_view name;
  RgbColor color;
};
// clang-format off
constexpr NamedColor kSkinColors[] = {
    {"white", {255, 255, 255}}, {"red", {255, 0, 0}},        {"blue", {0, 0, 255}},
    {"darkgray", {125, 125, 125}}, {"lightgray", {210, 210, 210}}, {"orange", {255, 157, 17}},
    {"cyan", {53, 253, 232}},   {"yellow", {255, 255, 0}},  {"green", {88, 250, 0}},
    {"purple", {255, 0, 255}},
};
// clang-format on

}  // namespace

std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key) {
  // A byte order mark left in place would keep a header on the first line from starting with '['.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool inSection = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.starts_with('[')) {
      const size_t close = line.find(']');
      const std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      // Only the first section of that name counts.
      if (inSection) return std::nullopt;
      inSection = EqualsIgnoringCase(name, section);
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    // The first matching key wins. A line such as ";key=1" is skipped because its name is ";key".
    if (equals == std::string_view::npos || !EqualsIgnoringCase(Trim(line.substr(0, equals)), key)) continue;
    std::string_view value = Trim(line.substr(equals + 1));
    // The length check keeps a lone quote from counting as both ends. Blanks inside the quotes
    // survive, as the value is not trimmed again.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

IniSkin IniSkin::Read(const std::string& iniPath) {
  const SkinFileBytes file = ReadSkinFile(iniPath, kMaxIniSkinBytes);
  if (file.status != SkinFileStatus::kRead) return FromText(iniPath, {});
  return FromText(iniPath, std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
}

IniSkin IniSkin::FromText(const std::string& iniPath, std::string_view text) {
  IniSkin skin;
  skin.iniPath_ = iniPath;
  for (size_t i = 0; i < kIniSkinKeyCount; ++i) {
    const std::optional<std::string> value = ProfileValue(text, kIniSkinSection, kIniSkinKeyNames[i]);
    // A key present with nothing after '=' gives an empty string here, not nullopt.
    if (value) skin.values_[i] = CutValue(*value, kIniValueMax);
  }
  return skin;
}

std::string IniSkin::FilePath(IniSkinKey key) const {
  const size_t slash = iniPath_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : iniPath_.substr(0, slash);
  return folder + "/" + Value(key);
}

std::optional<RgbColor> SkinColorByName(std::string_view name) {
  for (const NamedColor& entry : kSkinColors) {
    if (EqualsIgnoringCase(entry.name, name)) return entry.color;
  }
  return std::nullopt;
}

}  // namespace sorvel
