// The LED display's colour schemes and the player's elapsed-time text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "skin/rgb_image.h"

namespace sorvel {

// The three colours a glyph is drawn in.
struct LedColors {
  RgbColor unlit{52, 0, 0};
  RgbColor lit{255, 0, 0};
  RgbColor background{0, 0, 0};
  friend bool operator==(const LedColors&, const LedColors&) = default;
};

// A named pair of unlit and lit colours ("white", "red", "blue", "yellow", "green", "purple").
struct LedColorScheme {
  std::string_view name;
  RgbColor unlit;
  RgbColor lit;
};

// The scheme of that name, compared without regard to case; nullopt for any other name (the
// colours then stay as they are).
std::optional<LedColorScheme> LedSchemeByName(std::string_view name);
// The scheme the setting "TimeBMP" chooses: "green" when its text is greater than "0" in string
// order (without regard to case), else "white".
LedColorScheme LedSchemeForTimeBmp(std::string_view timeBmp);
// The value "TimeBMP" takes for a scheme a click chose: "1" for green, "0" for white.
std::string_view TimeBmpForScheme(const LedColorScheme& scheme);
// Green becomes white and anything else green: the click on the time display.
LedColorScheme ToggledLedScheme(const LedColorScheme& current);

// The display's colours for a scheme, on the black background the player always uses.
LedColors LedColorsOf(const LedColorScheme& scheme);

// Minutes and seconds, each zero-padded to at least two digits, joined by ":" ("00:00",
// "09:59", "123:07").
std::string ElapsedTimeText(unsigned minutes, unsigned seconds);

}  // namespace sorvel
