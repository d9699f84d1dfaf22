// The keyboard lights as a level indicator on a private X display: all three
// lights show the level while the locks stay as they were, and every light is
// put back afterwards, as its lock now has it, even when the program that lit
// them is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "extras/keyboard_lights.h"
#include "gui_session.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

// The lock state of the keyboard (XKB's locked modifiers).
unsigned LockedModifiers(Display* display) {
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  return state.locked_mods;
}

// DISPLAY pointed at the session's display for one test.
class SessionDisplay {
 public:
  explicit SessionDisplay(const GuiSession& session) {
    const char* previous = std::getenv("DISPLAY");
    saved_ = previous ? previous : "";
    ::setenv("DISPLAY", session.Display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    display_ = XOpenDisplay(nullptr);
  }
  ~SessionDisplay() {
    if (display_) XCloseDisplay(display_);
    if (saved_.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", saved_.c_str(), 1);
  }
  Display* get() const { return display_; }

 private:
  std::string saved_;
  Display* display_ = nullptr;
};

// The lights as a program that never touched them sees them.
KeyboardLights LightsNow() { return KeyboardLightsX11().Current().value_or(KeyboardLights{}); }

TEST(KeyboardLights, AllThreeShowTheLevelAndGoBackAfterwardsWithoutTouchingTheLocks) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  SessionDisplay display(session);
  ASSERT_NE(display.get(), nullptr);
  const unsigned locksBefore = LockedModifiers(display.get());
  const KeyboardLights before = LightsNow();
  {
    KeyboardLightsX11 lights;
    ASSERT_TRUE(lights.Available());
    for (int32_t level : {32767, 1600, 11469, 3277, 32767}) {
      const KeyboardLights wanted = LightsOfLitBars(LitBars(level));
      lights.Set(wanted);
      const std::optional<KeyboardLights> now = lights.Current();
      ASSERT_TRUE(now);
      EXPECT_EQ(now->num, wanted.num) << "Num Lock at level " << level;
      EXPECT_EQ(now->caps, wanted.caps) << "Caps Lock at level " << level;
      EXPECT_EQ(now->scroll, wanted.scroll) << "Scroll Lock at level " << level;
      EXPECT_EQ(LockedModifiers(display.get()), locksBefore) << "a lock changed at level " << level;
    }
    // While the meter has the lights, the user switches Caps Lock on: its light belongs to the
    // meter now, and shows the lock again afterwards.
    ASSERT_TRUE(session.Capture({"xdotool", "key", "Caps_Lock"}));
    ASSERT_TRUE(GuiSession::WaitUntil([&] { return LockedModifiers(display.get()) != locksBefore; }, 5s));
  }
  const KeyboardLights after = LightsNow();
  EXPECT_EQ(after.num, before.num) << "the Num Lock light was not put back";
  EXPECT_TRUE(after.caps) << "the Caps Lock light does not show the lock switched on meanwhile";
  EXPECT_EQ(after.scroll, before.scroll) << "the Scroll Lock light stayed as the meter left it";
  ASSERT_TRUE(session.Capture({"xdotool", "key", "Caps_Lock"}));
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return !LightsNow().caps; }, 5s))
      << "after the meter the Caps Lock light no longer follows its lock";
}

TEST(KeyboardLights, TheLightsGoBackWhenTheProgramThatLitThemIsKilled) {
  GuiSession session({.audio = false});
  SORVEL_REQUIRE_SESSION(session);
  SessionDisplay display(session);
  ASSERT_NE(display.get(), nullptr);
  const KeyboardLights before = LightsNow();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KeyboardLightsX11 lights;
    lights.Set({true, true, true});
    const char lit = lights.Current().value_or(KeyboardLights{}) == KeyboardLights{true, true, true} ? 'y' : 'n';
    if (::write(ready[1], &lit, 1) != 1) ::_exit(3);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char lit = 0;
  ASSERT_EQ(::read(ready[0], &lit, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(lit, 'y') << "the lights did not light";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(GuiSession::WaitUntil([&] { return LightsNow() == before; }, 5s))
      << "the lights stay as a killed program left them";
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
