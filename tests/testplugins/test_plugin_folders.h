// Helpers for tests that load plug-ins: a private home with its own XDG
// folders, plug-in folders made from the test libraries built beside this
// file, and the call trace the recording plug-in writes.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_folder.h"

namespace sorvel::test {

// HOME and the XDG folders point into a fresh temporary folder for the life of
// the object, so nothing touches the real profile or cache.
class TempHome {
 public:
  TempHome() : root_(scratch_.Path()) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  ~TempHome() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Profile() const { return root_ / "config" / "sorvel" / "sorvel.INI"; }

 private:
  ScratchFolder scratch_;  // removed with everything in it when the home goes
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The build folder: $SORVEL_BUILD_DIR, else the one holding this test program
// (test programs are built into <build>/tests).
inline std::filesystem::path BuildDir() {
  const char* build = std::getenv("SORVEL_BUILD_DIR");
  if (build && *build) return build;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path().parent_path();
}

// $SORVEL_PLUGIN_BUILD_DIR, else <build>/plugins.
inline std::filesystem::path PluginBuildDir() {
  const char* dir = std::getenv("SORVEL_PLUGIN_BUILD_DIR");
  if (dir && *dir) return dir;
  const std::filesystem::path build = BuildDir();
  return build.empty() ? build : build / "plugins";
}

// $SORVEL_BINARY, else <build>/sorvel.
inline std::filesystem::path SorvelBinary() {
  const char* binary = std::getenv("SORVEL_BINARY");
  if (binary && *binary) return binary;
  const std::filesystem::path build = BuildDir();
  return build.empty() ? build : build / "sorvel";
}

// A test plug-in library by target name ("sorvel_test_recording", ...); empty
// when the build folder is unknown.
inline std::filesystem::path TestPluginLibrary(const std::string& name) {
  const std::filesystem::path build = BuildDir();
  if (build.empty()) return {};
  return build / "tests" / "testplugins" / (name + ".so");
}

// Makes folder (mode 0755) and copies each library under its plug-in file name.
inline bool MakePluginFolder(const std::filesystem::path& folder,
                             const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::filesystem::permissions(folder, std::filesystem::perms(0755), error);
  for (const auto& [fileName, library] : files) {
    if (!std::filesystem::copy_file(library, folder / fileName, std::filesystem::copy_options::overwrite_existing,
                                    error))
      return false;
  }
  return true;
}

// The recording plug-in's trace: one "<file name> <call>" per line.
inline std::vector<std::string> ReadTrace(const std::filesystem::path& trace) {
  std::vector<std::string> lines;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An exported function of a library the loader already loaded.
template <typename Function>
Function LoadedFunction(const std::filesystem::path& library, const char* name) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return nullptr;
  void* symbol = dlsym(handle, name);
  dlclose(handle);  // the loader keeps its own reference
  return reinterpret_cast<Function>(symbol);
}

}  // namespace sorvel::test
