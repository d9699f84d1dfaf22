/*
 * Switches the keyboard's three lock lights over an X11 connection of its own and reads their real
 * state back. Set sends requests only when the wanted lights differ from those it last set.
 */
#include "extras/keyboard_lights.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace sorvel {

KeyboardLightsX11::KeyboardLightsX11() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  // Wayland desktops often set DISPLAY too, so WAYLAND_DISPLAY is tested first.
  if ((wayland && *wayland) || !x11 || !*x11) return;
  display_ = XOpenDisplay(nullptr);
}

KeyboardLightsX11::~KeyboardLightsX11() {
  if (display_) XCloseDisplay(display_);
}

void KeyboardLightsX11::Set(KeyboardLights lights) {
  if (!display_ || last_ == lights) return;
  last_ = lights;
  auto set = [&](int led, bool on) {
    XKeyboardControl control{};
    control.led = led;
    control.led_mode = on ? LedModeOn : LedModeOff;
    XChangeKeyboardControl(display_, KBLed | KBLedMode, &control);
  };
  set(kNumLockLed, lights.num);
  set(kCapsLockLed, lights.caps);
  set(kScrollLockLed, lights.scroll);
  // Xlib buffers requests; without the flush the lights could lag until a later call.
  XFlush(display_);
}

std::optional<KeyboardLights> KeyboardLightsX11::Current() const {
  if (!display_) return std::nullopt;
  XKeyboardState state{};
  XGetKeyboardControl(display_, &state);
  // LED numbers start at 1 and mask bits at 0, so LED 3 is tested with 1 << 2 = 4.
  auto lit = [&](int led) { return (state.led_mask & (1ul << (led - 1))) != 0; };
  return KeyboardLights{lit(kNumLockLed), lit(kCapsLockLed), lit(kScrollLockLed)};
}

}  // namespace sorvel
