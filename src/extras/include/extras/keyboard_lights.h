// The Num, Caps and Scroll Lock lights as a level indicator, on X11 only,
// through XKB's named indicators. The locks themselves never change: no key is
// synthesised, and for the meter's lifetime each light gets an indicator map of
// its own that neither follows a lock nor drives one. XKB keymaps tie the Caps
// Lock and Num Lock lights to their locks and refuse explicit changes to them,
// which is why the maps are replaced rather than the lights simply set.
//
// Every light is put back as it was: its map, and its state (a light that
// follows a lock shows the lock as it is at that moment). That
// happens when the object goes, and, should the program end without that (a
// crash, a kill), in a small watcher process that waits for the program's end
// on a pipe and restores the lights over an X connection of its own.
// On Wayland, or without a display or XKB, nothing happens.
#pragma once

#include <sys/types.h>

#include <array>
#include <optional>

#include "extras/level_bars.h"

struct _XDisplay;

namespace sorvel {

class KeyboardLightsX11 {
 public:
  KeyboardLightsX11();
  ~KeyboardLightsX11();  // Restore()
  KeyboardLightsX11(const KeyboardLightsX11&) = delete;
  KeyboardLightsX11& operator=(const KeyboardLightsX11&) = delete;

  bool Available() const { return display_ != nullptr; }
  // Sets the three lights; the first call takes them over. Nothing without a display.
  void Set(KeyboardLights lights);
  // The lights as the server reports them.
  std::optional<KeyboardLights> Current() const;
  // Puts every light back as it was and ends the watcher; a later Set takes them over again.
  void Restore();

  // One light as it was before the meter took it.
  struct SavedLight {
    bool found = false;
    bool state = false;
    unsigned char flags = 0, whichGroups = 0, groups = 0, whichMods = 0, modsMask = 0, realMods = 0;
    unsigned short virtualMods = 0;
    unsigned int ctrls = 0;
  };

 private:
  void TakeOver();
  void StartWatcher();
  void EndWatcher();

  _XDisplay* display_ = nullptr;
  std::optional<KeyboardLights> last_;
  bool taken_ = false;
  std::array<SavedLight, 3> saved_{};  // Num, Caps, Scroll
  pid_t watcher_ = -1;
  int watcherPipe_ = -1;  // its write end: closed, the watcher restores and ends
};

}  // namespace sorvel
