/*
 * Turns a folder kind into an absolute path by trying sources in turn: the kind's environment
 * variable, then a fixed sub-path of the home folder. Nothing is cached, so a changed environment
 * shows at the next call, and no folder is created or checked for existence.
 */
#include "files/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace sorvel {
namespace {

constexpr char kProgramFolder[] = "sorvel";

bool IsAbsolute(const char* text) { return text && text[0] == '/'; }

std::optional<std::filesystem::path> HomeFolder() {
  if (const char* home = std::getenv("HOME"); IsAbsolute(home)) return std::filesystem::path(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry yields 0 with found null, so both are tested; pw_dir points into
  // buffer and must be copied before returning.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && IsAbsolute(found->pw_dir))
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

struct FolderRule {
  const char* variable;
  // Null means no folder of its own under home.
  const char* underHome;
};

FolderRule RuleFor(UserFolder kind) {
  switch (kind) {
    case UserFolder::kConfig: return {"XDG_CONFIG_HOME", ".config"};
    case UserFolder::kCache: return {"XDG_CACHE_HOME", ".cache"};
    case UserFolder::kData: return {"XDG_DATA_HOME", ".local/share"};
    case UserFolder::kRuntime: return {"XDG_RUNTIME_DIR", nullptr};
  }
  return {nullptr, nullptr};
}

}  // namespace

std::optional<std::filesystem::path> UserFolderPath(UserFolder kind, std::string* error) {
  const FolderRule rule = RuleFor(kind);
  if (const char* value = std::getenv(rule.variable); IsAbsolute(value)) return std::filesystem::path(value);
  // Recurses once at most, since the cache rule has an underHome; on failure the message names
  // XDG_CACHE_HOME.
  if (!rule.underHome) return UserFolderPath(UserFolder::kCache, error);
  if (auto home = HomeFolder()) return *home / rule.underHome;
  if (error)
    *error = std::string("no absolute folder for ") + rule.variable +
             ": neither it nor HOME is an absolute path, and the password entry names no home folder";
  return std::nullopt;
}

std::optional<std::filesystem::path> SorvelFolderPath(UserFolder kind, std::string* error) {
  auto base = UserFolderPath(kind, error);
  if (!base) return std::nullopt;
  return *base / kProgramFolder;
}

}  // namespace sorvel
