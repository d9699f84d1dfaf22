// CPlayerApp: single instance, the command service, the plug-in cores, the
// player window, and the shutdown that writes the output format and the
// options back in that order.
#include "ui/player_app.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/snglinst.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulation/sound_unit.h"
#include "playback/player_control.h"
#include "playback/player_engine.h"
#include "playback/plugin_cores.h"
#include "playback/remote_command.h"
#include "playback/runtime_folder.h"
#include "playback/sound_format.h"
#include "settings/player_settings.h"
#include "settings/settings_store.h"
#include "dde_server.h"
#include "player_dlg.h"

namespace sorvel::ui {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

class CPlayerApp : public wxApp, public RemoteCommandTarget {
 public:
  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

  void RemotePlay() override {
    if (window_) window_->RemotePlay();
  }
  void RemoteQuit() override {
    if (window_) window_->RemoteQuit();
  }

 private:
  // Files a test hands to the drop handler right after start-up (one path per
  // line), because a file drag cannot be synthesised on a test display.
  void DropFilesForTest();

  bool secondCopy_ = false;
  std::unique_ptr<wxSingleInstanceChecker> instance_;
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
  std::fprintf(stderr, "sorvel: wx check failed: %s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()),
               line, static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
}

bool CPlayerApp::OnInit() {
  wxSetAssertHandler(ReportAssert);
  SetAppName("sorvel");
  wxInitAllImageHandlers();
  SettingsStore& settings = AppSettings();
  const std::string argument = argc > 1 ? std::string(argv[1].utf8_str()) : std::string();

  // One copy per user: the lock lives in the private runtime folder. Without
  // that folder the program runs as the first copy.
  const std::string folder = RuntimeFolder();
  if (!folder.empty()) {
    instance_ = std::make_unique<wxSingleInstanceChecker>("sorvel.lock", wxString::FromUTF8(folder.c_str()));
    if (instance_->IsAnotherRunning()) {
      instance_.reset();
      // Hand the argument to the running copy, character for character; when
      // none answers (it may still be starting) it is lost, silently.
      if (argc > 1) HandOverToFirstCopy(argv[1]);
      secondCopy_ = true;
      return true;
    }
  }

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

int CPlayerApp::OnRun() {
  if (secondCopy_) return 0;
  return wxApp::OnRun();
}

int CPlayerApp::OnExit() {
  if (!secondCopy_) {
    if (engine_) engine_->EndSession();
    plugins_.ShutDownPluginCores();
    // The format the engine last used, which the options may have changed.
    if (engine_) WriteSoundFormat(AppSettings(), engine_->State().format);
    engine_.reset();
    options_.reset();  // writes the options back
    server_.reset();   // gives up the service name
  }
  instance_.reset();
  return wxApp::OnExit();
}

}  // namespace

bool HasDesktop() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

int RunPlayerApp(int argc, char** argv) {
  if (!HasDesktop()) {
    std::fputs("sorvel: the player window needs a desktop (no DISPLAY or WAYLAND_DISPLAY); "
               "to play without one: sorvel --play FILE\n",
               stderr);
    return 1;
  }
  if (Set("DISPLAY")) {
    // The window's shape and its placement need X11; on a Wayland session
    // that is XWayland. A backend the user chose is kept.
    setenv("GDK_BACKEND", "x11", 0);
  } else {
    std::fputs("sorvel: no X display (XWayland) found: the window cannot take its shape or its stored "
               "position\n",
               stderr);
  }
  wxApp::SetInstance(new CPlayerApp);
  const int status = wxEntry(argc, argv);
  return status < 0 ? 1 : status;
}

}  // namespace sorvel::ui
