// What playback control needs from the front end that drives it: the title line and
// caption, the time display, message boxes, the level display, the open-file
// dialog, and the event pump that keeps the front end responsive while a command waits.
// The command-line player (TerminalHost) implements it, and the tests have
// their own.
#pragma once

#include <cstdint>
#include <string>

namespace sorvel {

enum class MessageIcon { kInformation, kError };

class PlayerHost {
 public:
  virtual ~PlayerHost() = default;

  virtual std::string TitleLine() const = 0;
  virtual void SetTitleLine(const std::string& text) = 0;
  virtual void SetCaption(const std::string& text) = 0;
  // The elapsed time as the time display shows it ("mm:ss").
  virtual void ShowTime(const std::string& timeText) = 0;
  // A message box with an OK button; returns when the user has closed it.
  virtual void ShowMessage(const std::string& text, const std::string& title, MessageIcon icon) = 0;
  // Hide and show the output level display so it starts measuring afresh.
  virtual void RestartLevelDisplay() = 0;
  // The open-file dialog; a chosen song comes back through LoadAndPlay.
  virtual void ShowOpenFileDialog() = 0;
  // The scrolling title's share of the once-a-second tick.
  virtual void UpdateTitleMarquee() = 0;

  // WaitPumping's halves. PumpEvents dispatches the events that are waiting
  // and returns without waiting for more (handlers it runs may call back into
  // playback control). SleepFor is the wait itself: it blocks the calling
  // thread, which is not the user-interface thread, for the given time of the
  // host's clock (real time in the player, a virtual clock in tests); it may
  // return early when the program is shutting down.
  virtual void PumpEvents() = 0;
  virtual void SleepFor(int32_t milliseconds) = 0;
};

}  // namespace sorvel
