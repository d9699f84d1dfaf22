#include "skin/led_colors.h"

#include <array>
#include <cstdio>

#include "skin/skin_text.h"

namespace sorvel {
namespace {

constexpr std::array<LedColorScheme, 6> kSchemes{{
    {"white", {0, 0, 0}, {255, 255, 255}},
    {"red", {52, 0, 0}, {255, 0, 0}},
    // Blue's unlit half-brightness next to its lit full brightness leaves the digits hard to
    // read (pure blue is the darkest of the lit colours), so its unlit segments are a quarter as
    // bright, as green's and red's are about a fifth.
    {"blue", {0, 0, 64}, {0, 0, 255}},
    {"yellow", {0, 0, 0}, {255, 255, 0}},
    {"green", {0, 52, 0}, {0, 255, 0}},
    {"purple", {0, 0, 0}, {255, 0, 255}},
}};

}  // namespace

std::optional<LedColorScheme> LedSchemeByName(std::string_view name) {
  for (const LedColorScheme& scheme : kSchemes) {
    if (EqualsIgnoringCase(scheme.name, name)) return scheme;
  }
  return std::nullopt;
}

LedColorScheme LedSchemeForTimeBmp(std::string_view timeBmp) {
  return *LedSchemeByName(FlagTextIsOn(timeBmp) ? "green" : "white");
}

// The setting only tells green from the rest: purple is written as "0" and reads back as white.
std::string_view TimeBmpForScheme(const LedColorScheme& scheme) { return scheme.name == "green" ? "1" : "0"; }

LedColorScheme ToggledLedScheme(const LedColorScheme& current) {
  return *LedSchemeByName(current.name == "green" ? "white" : "green");
}

LedColors LedColorsOf(const LedColorScheme& scheme) { return {scheme.unlit, scheme.lit, {0, 0, 0}}; }

std::string ElapsedTimeText(unsigned minutes, unsigned seconds) {
  char text[32];
  // Two digits are a minimum, so 125 minutes and 7 seconds give "125:07".
  std::snprintf(text, sizeof text, "%02u:%02u", minutes, seconds);
  return text;
}

}  // namespace sorvel
