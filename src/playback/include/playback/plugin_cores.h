// The plug-in cores: the output library and the two outside cores, loaded once
// at start-up and kept until shutdown.
//
// Each library is looked up under its fixed file name in the plug-in folders,
// first match wins. A library that is missing or cannot be loaded, lacks its
// entry point, or hands back a record of another version or with a missing
// function, leaves its part unavailable: every call below then does nothing
// (queries answer "not playing", "not paused", -1), and UnavailableReason says
// why, for the message the player shows when such a core is chosen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "playback/core_kind.h"

struct SorvelOutputRecord;
struct SorvelZsnesRecord;
struct SorvelSpcToolRecord;

namespace sorvel {

// The plug-in folders, in search order: $SORVEL_PLUGIN_DIR, plugins/ beside the
// executable, $XDG_DATA_HOME/sorvel/plugins (default ~/.local/share), and the
// installed <prefix>/lib/sorvel/plugins. Unset variables are left out.
std::vector<std::filesystem::path> PluginSearchFolders();

// Anyone may write into a world-writable folder and so plant a library there;
// such a folder (or such a file) is never loaded from.
bool IsWorldWritable(const std::filesystem::path& path);

class PluginCores {
 public:
  PluginCores() = default;
  ~PluginCores();  // ShutDownPluginCores when still loaded
  PluginCores(const PluginCores&) = delete;
  PluginCores& operator=(const PluginCores&) = delete;

  // Loads the output library and then both cores from folders; output:
  // OutputInit; each core: host fields filled, PluginInit, PluginSetVolume(500).
  void LoadPluginCores(const std::vector<std::filesystem::path>& folders);
  // PluginQuit on the ZSNES core, then on the SPCTool core, then OutputQuit;
  // the libraries are unloaded afterwards.
  void ShutDownPluginCores();

  // The built-in core is always available.
  bool IsCoreAvailable(CoreKind core) const;
  bool IsOutputAvailable() const;
  // Why a core (or the output library, for kBuiltIn) is unavailable; "" when it is available.
  std::string UnavailableReason(CoreKind core) const;
  // The file the core was loaded from (empty when unavailable).
  std::filesystem::path LibraryPath(CoreKind core) const;

  // The core operations, on the ZSNES or the SPCTool core (kBuiltIn does nothing).
  void PluginInit(CoreKind core);
  void PluginQuit(CoreKind core);
  int PluginPlay(CoreKind core, const std::string& path);  // SORVEL_PLAY_...; BAD_FILE when unavailable
  void PluginPause(CoreKind core);
  void PluginUnpause(CoreKind core);
  bool PluginIsPaused(CoreKind core);
  void PluginStop(CoreKind core);
  void PluginSetVolume(CoreKind core, int volume);
  // SPCTool core only: port 0-3.
  void PluginWritePort(int port, int value);

  // The output library.
  bool OutputIsPlaying();
  int32_t OutputPeak();
  std::string OutputLastError();
  void OutputConfigure(void* parentWindow);
  // Whether the output library has a settings window for OutputConfigure to open.
  bool OutputHasSettingsWindow() const;

 private:
  // What both core records offer, copied out of whichever record the library gave.
  struct CoreCalls {
    void (*init)(void) = nullptr;
    void (*quit)(void) = nullptr;
    int (*play)(const char*) = nullptr;
    void (*pause)(void) = nullptr;
    void (*unpause)(void) = nullptr;
    int (*isPaused)(void) = nullptr;
    void (*stop)(void) = nullptr;
    void (*setVolume)(int) = nullptr;
    void (*writePort)(int, int) = nullptr;
  };
  struct Library {
    void* handle = nullptr;
    std::filesystem::path file;
    std::string reason;  // why it is unavailable
  };
  static void Unload(Library& lib);
  struct Core {
    Library library;
    CoreCalls calls;
    bool available = false;
  };

  void LoadOutput(const std::vector<std::filesystem::path>& folders);
  template <typename Record, typename Entry>
  void LoadCore(Core& core, const std::vector<std::filesystem::path>& folders, const char* fileName,
                const char* entryName, bool writesPorts);
  static CoreCalls CallsOf(const SorvelZsnesRecord& record);
  static CoreCalls CallsOf(const SorvelSpcToolRecord& record);
  Core* CoreFor(CoreKind core);
  const Core* CoreFor(CoreKind core) const;

  Library output_library_;
  SorvelOutputRecord* output_ = nullptr;
  Core zsnes_;
  Core spctool_;
  bool loaded_ = false;
};

}  // namespace sorvel
