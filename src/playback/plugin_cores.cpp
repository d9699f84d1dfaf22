/*
 * Loads an output library and two player cores with dlopen and passes the player's calls on
 * through the function pointers in their records. The output is loaded first because each core
 * record is handed a pointer to the output record, and shutdown runs the other way round. A
 * library that cannot be used is closed and leaves a reason text behind. Calls for a missing core
 * or output then do nothing or return a fixed answer, so callers need no check of their own.
 */
#include "playback/plugin_cores.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "files/user_folders.h"
#include "sorvel_plugin.h"

#ifndef SORVEL_INSTALL_PLUGIN_DIR
// Used only when the build does not define the folder itself.
#define SORVEL_INSTALL_PLUGIN_DIR "/usr/local/lib/sorvel/plugins"
#endif

namespace sorvel {

namespace fs = std::filesystem;

namespace {

// The host callbacks a core record carries: the player offers no services
// through them, so they do nothing and the query ones answer 0.
void HostNothing() {}
int HostNone() { return 0; }

// A template, because the two core records are separate types that share these field names. Slots
// 4, 7, 10 and 11 return an int and so take HostNone.
template <typename Record>
void FillHostCallbacks(Record& record) {
  record.hostCallback1 = HostNothing;
  record.hostCallback2 = HostNothing;
  record.hostCallback3 = HostNothing;
  record.hostCallback4 = HostNone;
  record.hostCallback5 = HostNothing;
  record.hostCallback6 = HostNothing;
  record.hostCallback7 = HostNone;
  record.hostCallback8 = HostNothing;
  record.hostCallback9 = HostNothing;
  record.hostCallback10 = HostNone;
  record.hostCallback11 = HostNone;
  record.hostCallback12 = HostNothing;
}

// Relies on Linux's /proc. If the link cannot be read the result is empty, and PluginSearchFolders
// leaves this folder out.
fs::path ExecutableFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path();
}

// The first folder that holds `fileName` and that nobody else could have
// written it into. Sets reason when there is none.
fs::path FindLibrary(const std::vector<fs::path>& folders, const char* fileName, std::string& reason) {
  std::string refused;
  for (const fs::path& folder : folders) {
    const fs::path candidate = folder / fileName;
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) continue;
    // A refused file does not end the search, since a later folder may still supply the library.
    // The refusal reaches the reason text only if no folder does.
    if (IsWorldWritable(folder) || IsWorldWritable(candidate)) {
      refused += " (refused " + candidate.string() + ": world-writable)";
      continue;
    }
    return candidate;
  }
  std::string searched;
  for (const fs::path& folder : folders) searched += (searched.empty() ? "" : ", ") + folder.string();
  // With folders /a and /b and a refused /a/x.so, this reads "x.so not found in /a, /b (refused
  // /a/x.so: world-writable)".
  reason = std::string(fileName) + " not found in " + (searched.empty() ? "no plug-in folder" : searched) + refused;
  return {};
}

// Opens the library and looks up its entry point; on failure the library is
// closed again and reason says why.
void* OpenEntry(const std::vector<fs::path>& folders, const char* fileName, const char* entryName, void*& handle,
                fs::path& file, std::string& reason) {
  file = FindLibrary(folders, fileName, reason);
  if (file.empty()) return nullptr;
  // RTLD_NOW resolves the library's functions here, so a missing one fails the load and not a
  // later call. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded afterwards.
  handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    reason = file.string() + ": " + (why ? why : "cannot be loaded");
    file.clear();
    return nullptr;
  }
  void* entry = dlsym(handle, entryName);
  if (!entry) {
    reason = file.string() + ": no entry point " + entryName;
    dlclose(handle);
    handle = nullptr;
    file.clear();
  }
  return entry;
}

// A record of another version has another layout: nothing in it may be used.
template <typename Record>
bool RecordUsable(const Record* record, const fs::path& file, std::string& reason) {
  if (!record) {
    reason = file.string() + ": the entry point returned no record";
    return false;
  }
  if (record->version != SORVEL_PLUGIN_VERSION) {
    reason = file.string() + ": record version " + std::to_string(record->version) + ", this player needs " +
             std::to_string(SORVEL_PLUGIN_VERSION);
    return false;
  }
  return true;
}

}  // namespace

bool IsWorldWritable(const fs::path& path) {
  // stat follows links, so the mode tested is that of the link's target.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return (info.st_mode & S_IWOTH) != 0;
}

// The order is the priority, as FindLibrary takes the first match: the environment variable, the
// folder beside the program, the user's data folder, the install folder. The variable's folder is
// made absolute so that a later change of working directory does not move it.
std::vector<fs::path> PluginSearchFolders() {
  std::vector<fs::path> folders;
  if (const char* dir = std::getenv("SORVEL_PLUGIN_DIR"); dir && *dir) folders.push_back(fs::absolute(dir));
  if (fs::path exe = ExecutableFolder(); !exe.empty()) folders.push_back(exe / "plugins");
  if (auto data = SorvelFolderPath(UserFolder::kData)) folders.push_back(*data / "plugins");
  folders.push_back(SORVEL_INSTALL_PLUGIN_DIR);
  return folders;
}

