// The keyboard lights as a level indicator on a private X display: the LED
// control changes the lights, and the lock states stay as they were. XKB's
// usual keymaps tie the Caps Lock and Num Lock lights to their locks and refuse
// explicit changes to them; the Scroll Lock light is free, so it shows the level.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <optional>

#include "extras/keyboard_lights.h"
#include "gui_session.h"

namespace sorvel::test {
namespace {

// The lock state of the keyboard (XKB's locked modifiers).
unsigned LockedModifiers(Display* display) {
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  return state.locked_mods;
}

TEST(KeyboardLights, LevelSetsTheLightsWithoutTouchingTheLocks) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  const char* previous = std::getenv("DISPLAY");
  const std::string saved = previous ? previous : "";
  ::setenv("DISPLAY", session.Display().c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const unsigned locksBefore = LockedModifiers(display);
  {
    KeyboardLightsX11 lights;
    ASSERT_TRUE(lights.Available());
    for (int32_t level : {32767, 1600, 11469, 3277}) {
      const KeyboardLights wanted = LightsOfLitBars(LitBars(level));
      lights.Set(wanted);
      const std::optional<KeyboardLights> now = lights.Current();
      ASSERT_TRUE(now);
      EXPECT_EQ(now->scroll, wanted.scroll) << "level " << level;
      EXPECT_EQ(LockedModifiers(display), locksBefore) << "a lock changed at level " << level;
    }
  }
  XCloseDisplay(display);
  if (saved.empty()) ::unsetenv("DISPLAY"); else ::setenv("DISPLAY", saved.c_str(), 1);
}

TEST(KeyboardLights, NothingOnWayland) {
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  KeyboardLightsX11 lights;
  EXPECT_FALSE(lights.Available());
  lights.Set({true, true, true});  // does nothing, and does not fail
  ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace sorvel::test
