#include "extras/keyboard_lights.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace sorvel {

namespace {

// XKB's names of the three lights, in the order of KeyboardLightsX11's saved lights.
constexpr const char* kLightNames[3] = {"Num Lock", "Caps Lock", "Scroll Lock"};

// What the watcher is told when the lights have been put back already.
constexpr char kWatcherDone = 'd';

bool HasXkb(Display* display) {
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  return XkbQueryExtension(display, &opcode, &event, &error, &major, &minor);
}

Atom LightAtom(Display* display, int light) { return XInternAtom(display, kLightNames[light], False); }

KeyboardLightsX11::SavedLight SaveLight(Display* display, int light) {
  KeyboardLightsX11::SavedLight saved;
  int index = 0;
  Bool state = False, real = False;
  XkbIndicatorMapRec map{};
  if (!XkbGetNamedIndicator(display, LightAtom(display, light), &index, &state, &map, &real)) return saved;
  saved.found = true;
  saved.state = state;
  saved.flags = map.flags;
  saved.whichGroups = map.which_groups;
  saved.groups = map.groups;
  saved.whichMods = map.which_mods;
  saved.modsMask = map.mods.mask;
  saved.realMods = map.mods.real_mods;
  saved.virtualMods = map.mods.vmods;
  saved.ctrls = map.ctrls;
  return saved;
}

XkbIndicatorMapRec MapOf(const KeyboardLightsX11::SavedLight& saved) {
  XkbIndicatorMapRec map{};
  map.flags = saved.flags;
  map.which_groups = saved.whichGroups;
  map.groups = saved.groups;
  map.which_mods = saved.whichMods;
  map.mods.mask = saved.modsMask;
  map.mods.real_mods = saved.realMods;
  map.mods.vmods = saved.virtualMods;
  map.ctrls = saved.ctrls;
  return map;
}

// A map under which a light follows nothing, drives nothing, and takes explicit changes.
XkbIndicatorMapRec MeterMap() {
  XkbIndicatorMapRec map{};
  map.flags = XkbIM_NoAutomatic;
  return map;
}

void SetLight(Display* display, int light, bool on) {
  XkbIndicatorMapRec map = MeterMap();
  XkbSetNamedIndicator(display, LightAtom(display, light), True, on ? True : False, False, &map);
}

void RestoreLights(Display* display, const std::array<KeyboardLightsX11::SavedLight, 3>& saved) {
  for (int light = 0; light < 3; ++light) {
    if (!saved[light].found) continue;
    XkbIndicatorMapRec original = MapOf(saved[light]);
    // The explicit state first, under our map (which takes it): none for a light that follows
    // a lock, whose own map then shows the lock as it is now; the old state for any other.
    SetLight(display, light, XkbIM_IsAuto(&original) ? false : saved[light].state);
    XkbSetNamedIndicator(display, LightAtom(display, light), False, False, False, &original);
  }
  XSync(display, False);
}

// The watcher's whole life, in the child of a fork: wait for the program's end, then put the
// lights back over a connection of its own.
[[noreturn]] void RunWatcher(int pipe, const std::string& displayName,
                             const std::array<KeyboardLightsX11::SavedLight, 3>& saved) {
  // Nothing of the program's stays open here (its lock, its sockets, its sound server).
  if (pipe != 3) {
    ::dup2(pipe, 3);
    ::close(pipe);
  }
  ::close_range(4, ~0U, 0);
  // The terminal's Ctrl+C or a session's TERM end the program; the watcher outlives them.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  char byte = 0;
  ssize_t got = 0;
  do {
    got = ::read(3, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1 && byte == kWatcherDone) ::_exit(0);
  // Never left hanging, whatever the X server does.
  ::alarm(5);
  if (Display* display = XOpenDisplay(displayName.c_str())) {
    RestoreLights(display, saved);
    XCloseDisplay(display);
  }
  ::_exit(0);
}

}  // namespace

KeyboardLightsX11::KeyboardLightsX11() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  if ((wayland && *wayland) || !x11 || !*x11) return;
  display_ = XOpenDisplay(nullptr);
  if (display_ && !HasXkb(display_)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

KeyboardLightsX11::~KeyboardLightsX11() {
  Restore();
  if (display_) XCloseDisplay(display_);
}

void KeyboardLightsX11::TakeOver() {
  for (int light = 0; light < 3; ++light) saved_[light] = SaveLight(display_, light);
  taken_ = true;
  StartWatcher();
}

void KeyboardLightsX11::Set(KeyboardLights lights) {
  if (!display_ || last_ == lights) return;
  if (!taken_) TakeOver();
  last_ = lights;
  const bool on[3] = {lights.num, lights.caps, lights.scroll};
  for (int light = 0; light < 3; ++light) {
    if (saved_[light].found) SetLight(display_, light, on[light]);
  }
  XFlush(display_);
}

std::optional<KeyboardLights> KeyboardLightsX11::Current() const {
  if (!display_) return std::nullopt;
  bool lit[3] = {false, false, false};
  for (int light = 0; light < 3; ++light) {
    int index = 0;
    Bool state = False, real = False;
    if (XkbGetNamedIndicator(display_, LightAtom(display_, light), &index, &state, nullptr, &real)) lit[light] = state;
  }
  return KeyboardLights{lit[0], lit[1], lit[2]};
}

void KeyboardLightsX11::Restore() {
  if (!display_ || !taken_) return;
  RestoreLights(display_, saved_);
  taken_ = false;
  last_.reset();
  EndWatcher();
}

void KeyboardLightsX11::StartWatcher() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const std::string displayName = DisplayString(display_);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[1]);
    RunWatcher(ends[0], displayName, saved_);
  }
  ::close(ends[0]);
  if (child < 0) {
    ::close(ends[1]);
    return;
  }
  watcher_ = child;
  watcherPipe_ = ends[1];
}

void KeyboardLightsX11::EndWatcher() {
  if (watcherPipe_ < 0) return;
  [[maybe_unused]] const ssize_t told = ::write(watcherPipe_, &kWatcherDone, 1);
  ::close(watcherPipe_);
  watcherPipe_ = -1;
  ::waitpid(watcher_, nullptr, 0);
  watcher_ = -1;
}

}  // namespace sorvel
