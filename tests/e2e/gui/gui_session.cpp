/*
 * Builds a throwaway desktop for a test: a virtual X server, a window manager and, on request, a
 * tray and a sound server, each with its files under one temporary folder. The constructor starts
 * them in order of need and records the first failure as text; the destructor ends them in reverse
 * and removes the folder. Environment() ties the parts together, since the player and the tools
 * run inside the session get their display, folders and buses from it. Windows, input and sound
 * are reached through command-line tools run by Capture, and WaitUntil polls their answers,
 * because the desktop changes in its own time.
 */
#include "e2e/gui/gui_session.h"

#include <fcntl.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace sorvel::test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// The server and the recorder in RecordPeak use the same rate, so the recording needs no
// conversion.
constexpr int kSinkRate = 32000;

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // Empty PATH entries are skipped, though a shell would read them as the current folder.
    if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

void RedirectTo(const fs::path& path, int fd) {
  // An empty path means that the output is thrown away. This runs in the child between fork and
  // exec, and when the open fails the inherited descriptor stays in place.
  const int target = ::open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (target >= 0) {
    ::dup2(target, fd);
    ::close(target);
  }
}

// Ends a process started by Spawn and everything in its group: TERM, a grace time, KILL.
void StopGroup(pid_t pid) {
  // Must come first: kill(-pid) with 0 would signal the test's own group, and -1 would turn into
  // process 1. It also lets callers pass the pid of something that never started.
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  // 100 rounds of 20 ms give about two seconds to end in good order.
  for (int i = 0; i < 100; ++i) {
    // 0 means still running. The pid means it has just ended, and -1 that it was collected
    // earlier; in both cases the rest of its group may still live, hence the KILL.
    if (::waitpid(pid, nullptr, WNOHANG) != 0) {
      ::kill(-pid, SIGKILL);  // whatever it forked and left behind
      return;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// Empty lines are dropped, so a tool that prints nothing gives an empty list and not one blank
// entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

// A failure does not throw: problem_ gets the reason and the constructor returns early. The object
// is then complete, so its destructor still runs and clears away whatever had started.
GuiSession::GuiSession(GuiSessionOptions options) : options_(options) {
  std::vector<std::string> needed = {"Xvfb", "openbox", "xdotool", "xprop", "import", "convert"};
  if (options_.tray) needed.push_back("trayer");
  if (options_.audio) needed.insert(needed.end(), {"pulseaudio", "pactl", "parec"});
  for (const std::string& tool : needed) {
    if (!HaveProgram(tool)) {
      problem_ = "missing " + tool + " (scripts/install-deps.sh installs it)";
      return;
    }
  }
  // With SORVEL_BINARY unset the path is empty, which doesn't exist either, so the check covers
  // both cases.
  if (!fs::exists(PlayerBinary())) {
    problem_ = "missing the sorvel binary " + PlayerBinary().string();
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "sorvel-gui-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's own buffer. root_ is set only
  // after success, so the destructor never removes a folder that this session didn't make.
  if (!::mkdtemp(pattern.data())) {
    problem_ = "cannot make a temporary folder: " + std::string(std::strerror(errno));
    return;
  }
  root_ = pattern;
  for (const char* sub : {"run", "home", "config", "cache", "data", "captures"}) fs::create_directories(root_ / sub);
  // XDG_RUNTIME_DIR has to belong to its user alone, and programs that use it may refuse a folder
  // open to others.
  fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  // The order matters: the display number goes into the environment of all that follow, and the
  // tray needs a running window manager. The || stops at the first failure, so its message is the
  // one kept.
  if (!StartDisplay() || !StartWindowManager() || (options_.tray && !StartTray()) ||
      (options_.audio && !StartAudio())) {
    if (problem_.empty()) problem_ = "the test desktop did not start";
    return;
  }
  // The pointer starts in the middle of the screen, where the player's window opens: it would rest
  // on a control and raise its tooltip, which a screenshot of the window shows as a black box.
  // A user's pointer is wherever it was; the corner is out of every window's way here. Only the
  // pictures depend on it, so a pointer that does not move fails nothing.
  MoveMouse(0, 0);
}

GuiSession::~GuiSession() {
  // Newest first, and players before the servers they are connected to. Those already collected by
  // WaitForExit stand as -1 and are skipped.
  for (auto it = players_.rbegin(); it != players_.rend(); ++it) StopGroup(*it);
  pulse_.reset();
  StopGroup(tray_);
  StopGroup(windowManager_);
  // The X server goes last, as the tray and the window manager are its clients.
  StopGroup(xvfb_);
  if (!root_.empty() && !std::getenv("SORVEL_KEEP_GUI_SESSION")) {
    // The error code keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

fs::path GuiSession::PlayerBinary() {
  const char* binary = std::getenv("SORVEL_BINARY");
  return binary ? fs::path(binary) : fs::path();
}

fs::path GuiSession::DemoSong() {
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  return build ? fs::path(build) / "resources" / "demo" / "sorvel-demo.spc" : fs::path();
}

ChildOptions GuiSession::Environment(const std::map<std::string, std::string>& extra) const {
  ChildOptions options;
  // Points each place where a desktop program looks for settings, caches, sockets or a display
  // into the session, so the user's own desktop neither affects a test nor is changed by it.
  options.set_env = {
      {"DISPLAY", display_},
      {"XDG_RUNTIME_DIR", (root_ / "run").string()},
      {"PULSE_RUNTIME_PATH", (root_ / "run" / "pulse").string()},
      {"HOME", (root_ / "home").string()},
      {"XDG_CONFIG_HOME", (root_ / "config").string()},
      {"XDG_CACHE_HOME", (root_ / "cache").string()},
      {"XDG_DATA_HOME", (root_ / "data").string()},
      {"GDK_BACKEND", "x11"},
      {"NO_AT_BRIDGE", "1"},            // no accessibility bus
      {"GSETTINGS_BACKEND", "memory"},  // no dconf
      // A bus address that leads nowhere: GLib would otherwise start a session bus of its own.
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_ / "run" / "no-bus").string()},
      {"LANG", "C.UTF-8"},
  };
  if (!options_.audio) options.set_env["SORVEL_AUDIO"] = "null";
  options.unset_env = PulseClientVariables();
  options.unset_env.insert(options.unset_env.end(), {"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                                                     "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"});
  // A value inherited from the caller's shell could otherwise switch the player's sound off in a
  // test that listens for it.
  if (options_.audio) options.unset_env.push_back("SORVEL_AUDIO");
  // Comes last so that a test can override the defaults, as the private bus does with its address.
  // Spawn also unsets before it sets, so a name on both lists ends up set.
  for (const auto& [name, value] : extra) options.set_env[name] = value;
  return options;
}

// Forks and runs a program in a process group of its own, which is what lets StopGroup reach its
// children too. The result is -1 when the fork fails; a program that can't be run shows up only
// later, as exit code 127.
pid_t GuiSession::Spawn(const std::vector<std::string>& argv, const ChildOptions& options, int passFd) {
  std::vector<char*> args;
  // The pointers refer to the caller's strings, which stay in place until exec. The cast is needed
  // because execvp takes char* const[], though it doesn't write to them.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child dies with the test process, even when that crashes.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died between fork and prctl, and then its death signal would never come. A
  // changed parent pid gives that away.
  if (::getppid() != parent) _exit(127);
  ::setpgid(0, 0);
  // Unset first, so that a variable on both lists keeps its new value.
  for (const std::string& name : options.unset_env) ::unsetenv(name.c_str());
  for (const auto& [name, value] : options.set_env) ::setenv(name.c_str(), value.c_str(), 1);
  RedirectTo(options.stdout_file, STDOUT_FILENO);
  RedirectTo(options.stderr_file, STDERR_FILENO);
  (void)passFd;  // stays open across exec: pipes are made without close-on-exec
  ::execvp(args[0], args.data());
  // _exit and not exit: the child must not run the test process's exit handlers or flush its
  // copied buffers.
  _exit(127);
}

bool GuiSession::StartDisplay() {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  ChildOptions options;
  options.stderr_file = root_ / "xvfb.err";
  const std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
  // -displayfd lets the server pick a free number by itself, so sessions can run side by side.
  // -noreset keeps it from resetting when its last client leaves.
  xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                options, fds[1]);
  ::close(fds[1]);
  // Xvfb writes its display number, then a line feed, once it accepts clients.
  std::string number;
  const auto deadline = Clock::now() + seconds(20);
  while (Clock::now() < deadline) {
    pollfd ready{fds[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, so the loop looks at the
    // clock at least every 100 ms.
    if (::poll(&ready, 1, 100) <= 0) continue;
    char c;
    const ssize_t got = ::read(fds[0], &c, 1);
    // A read of 0 means that Xvfb has gone. That can be seen only because the parent closed its
    // own write end above; otherwise the pipe would stay open. The text "99" and a line feed gives
    // display ":99".
    if (got <= 0 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    problem_ = "Xvfb did not start: " + ReadWholeFile(root_ / "xvfb.err");
    return false;
  }
  display_ = ":" + number;
  return true;
}

bool GuiSession::StartWindowManager() {
  // Environment() can be used from here on, as StartDisplay has set the display.
  ChildOptions options = Environment();
  options.stderr_file = root_ / "openbox.err";
  windowManager_ = Spawn({"openbox", "--sm-disable"}, options);
  // openbox claims the screen (_NET_SUPPORTING_WM_CHECK) long before it serves it: a window
  // mapped in between, while it still loads its theme and takes over the windows already
  // there, can stay unmapped for good (trayer's panel did, now and then under load). The
  // client list comes last, just before its event loop starts: wait for both.
  const bool up = WaitUntil(
      [&] {
        const auto check = Capture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST"});
        // xprop writes the type in brackets only for a property that exists; a missing one is
        // printed as "not found". The type in the search text thus tells the two apart.
        return check && check->find("_NET_SUPPORTING_WM_CHECK(WINDOW)") != std::string::npos &&
               check->find("_NET_CLIENT_LIST(WINDOW)") != std::string::npos;
      },
      seconds(20));
  if (!up) problem_ = "openbox did not start: " + ReadWholeFile(root_ / "openbox.err");
  return up;
}

bool GuiSession::StartTray() {
  ChildOptions options = Environment();
  options.stderr_file = root_ / "trayer.err";
  tray_ = Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                 "--transparent", "false", "--tint", "0xffffff", "--SetDockType", "true", "--SetPartialStrut", "false"},
                options);
  // The panel must be visible and not just running, since tests look for its window and geometry.
  const bool up =
      WaitUntil([&] { return !FindWindows(WindowQuery::OfClass("trayer")).empty(); }, seconds(20), milliseconds(100));
  if (!up) problem_ = "trayer did not start: " + ReadWholeFile(root_ / "trayer.err");
  return up;
}

bool GuiSession::RestartTray() {
  StopGroup(tray_);
  tray_ = -1;
  // Until the old panel's window has gone, StartTray would find it and take the new tray for
  // ready.
  WaitUntil([&] { return FindWindows(WindowQuery::OfClass("trayer")).empty(); }, seconds(5));
  return StartTray();
}

bool GuiSession::StartAudio() {
  // Replaces the previous server, if there was one. Using the same environment and folder lets
  // clients find the new one where the old one was.
  pulse_ = std::make_unique<PulseDaemon>(Environment(), root_, kSinkRate);
  if (!pulse_->Ready()) {
    problem_ = "the test's PulseAudio server did not start:\n" + pulse_->Log();
    return false;
  }
  return true;
}

bool GuiSession::RestartAudio(std::chrono::milliseconds gap) {
  // A session made without sound has no server to restart.
  if (!pulse_) return false;
  pulse_->Kill();
  pulse_.reset();
  // During the gap there is no server at all, which gives a test time to see how the player takes
  // its loss.
  std::this_thread::sleep_for(gap);
  return StartAudio();
}

pid_t GuiSession::StartPlayer(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv = {PlayerBinary().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions options = Environment(env);
  // The number is the count of earlier starts, so PlayerOutput(0) belongs to the first player.
  // Ended players stay in the list as -1, which keeps the numbers from shifting.
  const std::string stem = "player-" + std::to_string(players_.size());
  options.stdout_file = root_ / (stem + ".out");
  options.stderr_file = root_ / (stem + ".err");
  const pid_t pid = Spawn(argv, options);
  players_.push_back(pid);
  return pid;
}

std::optional<int> GuiSession::RunPlayer(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                                         const std::map<std::string, std::string>& env) {
  // On a timeout the process keeps running and stays in the list, so the destructor ends it.
  return WaitForExit(StartPlayer(args, env), timeout);
}

// Returns the exit code of a player that ended by itself. nullopt stands for a timeout, an end by
// signal, or a pid that is no child to wait for.
std::optional<int> GuiSession::WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  if (pid <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  // The check comes before the clock, so even a timeout of zero looks once.
  do {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ::kill(-pid, SIGKILL);  // nothing it started outlives it
      for (pid_t& player : players_) {
        // Once collected, the pid may be given to another process, so the destructor must not
        // signal it any more.
        if (player == pid) player = -1;
      }
      return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }
    if (done < 0) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(20));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

// waitpid also collects a process that has ended, so a false answer uses up its exit code.
bool GuiSession::IsRunning(pid_t pid) { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }

std::string GuiSession::PlayerOutput(size_t n) const {
  const std::string stem = "player-" + std::to_string(n);
  return ReadWholeFile(root_ / (stem + ".out")) + ReadWholeFile(root_ / (stem + ".err"));
}

std::optional<std::string> GuiSession::Capture(const std::vector<std::string>& argv,
                                               std::chrono::milliseconds timeout) const {
  ChildOptions options = Environment();
  // The counter gives each call a file of its own, which is removed again once it has been read.
  options.stdout_file = root_ / "captures" / (std::to_string(captures_++) + ".out");
  const auto status = RunChild(argv, options, timeout);
  std::string out = ReadWholeFile(options.stdout_file);
  std::error_code ignored;
  fs::remove(options.stdout_file, ignored);
  // nullopt is kept for a tool that failed; one that succeeded without a word gives an empty
  // string.
  if (status != 0) return std::nullopt;
  return out;
}

// xdotool does the rough search, by name if there is one and otherwise by class. The title is then
// matched exactly, and a class given along with a name is applied as a second filter.
std::vector<std::string> GuiSession::FindWindows(const WindowQuery& query) const {
  // --all asks for windows that meet every condition; by default xdotool accepts those that meet
  // one.
  std::vector<std::string> argv = {"xdotool", "search", "--all"};
  if (query.visibleOnly) argv.push_back("--onlyvisible");
  if (query.pid > 0) argv.insert(argv.end(), {"--pid", std::to_string(query.pid)});
  if (!query.name.empty()) {
    argv.insert(argv.end(), {"--name", query.name});
  } else if (!query.windowClass.empty()) {
    argv.insert(argv.end(), {"--class", query.windowClass});
  } else {
    // A search needs a pattern, and "." fits each name that isn't empty.
    argv.insert(argv.end(), {"--name", "."});
  }
  // xdotool exits 1 when nothing matches.
  std::vector<std::string> windows = Lines(Capture(argv).value_or(""));
  if (!query.name.empty()) {
    // xdotool matches without regard to case, and GTK names its helper windows (tooltips,
    // tray icons) after the program: check the title exactly.
    regex_t title;
    // An expression that doesn't compile matches no window.
    if (::regcomp(&title, query.name.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return {};
    std::erase_if(windows,
                  [&](const std::string& w) { return ::regexec(&title, WindowName(w).c_str(), 0, nullptr, 0) != 0; });
    ::regfree(&title);
  }
  if (!query.name.empty() && !query.windowClass.empty()) {
    // The class search ignores pid and visibility, which does no harm, as it can only take windows
    // away from the list.
    std::vector<std::string> ofClass = Lines(Capture({"xdotool", "search", "--class", query.windowClass}).value_or(""));
    std::erase_if(windows,
                  [&](const std::string& w) { return std::find(ofClass.begin(), ofClass.end(), w) == ofClass.end(); });
  }
  return windows;
}

std::optional<std::string> GuiSession::WaitForWindow(const WindowQuery& query,
                                                     std::chrono::milliseconds timeout) const {
  std::optional<std::string> found;
  WaitUntil(
      [&] {
        const auto windows = FindWindows(query);
        // With several matches the first in xdotool's order is taken.
        if (!windows.empty()) found = windows.front();
        return found.has_value();
      },
      timeout, milliseconds(100));
  return found;
}

bool GuiSession::WaitForNoWindow(const WindowQuery& query, std::chrono::milliseconds timeout) const {
  return WaitUntil([&] { return FindWindows(query).empty(); }, timeout, milliseconds(100));
}

std::optional<WindowGeometry> GuiSession::Geometry(const std::string& window) const {
  const auto out = Capture({"xdotool", "getwindowgeometry", "--shell", window});
  if (!out) return std::nullopt;
  WindowGeometry geometry;
  // Counts the four values wanted, so output that lacks one gives nullopt and not a geometry with
  // a default in it. Other lines, such as WINDOW and SCREEN, are passed over.
  int found = 0;
  for (const std::string& line : Lines(*out)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") geometry.x = value, ++found;
    if (key == "Y") geometry.y = value, ++found;
    if (key == "WIDTH") geometry.width = value, ++found;
    if (key == "HEIGHT") geometry.height = value, ++found;
  }
  if (found != 4) return std::nullopt;
  return geometry;
}

std::string GuiSession::WindowName(const std::string& window) const {
  return Trim(Capture({"xdotool", "getwindowname", window}).value_or(""));
}

std::string GuiSession::ActiveWindow() const { return Trim(Capture({"xdotool", "getactivewindow"}).value_or("")); }

bool GuiSession::Activate(const std::string& window) const {
  return Capture({"xdotool", "windowactivate", "--sync", window}, seconds(5)).has_value();
}

bool GuiSession::Key(const std::string& window, const std::string& keys) const {
  // The keys go to whichever window is active, so the window is made active first. The result
  // isn't checked: Key reports only whether the keys were sent.
  Activate(window);
  return Capture({"xdotool", "key", "--clearmodifiers", "--delay", "60", keys}).has_value();
}

bool GuiSession::MoveMouse(int x, int y) const {
  // xdotool's own --sync waits for a motion event, which never comes when the pointer is
  // there already; poll the pointer instead.
  if (!Capture({"xdotool", "mousemove", std::to_string(x), std::to_string(y)})) return false;
  // The blank at the end matters: without it "x:11 y:7" would also match a pointer at y 74.
  const std::string expected = "x:" + std::to_string(x) + " y:" + std::to_string(y) + " ";
  return WaitUntil(
      [&] {
        return Capture({"xdotool", "getmouselocation"}).value_or("").rfind(expected, 0) == 0;
      },
      seconds(5), milliseconds(20));
}

bool GuiSession::ClickAt(int x, int y, int button, int repeat) const {
  return MoveMouse(x, y) &&
         Capture({"xdotool", "click", "--repeat", std::to_string(repeat), "--delay", "120", std::to_string(button)})
             .has_value();
}

bool GuiSession::ClickIn(const std::string& window, int x, int y, int button, int repeat) const {
  // Looked up afresh for each click, as the window may have moved. In a window at (100, 200), a
  // click at (111, 74) goes to (211, 274) on the screen.
  const auto geometry = Geometry(window);
  if (!geometry) return false;
  return ClickAt(geometry->x + x, geometry->y + y, button, repeat);
}

bool GuiSession::Screenshot(const std::string& window, const fs::path& file) const {
  return Capture({"import", "-window", window, file.string()}, seconds(20)).has_value();
}

bool GuiSession::ScreenshotRoot(const fs::path& file) const { return Screenshot("root", file); }

std::optional<Rgb> GuiSession::Pixel(const fs::path& file, int x, int y) {
  // Builds an ImageMagick expression such as p{150,300}.r, a value from 0 to 1. Times 255 plus 0.5
  // and cut to a whole number, 0.5 becomes 128.
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  const std::string format =
      "%[fx:int(255*" + at + ".r+0.5)],%[fx:int(255*" + at + ".g+0.5)],%[fx:int(255*" + at + ".b+0.5)]";
  const fs::path out = file.string() + ".pixel";
  ChildOptions options;
  options.stdout_file = out;
  const auto status = RunChild({"convert", file.string(), "-format", format, "info:"}, options, seconds(20));
  const std::string text = ReadWholeFile(out);
  std::error_code ignored;
  fs::remove(out, ignored);
  Rgb rgb;
  // All three numbers must be there; a failed run or short text gives nullopt.
  if (status != 0 || std::sscanf(text.c_str(), "%d,%d,%d", &rgb.r, &rgb.g, &rgb.b) != 3) return std::nullopt;
  return rgb;
}

std::optional<WindowGeometry> GuiSession::TrayGeometry() const {
  const auto windows = FindWindows(WindowQuery::OfClass("trayer"));
  if (windows.empty()) return std::nullopt;
  return Geometry(windows.front());
}

// Records what the test sink plays and returns the loudest sample of both channels, from 0 to
// 32767. nullopt means that the session has no sound or that the recorder gave no usable data.
std::optional<int> GuiSession::RecordPeak(std::chrono::milliseconds duration) const {
  if (!options_.audio) return std::nullopt;
  ChildOptions options = Environment();
  options.stdout_file = root_ / "captures" / ("record-" + std::to_string(captures_++) + ".raw");
  const pid_t recorder =
      StartChild({"parec", "-d", std::string(kTestSink) + ".monitor", "--rate=" + std::to_string(kSinkRate),
                  "--channels=2", "--format=s16le", "--latency-msec=20"},
                 options);
  if (recorder <= 0) return std::nullopt;
  // Count from the first bytes on: the recorder takes a moment to connect.
  std::error_code ignored;
  // On an error file_size returns the largest number, which is above 0, so the error code must be
  // checked as well.
  WaitUntil([&] { return fs::file_size(options.stdout_file, ignored) > 0 && !ignored; }, seconds(5), milliseconds(10));
  const uintmax_t start = fs::file_size(options.stdout_file, ignored);
  std::this_thread::sleep_for(duration);
  StopChild(recorder);
  std::string bytes = ReadWholeFile(options.stdout_file);
  fs::remove(options.stdout_file, ignored);
  // Asks for at least one whole frame, two channels of two bytes, after the starting point.
  if (bytes.size() < start + 4) return std::nullopt;
  // Rounds the start down to a frame of 4 bytes, so 1027 becomes 1024. From an odd offset each
  // sample would be put together from halves of two.
  bytes.erase(0, start & ~uintmax_t{3});
  int peak = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t sample;
    std::memcpy(&sample, bytes.data() + i, 2);
    // -32768 has no positive partner in 16 bits, so it is counted as 32767.
    peak = std::max(peak, sample == INT16_MIN ? 32767 : std::abs(int(sample)));
  }
  return peak;
}

std::optional<int> GuiSession::SinkInputCount() const {
  const auto out = Capture({"pactl", "list", "short", "sink-inputs"});
  if (!out) return std::nullopt;
  // The short listing has one line per stream, so this counts the streams of all programs on the
  // server, and silence without a stream gives 0.
  return static_cast<int>(Lines(*out).size());
}

bool GuiSession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds poll) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Asked before the clock, so the condition is tried at least once, and once more after the
    // last sleep. The timeout isn't a hard limit: a slow condition runs to its end first.
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace sorvel::test
