/*
 * Works out where extracted songs are kept and moves that folder to the Trash on request. The
 * stored setting wins over the cache folder, which in turn falls back on the home folder.
 * DeleteTemp resolves the folder afresh, passes it to MoveToTrash and turns the result into the
 * text to show.
 */
#include "temp_folder.h"

#include <gio/gio.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace sorvel::playlist {

std::filesystem::path HomeFolder() {
  // A relative $HOME is passed over, as it would depend on the working directory.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  return "/";
}

std::filesystem::path DefaultArchiveDirectory() {
  std::filesystem::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    cache = xdg;
  } else {
    cache = HomeFolder() / ".cache";
  }
  return cache / "sorvel" / "RAR contents";
}

std::filesystem::path ArchiveDirectory(const SettingsStore& settings) {
  const std::string stored = settings.GetProfileString(kSettingsSection, "ArchiveDirectory", "");
  if (stored.empty()) return DefaultArchiveDirectory();
  return stored;
}

std::string ArchiveDirectoryForChosenFolder(const std::string& chosen) { return chosen + "/RAR contents"; }

TrashOutcome MoveToTrash(const std::filesystem::path& folder) {
  TrashOutcome outcome;
  struct stat info {};
  // lstat does not follow links, so a link whose target is gone still counts as present.
  if (::lstat(folder.c_str(), &info) != 0) {
    outcome.result = TrashResult::kAbsent;
    return outcome;
  }
  GFile* file = g_file_new_for_path(folder.c_str());
  GError* error = nullptr;
  // g_file_trash reports an error where the Trash is not supported; it does not fall back on
  // deleting.
  if (g_file_trash(file, nullptr, &error)) {
    outcome.result = TrashResult::kMoved;
  } else {
    outcome.result = TrashResult::kFailed;
    // The text is copied here because g_error_free below releases the original.
    outcome.reason = error && error->message ? error->message : "unknown error";
  }
  if (error) g_error_free(error);
  g_object_unref(file);
  return outcome;
}

DeleteTempOutcome DeleteTemp(const SettingsStore& settings) {
  DeleteTempOutcome outcome;
  outcome.trash = MoveToTrash(ArchiveDirectory(settings));
  if (outcome.trash.result == TrashResult::kFailed) {
    outcome.message = std::string(kDeleteTempFailed) + outcome.trash.reason;
  } else {
    // kAbsent shares this text with kMoved; outcome.trash still tells them apart.
    outcome.message = kDeleteTempDone;
    outcome.caption = kDeleteTempDoneCaption;
  }
  return outcome;
}

}  // namespace sorvel::playlist
