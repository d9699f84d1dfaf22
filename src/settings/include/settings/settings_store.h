// The player's profile: one INI file of text settings, cached in memory.
//
// Every value is text; numbers are stored in signed decimal. Keys (and section names) compare
// without regard to ASCII case, so "SpcEngine" and "SPCEngine" are the same key, and without the
// blanks at either end, as the file's lines are read. Sections of the same name read as one, and
// a write or a delete acts on all of them.
//
// Reads are served from memory and never touch the disk or wait for a disk write: the audio
// thread reads "Speed" while the user interface writes other keys. The file is shared with the
// user and with other copies of the program: a watcher thread looks at it four times a second
// and reads it again when it changed (size, modification time or inode), and every write first
// does the same, then applies its change to what is on disk; writers in other processes take
// turns through a lock on the profile's folder (files/output_file.h, FolderLock). Each write rewrites the whole file
// atomically (files/output_file.h: a temporary file beside the profile, flushed, then renamed;
// a profile that is a symbolic link stays one and its target is replaced), so a crash or a full
// disk leaves the old profile or the new one, never a truncated mix. Lines a write does not edit
// keep their bytes, line endings included.
//
// A write that cannot reach the file still takes effect in memory, so the running program stays
// coherent; it returns false, the failure is said once on stderr, and the change is written with
// the next write that succeeds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/file_io.h"

namespace sorvel {

inline constexpr char kSettingsSection[] = "Settings";

// One key of a batch write: nullopt deletes it.
struct ProfileChange {
  std::string key;
  std::optional<std::string> text;
};

class SettingsStore {
 public:
  // A store over the INI file at `profile`, read here and again whenever it changes. A missing or
  // unreadable file reads as empty. The file and its folder are created by the first write.
  // Temporary files that killed writers left beside the profile are removed. An empty path makes
  // a store in memory only.
  explicit SettingsStore(std::filesystem::path profile);
  // A store that lives in memory only and never touches a file (Path() is empty). For tools that
  // need the store's conversions without writing the user's profile.
  SettingsStore();
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // $XDG_CONFIG_HOME/sorvel/sorvel.INI, or ~/.config/sorvel/sorvel.INI when XDG_CONFIG_HOME is
  // unset, empty or not absolute (files/user_folders.h). Empty, with *error set, when no
  // absolute folder can be found.
  static std::filesystem::path DefaultProfilePath(std::string* error = nullptr);

  // The stored text's leading decimal digits as a number (an optional leading '-' makes it
  // negative, so values written by WriteProfileInt read back as written; the result saturates at
  // the 32-bit limits). Text that does not begin with a digit gives 0; an absent key gives
  // `defaultValue`.
  int32_t GetProfileInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
  // The stored text, or `defaultValue` when the key is absent; at most kMaxReadLength bytes (the
  // cut never splits a UTF-8 character).
  std::string GetProfileString(std::string_view section, std::string_view key,
                               std::string_view defaultValue = {}) const;
  bool WriteProfileInt(std::string_view section, std::string_view key, int32_t value);
  // Stores `text` under `key`; nullopt deletes the key. Keys and texts holding a line break or a
  // zero byte cannot be stored in an INI line and are refused (false), as is an empty key.
  bool WriteProfileString(std::string_view section, std::string_view key, std::optional<std::string_view> text);
  // Stores every change in one rewrite of the file. When any of them cannot be stored (as
  // WriteProfileString refuses), none is, and the result is false.
  bool WriteProfileStrings(std::string_view section, const std::vector<ProfileChange>& changes);

  // Reads the file again now if it changed on disk since it was last read or written (the
  // watcher does this on its own within a quarter of a second).
  void ReloadIfChanged();

  const std::filesystem::path& Path() const;

  static constexpr size_t kMaxReadLength = 4095;

  // Called after the new profile has been written and flushed to its temporary file and before
  // it is renamed over the profile; returning false abandons the rewrite as a failed write.
  // Lets tests stop a rewrite at its most delicate point.
  using RewriteHook = std::function<bool(const std::filesystem::path& tempFile)>;
  void SetRewriteHookForTesting(RewriteHook hook);

 private:
  struct Document;  // the parsed file: its lines in order, and an index of its keys
  struct Edit {
    std::string section;
    std::string key;
    std::optional<std::string> text;
  };

  bool Commit(std::vector<Edit> edits);
  // The *Locked functions need writeLock_.
  bool ReloadIfChangedLocked();
  void PublishLocked();  // readers see the file as last read with the pending edits applied
  bool WriteFileLocked(const Document& next, std::string& error);
  void WatchLoop();

  const std::filesystem::path path_;
  // Readers take `documentLock_` shared, only to look into `document_`. A writer (or the
  // watcher) holds `writeLock_` for its whole work, so changes are applied in order, one at a
  // time, and takes `documentLock_` exclusively only to swap in the new document.
  mutable std::shared_mutex documentLock_;
  std::mutex writeLock_;
  std::unique_ptr<Document> document_;  // what readers see
  // Guarded by writeLock_: the file as last read or written, what told that version apart, the
  // edits that could not be written yet, and whether their failure has been said.
  std::unique_ptr<Document> disk_;
  FileIdentity diskIdentity_;
  std::vector<Edit> pending_;
  bool writeFailureReported_ = false;
  RewriteHook rewriteHook_;

  std::mutex watchLock_;
  std::condition_variable watchWake_;
  bool stopping_ = false;
  std::thread watcher_;  // started last, stopped first
};

// The process's store over DefaultProfilePath(), made on first use.
SettingsStore& AppSettings();

// The text WriteProfileInt stores for value: signed decimal.
std::string ProfileIntText(int32_t value);

// The number GetProfileInt reads from a stored text (leading digits, optional '-', 0 without
// digits).
int32_t ProfileIntFromText(std::string_view text);

// A flag read as text is on when it compares greater than "0" without regard to case: "1" is on,
// "0" and "" are off.
bool IsSettingOn(std::string_view text);

}  // namespace sorvel
