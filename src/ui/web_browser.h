// The Web Browser command. The browser window lives in a module of its own
// (libsorvel_web.so, built on wxWebView and WebKitGTK) that is loaded when the
// command is first given, so that the player runs on systems without WebKitGTK
// and the command then says why there is no browser.
#pragma once

#include <string>

class wxWindow;

namespace sorvel {
class SettingsStore;
}

namespace sorvel::ui {

// What the module needs from the program: the four geometry settings.
class WebBrowserHost {
 public:
  virtual ~WebBrowserHost() = default;
  virtual int ReadSetting(const char* key) = 0;  // default 0
  virtual void WriteSetting(const char* key, int value) = 0;
};

// The module's one entry point: opens the window (destroying one still there);
// false with *error set when no browser engine can run.
using OpenWebBrowserFunction = bool (*)(wxWindow* owner, WebBrowserHost* host, const char* startPage,
                                        std::string* error);
inline constexpr char kOpenWebBrowserSymbol[] = "SorvelOpenWebBrowser";

// Loads the module (once) and opens the window; shows a message when it cannot.
void WebBrowserCommand(wxWindow* owner, SettingsStore& settings);

}  // namespace sorvel::ui
