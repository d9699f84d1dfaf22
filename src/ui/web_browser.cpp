/*
 * Finds the browser module in a short list of folders, binds its one entry point at run time and
 * calls it with a start page and access to the settings. The entry point, the last load error and
 * the settings host are function statics, so a successful load is kept for later commands while a
 * failed one is tried again. A failure to load and one reported by the module end in the same
 * message box.
 */
#include "web_browser.h"

#include <dlfcn.h>

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <filesystem>
#include <memory>

#include "settings/settings_store.h"

namespace sorvel::ui {

namespace {

constexpr char kModuleName[] = "libsorvel_web.so";

class SettingsHost final : public WebBrowserHost {
 public:
  explicit SettingsHost(SettingsStore& settings) : settings_(settings) {}
  int ReadSetting(const char* key) override { return settings_.GetProfileInt(kSettingsSection, key, 0); }
  void WriteSetting(const char* key, int value) override { settings_.WriteProfileInt(kSettingsSection, key, value); }

 private:
  SettingsStore& settings_;
};

// Beside the binary (the build tree), then the installed library folder.
std::vector<std::filesystem::path> ModuleCandidates() {
  const std::filesystem::path program(wxStandardPaths::Get().GetExecutablePath().utf8_string());
  return {program.parent_path() / kModuleName, program.parent_path() / "../lib/sorvel" / kModuleName,
          std::filesystem::path(SORVEL_INSTALL_LIB_DIR) / kModuleName};
}

std::filesystem::path StartPage() {
  const std::filesystem::path program(wxStandardPaths::Get().GetExecutablePath().utf8_string());
  for (const auto& page :
       {program.parent_path() / "browser" / "start.html", program.parent_path() / "../share/sorvel/browser/start.html",
        std::filesystem::path(SORVEL_SOURCE_BROWSER_DIR) / "start.html"}) {
    std::error_code error;
    // The error_code overloads make an unreadable candidate count as absent instead of throwing.
    // weakly_canonical takes the ".." out before the path becomes a URL.
    if (std::filesystem::is_regular_file(page, error)) return std::filesystem::weakly_canonical(page, error);
  }
  return {};
}

}  // namespace

void WebBrowserCommand(wxWindow* owner, SettingsStore& settings) {
  static OpenWebBrowserFunction open = nullptr;
  static std::string loadError;
  static std::unique_ptr<SettingsHost> host;
  if (!open) {
    for (const std::filesystem::path& candidate : ModuleCandidates()) {
      std::error_code error;
      if (!std::filesystem::exists(candidate, error)) continue;
      // RTLD_NOW makes unresolved functions fail here, where the reason can be shown, and not at
      // their first call.
      void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        const char* why = dlerror();
        loadError = why ? why : "the module could not be loaded";
        continue;
      }
      open = reinterpret_cast<OpenWebBrowserFunction>(dlsym(module, kOpenWebBrowserSymbol));
      if (open) break;
      loadError = candidate.string() + " has no browser in it";
    }
    // Set only when no candidate left a more exact reason.
    if (!open && loadError.empty()) loadError = std::string(kModuleName) + " was not found beside the program";
  }
  std::string error = loadError;
  if (open) {
    // Built once around the first store by reference, so that store must outlive all later use of
    // the host.
    if (!host) host = std::make_unique<SettingsHost>(settings);
    const std::filesystem::path page = StartPage();
    const std::string url = page.empty()
                                ? std::string("about:blank")
                                : wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(page.c_str()))).utf8_string();
    if (open(owner, host.get(), url.c_str(), &error)) return;
  }
  wxMessageBox("The web browser needs WebKitGTK, which cannot be used here:\n" + wxString::FromUTF8(error.c_str()),
               "Sorvel", wxOK | wxICON_INFORMATION, owner);
}

}  // namespace sorvel::ui