PluginCores::~PluginCores() {
  if (loaded_) ShutDownPluginCores();
}

// Can be called again: a loaded set is shut down first. loaded_ is set even if no library turns
// up, so the next shutdown also clears the stored reasons.
void PluginCores::LoadPluginCores(const std::vector<fs::path>& folders) {
  if (loaded_) ShutDownPluginCores();
  loaded_ = true;
  LoadOutput(folders);
  LoadCore<SorvelZsnesRecord, SorvelZsnesEntry>(zsnes_, folders, SORVEL_ZSNES_FILE, SORVEL_ZSNES_ENTRY, false);
  LoadCore<SorvelSpcToolRecord, SorvelSpcToolEntry>(spctool_, folders, SORVEL_SPCTOOL_FILE, SORVEL_SPCTOOL_ENTRY, true);
}

void PluginCores::LoadOutput(const std::vector<fs::path>& folders) {
  Library& lib = output_library_;
  void* entry = OpenEntry(folders, SORVEL_OUTPUT_FILE, SORVEL_OUTPUT_ENTRY, lib.handle, lib.file, lib.reason);
  if (!entry) return;
  SorvelOutputRecord* record = reinterpret_cast<SorvelOutputEntry>(entry)();
  bool usable = RecordUsable(record, lib.file, lib.reason);
  // OutputConfigure is not in this list because it is optional; OutputHasSettingsWindow reports
  // whether it is there.
  if (usable && (!record->OutputInit || !record->OutputQuit || !record->OutputIsPlaying || !record->OutputOpen ||
                 !record->OutputClose || !record->OutputPeak || !record->OutputLastError)) {
    lib.reason = lib.file.string() + ": the output record lacks a function";
    usable = false;
  }
  if (!usable) {
    Unload(lib);
    return;
  }
  // These fields are filled before OutputInit so that the library can already read them there.
  record->window = nullptr;
  record->library = lib.handle;
  output_ = record;
  output_->OutputInit();
}

// A library found unusable after it was opened: closed again, keeping the reason it is unavailable.
void PluginCores::Unload(Library& lib) {
  dlclose(lib.handle);
  lib.handle = nullptr;
  lib.file.clear();
}

// What a core record offers, whichever of the two kinds it is.
PluginCores::CoreCalls PluginCores::CallsOf(const SorvelZsnesRecord& r) {
  // The last slot, writePort, is null here. LoadCore accepts that because this kind is loaded with
  // writesPorts false.
  return {r.PluginInit,     r.PluginQuit, r.PluginPlay,      r.PluginPause, r.PluginUnpause,
          r.PluginIsPaused, r.PluginStop, r.PluginSetVolume, nullptr};
}

PluginCores::CoreCalls PluginCores::CallsOf(const SorvelSpcToolRecord& r) {
  return {r.PluginInit,     r.PluginQuit, r.PluginPlay,      r.PluginPause,    r.PluginUnpause,
          r.PluginIsPaused, r.PluginStop, r.PluginSetVolume, r.PluginWritePort};
}

// Copies the functions of either record type into the same CoreCalls, so that the code after
// loading need not know which kind it has.
template <typename Record, typename Entry>
void PluginCores::LoadCore(Core& core, const std::vector<fs::path>& folders, const char* fileName,
                           const char* entryName, bool writesPorts) {
  Library& lib = core.library;
  void* entry = OpenEntry(folders, fileName, entryName, lib.handle, lib.file, lib.reason);
  if (!entry) return;
  Record* record = reinterpret_cast<Entry>(entry)();
  if (RecordUsable(record, lib.file, lib.reason)) {
    core.calls = CallsOf(*record);
    const CoreCalls& c = core.calls;
    // writePort may be null only when writesPorts is false; every other function is required.
    if (!(c.init && c.quit && c.play && c.pause && c.unpause && c.isPaused && c.stop && c.setVolume &&
          (c.writePort || !writesPorts)))
      lib.reason = lib.file.string() + ": the core record lacks a function";
  }
  // An empty reason stands for success. This works because shutdown resets the Library before a
  // reload, and OpenEntry and RecordUsable write a reason only on failure.
  if (!lib.reason.empty()) {
    // The copied pointers lead into the library that is about to be closed, so they are dropped
    // first.
    core.calls = {};
    Unload(lib);
    return;
  }
  record->window = nullptr;
  record->library = lib.handle;
  FillHostCallbacks(*record);
  // output_ is null when the output library did not load; the core is still initialised with that
  // null pointer.
  record->output = output_;
  core.available = true;
  core.calls.init();
  core.calls.setVolume(SORVEL_FULL_VOLUME);
}

