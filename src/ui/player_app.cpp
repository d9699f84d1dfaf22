// CPlayerApp: single instance, the command service, the plug-in cores, the
// player window, and the shutdown that writes the output format and the
// options back in that order.
#include "ui/player_app.h"

#include <wx/app.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulation/sound_unit.h"
#include "playback/first_copy.h"
#include "playback/player_control.h"
#include "playback/player_engine.h"
#include "playback/plugin_cores.h"
#include "playback/remote_command.h"
#include "playback/runtime_folder.h"
#include "playback/sound_format.h"
#include "settings/player_settings.h"
#include "settings/settings_store.h"
#include "dde_server.h"
#include "x_display.h"
#include "player_dlg.h"

namespace sorvel::ui {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

class CPlayerApp : public wxApp, public RemoteCommandTarget {
 public:
  // `instance` is the single-instance lock this process took, if it could.
  explicit CPlayerApp(std::unique_ptr<InstanceLock> instance) : instance_(std::move(instance)) {}
  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

  void RemotePlay() override {
    if (window_) window_->RemotePlay();
  }
  void RemoteQuit() override {
    if (window_) window_->RemoteQuit();
  }
  void RemoteShowWindow() override;

 private:
  // Files a test hands to the drop handler right after start-up (one path per
  // line), because a file drag cannot be synthesised on a test display.
  void DropFilesForTest();

  std::unique_ptr<InstanceLock> instance_;
  std::unique_ptr<CPlayerDdeServer> server_;
  PluginCores plugins_;
  std::unique_ptr<CPlayerSettings> options_;
  // The engine outlives the window: the output format it ends with is written at exit.
  std::unique_ptr<PlayerEngine> engine_;
  CPlayerDlg* window_ = nullptr;
};

// A failed wx check is a fault of ours: it goes to stderr, where tests and bug
// reports see it, instead of a box that stops the player.
void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  std::fprintf(stderr, "sorvel: wx check failed: %s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
}

bool CPlayerApp::OnInit() {
  wxSetAssertHandler(ReportAssert);
  // Idle and update-UI events go only to the windows that ask for them. Sent to every one of the
  // player's fifty-odd controls after each timer tick, they cost more than the ticks' drawing.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  SetAppName("sorvel");
  wxInitAllImageHandlers();
  SettingsStore& settings = AppSettings();
  const std::string argument = argc > 1 ? std::string(argv[1].utf8_str()) : std::string();

  // This is the first copy (RunPlayerApp has decided): serve the commands of later ones.
  ClearLeftoverRequests(settings);
  server_ = std::make_unique<CPlayerDdeServer>(settings, *this);
  if (!server_->Register(kServiceName)) ShowDdeErrorBox(server_->LastError());

  plugins_.LoadPluginCores(PluginSearchFolders());

  options_ = std::make_unique<CPlayerSettings>(settings);
  engine_ = std::make_unique<PlayerEngine>(BuiltInUnit(), plugins_, settings);
  window_ = new CPlayerDlg({settings, plugins_, *options_, *engine_, argument});
  window_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == window_) window_ = nullptr;
    event.Skip();
  });
  SetTopWindow(window_);
  SoundUnit& unit = BuiltInUnit();
  unit.dsp.main_volume_left = 300;
  unit.dsp.main_volume_right = 300;

  window_->InitDialog();
  DropFilesForTest();
  return true;
}

void CPlayerApp::DropFilesForTest() {
  const char* list = std::getenv("SORVEL_TEST_DROP_FILES");
  if (list == nullptr || window_ == nullptr) return;
  std::vector<std::string> paths;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) paths.push_back(line);
  }
  CPlayerDlg* window = window_;
  window->CallAfter([window, paths] { window->DropFiles(paths); });
}

void CPlayerApp::RemoteShowWindow() {
  if (!window_) return;
  // A window minimised or hidden without a tray icon (view style 3) has no other way back.
  if (window_->IsIconized()) window_->Iconize(false);
  window_->Show();
  window_->Raise();
}

int CPlayerApp::OnRun() { return wxApp::OnRun(); }

int CPlayerApp::OnExit() {
  if (engine_) engine_->EndSession();
  plugins_.ShutDownPluginCores();
  // The format the engine last used, which the options may have changed.
  if (engine_) WriteSoundFormat(AppSettings(), engine_->State().format);
  engine_.reset();
  options_.reset();  // writes the options back
  server_.reset();   // gives up the service name
  instance_.reset();
  return wxApp::OnExit();
}

}  // namespace

bool HasDesktop() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

int RunPlayerApp(int argc, char** argv) {
  // A copy already running takes the argument (or shows its window); that needs no desktop here.
  StartDecision start = DecideFirstCopy(argc > 1 ? argv[1] : nullptr, kServiceName, stderr);
  if (start.exitStatus) return *start.exitStatus;
  if (!HasDesktop()) {
    std::fputs(
        "sorvel: the player window needs a desktop (no DISPLAY or WAYLAND_DISPLAY); "
        "to play without one: sorvel --play FILE\n",
        stderr);
    return 1;
  }
  if (Set("DISPLAY")) {
    if (!XDisplayOpens()) {
      std::fprintf(stderr, "sorvel: cannot open the X display \"%s\"\n", std::getenv("DISPLAY"));
      return 1;
    }
    // The window's shape and its placement need X11; on a Wayland session
    // that is XWayland. A backend the user chose is kept.
    setenv("GDK_BACKEND", "x11", 0);
  } else {
    std::fputs(
        "sorvel: no X display (XWayland) found: the window cannot take its shape or its stored "
        "position\n",
        stderr);
  }
  wxApp::SetInstance(new CPlayerApp(std::move(start.lock)));
  const int status = wxEntry(argc, argv);
  return status < 0 ? 1 : status;
}

}  // namespace sorvel::ui
