// The user's configuration, cache, data and runtime folders, by the XDG base-directory rule.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sorvel {

enum class UserFolder { kConfig, kCache, kData, kRuntime };

// One rule for every kind: the variable ($XDG_CONFIG_HOME, $XDG_CACHE_HOME, $XDG_DATA_HOME,
// $XDG_RUNTIME_DIR) when it holds an absolute path; otherwise the kind's folder under the home
// folder (~/.config, ~/.cache, ~/.local/share; the runtime folder falls back to the cache
// folder, as a per-user folder only its owner writes), where the home folder is $HOME when that
// is absolute, else the home of the user's password entry. A relative or empty variable is
// ignored, as the XDG rule says. Nullopt, with *error set, when no absolute folder can be found:
// a relative path would make the program write wherever it was started.
std::optional<std::filesystem::path> UserFolderPath(UserFolder kind, std::string* error = nullptr);

// The program's own folder inside it: UserFolderPath(kind) / "sorvel".
std::optional<std::filesystem::path> SorvelFolderPath(UserFolder kind, std::string* error = nullptr);

}  // namespace sorvel
