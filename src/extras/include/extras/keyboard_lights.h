// The Num, Caps and Scroll Lock lights as a level indicator, on X11 only: the
// lights are set through the keyboard's LED control, so the locks themselves
// never change (no key is synthesised). On Wayland, or without a display,
// nothing happens. XKB keymaps usually tie the Caps Lock and Num Lock lights
// to their locks and ignore explicit changes to them; those lights then keep
// showing the locks, and only the free lights (Scroll Lock) show the level.
#pragma once

#include <optional>

#include "extras/level_bars.h"

struct _XDisplay;

namespace sorvel {

class KeyboardLightsX11 {
 public:
  KeyboardLightsX11();
  ~KeyboardLightsX11();
  KeyboardLightsX11(const KeyboardLightsX11&) = delete;
  KeyboardLightsX11& operator=(const KeyboardLightsX11&) = delete;

  bool Available() const { return display_ != nullptr; }
  // Sets the three lights; nothing without a display.
  void Set(KeyboardLights lights);
  // The lights as the server reports them (its LED mask).
  std::optional<KeyboardLights> Current() const;

 private:
  _XDisplay* display_ = nullptr;
  std::optional<KeyboardLights> last_;
};

// The X server's LED numbers of the three lights (XKB's default indicator map).
inline constexpr int kCapsLockLed = 1;
inline constexpr int kNumLockLed = 2;
inline constexpr int kScrollLockLed = 3;

}  // namespace sorvel
