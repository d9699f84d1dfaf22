#include "playback/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sorvel {

namespace {

std::string BaseOfRuntimeFolder(std::string* name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    *name = "sorvel";
    return runtime;
  }
  // A shared temporary folder: the name carries the user id, and the checks below make
  // sure a folder another user made there in advance is never used.
  *name = "sorvel-" + std::to_string(::geteuid());
  std::error_code ignored;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ignored);
  return temp.empty() ? std::string("/tmp") : temp.string();
}

bool Refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The folder is ours alone: a folder, not a link, owned by us, no group or other access.
bool CheckFolder(const std::string& folder, std::string* error) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return Refuse(error, "cannot use the runtime folder " + folder + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    return Refuse(error, "the runtime folder " + folder + " is not a folder (or is a link); it is not used");
  }
  if (info.st_uid != ::geteuid()) {
    return Refuse(error, "the runtime folder " + folder + " belongs to another user; it is not used");
  }
  if ((info.st_mode & 077) != 0) {
    return Refuse(
        error, "the runtime folder " + folder + " can be entered by other users (it needs mode 0700); it is not used");
  }
  return true;
}

}  // namespace

std::string RuntimeFolder(std::string* error) {
  std::string name;
  const std::string base = BaseOfRuntimeFolder(&name);
  const std::string folder = (std::filesystem::path(base) / name).string();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Refuse(error, "cannot make the runtime folder " + folder + ": " + std::strerror(errno));
    return {};
  }
  if (!CheckFolder(folder, error)) return {};
  return folder;
}

}  // namespace sorvel