// The order matters. The cores quit first because their records point to the output record, then
// the output quits, and only then are the libraries closed, since the functions just called live
// in them.
void PluginCores::ShutDownPluginCores() {
  if (!loaded_) return;
  loaded_ = false;
  if (zsnes_.available) zsnes_.calls.quit();
  if (spctool_.available) spctool_.calls.quit();
  if (output_) output_->OutputQuit();
  for (Library* lib : {&zsnes_.library, &spctool_.library, &output_library_}) {
    if (lib->handle) dlclose(lib->handle);
    *lib = Library{};
  }
  zsnes_ = Core{};
  spctool_ = Core{};
  output_ = nullptr;
}

// Gives null for the built-in core and for a core that failed to load. The Plugin calls below rely
// on this as their only check.
PluginCores::Core* PluginCores::CoreFor(CoreKind core) {
  if (core == CoreKind::kZsnes) return zsnes_.available ? &zsnes_ : nullptr;
  if (core == CoreKind::kSpcTool) return spctool_.available ? &spctool_ : nullptr;
  return nullptr;
}

const PluginCores::Core* PluginCores::CoreFor(CoreKind core) const {
  // Casting const away is fine here because the other overload changes nothing.
  return const_cast<PluginCores*>(this)->CoreFor(core);
}

bool PluginCores::IsCoreAvailable(CoreKind core) const {
  return core == CoreKind::kBuiltIn || CoreFor(core) != nullptr;
}

bool PluginCores::IsOutputAvailable() const { return output_ != nullptr; }

std::string PluginCores::UnavailableReason(CoreKind core) const {
  // Any kind other than the two plug-in cores, the built-in one included, asks about the output
  // library.
  const Library* lib = &output_library_;
  if (core == CoreKind::kZsnes) lib = &zsnes_.library;
  if (core == CoreKind::kSpcTool) lib = &spctool_.library;
  if (lib->handle) return "";
  return lib->reason.empty() ? "the plug-in cores are not loaded" : lib->reason;
}

fs::path PluginCores::LibraryPath(CoreKind core) const {
  if (core == CoreKind::kBuiltIn) return output_library_.file;
  const Core* c = CoreFor(core);
  return c ? c->library.file : fs::path();
}

void PluginCores::PluginInit(CoreKind core) {
  if (Core* c = CoreFor(core)) c->calls.init();
}

void PluginCores::PluginQuit(CoreKind core) {
  if (Core* c = CoreFor(core)) c->calls.quit();
}

// A missing core gives the same result as a file that cannot be played.
int PluginCores::PluginPlay(CoreKind core, const std::string& path) {
  if (Core* c = CoreFor(core)) return c->calls.play(path.c_str());
  return SORVEL_PLAY_BAD_FILE;
}

void PluginCores::PluginPause(CoreKind core) {
  if (Core* c = CoreFor(core)) c->calls.pause();
}

void PluginCores::PluginUnpause(CoreKind core) {
  if (Core* c = CoreFor(core)) c->calls.unpause();
}

bool PluginCores::PluginIsPaused(CoreKind core) {
  Core* c = CoreFor(core);
  return c && c->calls.isPaused() != 0;
}

void PluginCores::PluginStop(CoreKind core) {
  if (Core* c = CoreFor(core)) c->calls.stop();
}

void PluginCores::PluginSetVolume(CoreKind core, int volume) {
  if (Core* c = CoreFor(core)) c->calls.setVolume(volume);
}

void PluginCores::PluginWritePort(int port, int value) {
  // Four ports exist, 0 to 3, and a port takes one byte: a value of 0x123 is sent as 0x23.
  // writePort needs no null test, because LoadCore refuses this core without it.
  if (port < 0 || port > 3) return;
  if (Core* c = CoreFor(CoreKind::kSpcTool)) c->calls.writePort(port, value & 0xFF);
}

bool PluginCores::OutputIsPlaying() { return output_ && output_->OutputIsPlaying() != 0; }

// -1 means that there is no output library.
int32_t PluginCores::OutputPeak() { return output_ ? output_->OutputPeak() : -1; }

std::string PluginCores::OutputLastError() {
  // Without an output record, the reason its library failed to load serves as the error.
  if (!output_) return UnavailableReason(CoreKind::kBuiltIn);
  const char* error = output_->OutputLastError();
  // A std::string must not be built from a null pointer, so null becomes an empty text.
  return error ? error : "";
}

bool PluginCores::OutputHasSettingsWindow() const { return output_ && output_->OutputConfigure; }

void PluginCores::OutputConfigure(void* parentWindow) {
  if (output_ && output_->OutputConfigure) output_->OutputConfigure(parentWindow);
}

}  // namespace sorvel
