// INI skins: section "Bitmaps" of a profile text, its values, the files they name and the colour
// names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "skin/ini_skin.h"
#include "songfiles/tag_text.h"

// Parses the input as an INI skin, then for each key checks the value's length and encoding, tries
// it as a file and a colour, and looks the key up afresh in the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IniSkin skin = IniSkin::FromText("/skins/fuzz/skin.ini", text);
  for (size_t n = 0; n < kIniSkinKeyCount; ++n) {
    const auto key = static_cast<IniSkinKey>(n);
    const std::string& value = skin.Value(key);
    fuzz::Check(value.size() <= kIniValueMax, "a value longer than the limit");
    // Broken UTF-8 in the input may reach a value without any cut.
    if (IsValidUtf8(text)) fuzz::Check(IsValidUtf8(value), "a value cut inside a character");
    (void)skin.FilePath(key);
    (void)SkinColorByName(value);
    const auto uncut = ProfileValue(text, kIniSkinSection, kIniSkinKeyNames[n]);
    // An empty value proves nothing, but a non-empty one needs a source in the text.
    fuzz::Check(uncut.has_value() || value.empty(), "a value read from nowhere");
  }
  return 0;
}
