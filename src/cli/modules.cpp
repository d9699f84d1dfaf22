#include "modules.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "songfiles/song_kind.h"

namespace sorvel::cli {

namespace {

// Beside the binary (the build tree), then the library folder of an installed
// tree next to it, then the one this program was built for.
std::vector<std::filesystem::path> ModuleCandidates(const char* name) {
  std::vector<std::filesystem::path> candidates;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    candidates.push_back(program.parent_path() / name);
    candidates.push_back(program.parent_path() / "../lib/sorvel" / name);
  }
  candidates.push_back(std::filesystem::path(SORVEL_INSTALL_LIB_DIR) / name);
  return candidates;
}

// The entry `symbol` of module `name`, or nullptr with *why set. The module
// stays loaded to the end: the libraries it brings keep handlers installed.
void* ModuleEntry(const char* name, const char* symbol, std::string* why) {
  for (const std::filesystem::path& candidate : ModuleCandidates(name)) {
    std::error_code error;
    if (!std::filesystem::exists(candidate, error)) continue;
    // Lazy binding: the toolkit's many thousand functions are bound as they are
    // first called, not all before the window can appear.
    void* module = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!module) {
      const char* reason = dlerror();
      *why = reason ? reason : "it could not be loaded";
      continue;
    }
    if (void* entry = dlsym(module, symbol)) return entry;
    *why = candidate.string() + " lacks " + symbol;
  }
  if (why->empty()) *why = std::string(name) + " was not found beside the program";
  return nullptr;
}

// Whether the command reaches into sets: the Library (it scans them), a set
// named by its file, or a song inside one named "SET.rsn:entry" (a name that
// is no file itself, with a set file before one of its colons).
bool ArgumentsNeedSetModule(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "--library") return true;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (SongFileKindOf(arg) == SongFileKind::kArchive) return true;
    std::error_code error;
    if (arg.find(':') == std::string::npos || std::filesystem::exists(arg, error)) continue;
    for (size_t colon = arg.find(':'); colon != std::string::npos; colon = arg.find(':', colon + 1)) {
      const std::string set = arg.substr(0, colon);
      if (SongFileKindOf(set) == SongFileKind::kArchive && std::filesystem::is_regular_file(set, error)) return true;
    }
  }
  return false;
}

}  // namespace

int RunWindowModule(int argc, char** argv) {
  std::string why;
  if (auto run = reinterpret_cast<RunPlayerAppFunction>(ModuleEntry(kWindowModuleName, kRunPlayerAppSymbol, &why)))
    return run(argc, argv);
  std::fprintf(stderr, "sorvel: the player window cannot be opened: %s\n", why.c_str());
  return 1;
}

std::optional<int> RunSetModule(const std::vector<std::string>& args) {
  if (!ArgumentsNeedSetModule(args)) return std::nullopt;
  std::string why;
  auto run = reinterpret_cast<RunSetCommandFunction>(ModuleEntry(kSetModuleName, kRunSetCommandSymbol, &why));
  if (!run) {
    std::fprintf(stderr, "sorvel: song sets cannot be read: %s\n", why.c_str());
    return 1;
  }
  const int status = run(&args);
  if (status < 0) return std::nullopt;
  return status;
}

}  // namespace sorvel::cli
