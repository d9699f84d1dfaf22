// A desktop of the test's own for GUI tests: an Xvfb display (it picks a free
// number itself, so parallel runs never collide), the openbox window manager,
// optionally trayer as the notification area, a PulseAudio server with a null
// sink, and private runtime, config, cache, data and home folders. The player
// runs inside it; the test finds its windows, types and clicks with xdotool,
// takes screenshots with ImageMagick and listens to the sink.
//
// Everything the session started is stopped when it is destroyed, also when a
// test fails half-way.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/pulse_daemon.h"

namespace sorvel::test {

struct GuiSessionOptions {
  bool tray = false;  // start trayer, a notification area at the top right
  bool audio = true;  // start a PulseAudio server with a null sink
  int width = 1024;
  int height = 768;
};

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

// What to look for: any of the fields left empty matches every window.
struct WindowQuery {
  pid_t pid = 0;            // windows of this process (_NET_WM_PID)
  std::string name;         // an extended regular expression (POSIX; case counts) for the title
  std::string windowClass;  // a regular expression for the class
  bool visibleOnly = true;

  static WindowQuery OfPid(pid_t pid) {
    WindowQuery query;
    query.pid = pid;
    return query;
  }
  static WindowQuery Named(std::string name) {
    WindowQuery query;
    query.name = std::move(name);
    return query;
  }
  static WindowQuery OfClass(std::string windowClass) {
    WindowQuery query;
    query.windowClass = std::move(windowClass);
    return query;
  }
  WindowQuery& AnyVisibility() {
    visibleOnly = false;
    return *this;
  }
};

class GuiSession {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultWait{10000};

  explicit GuiSession(GuiSessionOptions options = {});
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // Whether the desktop came up; when not, Problem() says what is missing or
  // failed (the test then skips or fails with it).
  bool Ready() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }

  const std::filesystem::path& Root() const { return root_; }
  const std::string& Display() const { return display_; }
  std::filesystem::path ConfigHome() const { return root_ / "config"; }
  std::filesystem::path Profile() const { return root_ / "config" / "sorvel" / "sorvel.INI"; }
  std::filesystem::path RuntimeFolder() const { return root_ / "run"; }
  // The sorvel binary of this build and its demo song.
  static std::filesystem::path PlayerBinary();
  static std::filesystem::path DemoSong();

  // The environment every program of the session gets (DISPLAY, XDG folders, HOME,
  // the PulseAudio server), plus `extra`.
  ChildOptions Environment(const std::map<std::string, std::string>& extra = {}) const;

  // Starts the player with `args`; its output goes to player-<n>.out/.err under
  // Root(). Returns its pid (stopped with the session if still running), or -1.
  pid_t StartPlayer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});
  // Runs the player to its end (a second copy, say); nullopt when it did not end in time.
  std::optional<int> RunPlayer(const std::vector<std::string>& args, std::chrono::milliseconds timeout = kDefaultWait,
                               const std::map<std::string, std::string>& env = {});
  // Waits for a started player to end; its exit code, nullopt on timeout or signal.
  std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout = kDefaultWait);
  bool IsRunning(pid_t pid);
  // stdout + stderr of the n-th player started (0 = first).
  std::string PlayerOutput(size_t n) const;

  // Windows, found by polling until the deadline.
  std::vector<std::string> FindWindows(const WindowQuery& query) const;
  std::optional<std::string> WaitForWindow(const WindowQuery& query,
                                           std::chrono::milliseconds timeout = kDefaultWait) const;
  bool WaitForNoWindow(const WindowQuery& query, std::chrono::milliseconds timeout = kDefaultWait) const;
  std::optional<WindowGeometry> Geometry(const std::string& window) const;
  std::string WindowName(const std::string& window) const;
  // The root window's _NET_ACTIVE_WINDOW as xdotool prints it (decimal), or "".
  std::string ActiveWindow() const;

  // Input through the XTEST extension, as a user's would arrive. Key() activates
  // the window first; keys are xdotool names ("Escape", "z", "grave", "ctrl+p").
  bool Key(const std::string& window, const std::string& keys) const;
  bool Activate(const std::string& window) const;
  bool ClickAt(int x, int y, int button = 1, int repeat = 1) const;
  // A click at (x, y) inside the window's client area.
  bool ClickIn(const std::string& window, int x, int y, int button = 1, int repeat = 1) const;
  bool MoveMouse(int x, int y) const;

  // Screenshots (PNG) of one window or of the whole screen, and single pixels of them.
  bool Screenshot(const std::string& window, const std::filesystem::path& file) const;
  bool ScreenshotRoot(const std::filesystem::path& file) const;
  static std::optional<Rgb> Pixel(const std::filesystem::path& file, int x, int y);

  // The trayer panel's geometry (needs options.tray).
  std::optional<WindowGeometry> TrayGeometry() const;
  // Ends trayer and starts a new one, as when the desktop's panel restarts.
  bool RestartTray();

  // Sound: the loudest sample (0 to 32767) reaching the null sink during `duration`.
  std::optional<int> RecordPeak(std::chrono::milliseconds duration) const;
  // Kills the PulseAudio server, as a crashed one ends, and starts a new one on the same socket
  // after `gap`. False when the new one does not start.
  bool RestartAudio(std::chrono::milliseconds gap);
  // How many streams play into the sink right now (pactl list short sink-inputs).
  std::optional<int> SinkInputCount() const;

  // Runs a helper program (xdotool, pactl …) in the session; its stdout, or nullopt
  // when it failed or did not end in time.
  std::optional<std::string> Capture(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Polls `done` every `poll` until it holds or `timeout` has passed.
  static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kDefaultWait,
                        std::chrono::milliseconds poll = std::chrono::milliseconds(50));

 private:
  bool StartDisplay();
  bool StartWindowManager();
  bool StartTray();
  bool StartAudio();
  pid_t Spawn(const std::vector<std::string>& argv, const ChildOptions& options, int passFd = -1);

  GuiSessionOptions options_;
  std::filesystem::path root_;
  std::string display_;
  std::string problem_;
  pid_t xvfb_ = -1;
  pid_t windowManager_ = -1;
  pid_t tray_ = -1;
  std::unique_ptr<PulseDaemon> pulse_;
  std::vector<pid_t> players_;
  mutable int captures_ = 0;
};

// Skips the test when the session could not start for want of a tool; fails it
// when a tool is there but did not work.
#define SORVEL_REQUIRE_SESSION(session)                                                      \
  do {                                                                                       \
    if (!(session).Ready()) {                                                                \
      if ((session).Problem().rfind("missing", 0) == 0) GTEST_SKIP() << (session).Problem(); \
      FAIL() << (session).Problem();                                                         \
    }                                                                                        \
  } while (false)

}  // namespace sorvel::test
