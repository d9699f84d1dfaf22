// The player's profile: one INI file of text settings, cached in memory.
//
// Every value is text; numbers are stored in signed decimal. Keys (and section names) compare
// without regard to ASCII case, so "SpcEngine" and "SPCEngine" are the same key. Reads are served
// from memory and never wait for a disk write: the audio thread reads "Speed" while the user
// interface writes other keys. Each write rewrites the whole file atomically (a temporary file in
// the same folder, flushed to disk, then renamed over the profile), so a crash or a full disk
// leaves either the old profile or the new one, never a truncated mix. A write whose file cannot
// be written changes nothing, on disk or in memory, and returns false.
//
// Changes made to the file by another process after the store has loaded it are not seen, and
// are overwritten by the next write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace sorvel {

inline constexpr char kSettingsSection[] = "Settings";

class SettingsStore {
 public:
  // A store over the INI file at `profile`; the file is read once, here. A missing or unreadable
  // file reads as empty. The file and its folder are created by the first write.
  explicit SettingsStore(std::filesystem::path profile);
  // A store that lives in memory only and never touches a file (Path() is empty). For tools that
  // need the store's conversions without writing the user's profile.
  SettingsStore();
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // $XDG_CONFIG_HOME/sorvel/sorvel.INI, or ~/.config/sorvel/sorvel.INI when XDG_CONFIG_HOME is
  // unset, empty or not absolute.
  static std::filesystem::path DefaultProfilePath();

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
  bool WriteProfileString(std::string_view section, std::string_view key,
                          std::optional<std::string_view> text);

  const std::filesystem::path& Path() const;

  static constexpr size_t kMaxReadLength = 4095;

  // Called after the new profile has been written and flushed to its temporary file and before
  // it is renamed over the profile; returning false abandons the rewrite as a failed write.
  // Lets tests stop a rewrite at its most delicate point.
  using RewriteHook = std::function<bool(const std::filesystem::path& tempFile)>;
  void SetRewriteHookForTesting(RewriteHook hook);

 private:
  struct Document;  // the parsed file: its lines in order, and an index of its keys

  bool Commit(std::string_view section, std::string_view key, std::optional<std::string_view> text);
  bool WriteFile(const Document& next) const;

  const std::filesystem::path path_;
  // Readers take `documentLock_` shared; a writer holds `writeLock_` for the whole write (so
  // writes are applied in order, one at a time) and takes `documentLock_` exclusively only to
  // swap in the new document after the file is safely on disk.
  mutable std::shared_mutex documentLock_;
  std::mutex writeLock_;
  std::unique_ptr<Document> document_;
  RewriteHook rewriteHook_;
};

// The process's store over DefaultProfilePath(), made on first use.
SettingsStore& AppSettings();

// The number GetProfileInt reads from a stored text (leading digits, optional '-', 0 without
// digits).
int32_t ProfileIntFromText(std::string_view text);

// A flag read as text is on when it compares greater than "0" without regard to case: "1" is on,
// "0" and "" are off.
bool IsSettingOn(std::string_view text);

}  // namespace sorvel
