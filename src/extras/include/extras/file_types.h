// "Register File Types": the song extensions become MIME types of a
// shared-mime-info package, and a desktop entry "Sorvel" opens them, both in
// the user's data folder ($XDG_DATA_HOME). The desktop's caches are then
// rebuilt by update-mime-database and update-desktop-database when they are
// installed. Registering again rewrites the same two files; unregistering
// removes those two files (only when they are ours) and nothing else.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sorvel {

inline constexpr char kSpcMimeType[] = "audio/x-spc";
inline constexpr char kZsnesMimeType[] = "application/x-zsnes-state";
// A song set: a RAR archive of SPC files named .rsn. The type is a kind of RAR archive, which
// the desktop's own database already knows as kRarMimeType.
inline constexpr char kRsnMimeType[] = "application/x-rsn";
inline constexpr char kRarMimeType[] = "application/vnd.rar";
// What an SPC file begins with. Matched with a priority that beats a name match, since the
// desktop's database also gives "*.spc" to PKCS#7 certificate bundles.
inline constexpr char kSpcHeaderText[] = "SNES-SPC700 Sound File Data";
inline constexpr char kRegisteredText[] = ".sp*;.zs*;.zm* file types have been registered.";
inline constexpr char kRegisteredCaption[] = "Registered";
inline constexpr char kUnregisteredText[] = ".sp*;.zs*;.zm* file types have been unregistered.";

// The 30 extensions in their order: .spc, .sp1 .. .sp9, .zst, .zs1 .. .zs9, .zmv, .zm1 .. .zm9.
std::vector<std::string> SongExtensions();

std::filesystem::path DesktopEntryPath(const std::filesystem::path& dataHome);
std::filesystem::path MimePackagePath(const std::filesystem::path& dataHome);

// Every type the program opens, as the desktop entry's MimeType line lists them.
std::vector<std::string> OpenedMimeTypes();

// The desktop entry; `command` is the program as Exec names it ("sorvel" when that
// is the program found on PATH, else its absolute path, quoted as the entry format asks).
std::string DesktopEntryText(const std::string& command);
// The shared-mime-info package: the song types with their globs (and the SPC header), and the
// song-set type. The installed package is this same text.
std::string MimePackageText();
// How Exec names the program at `executable`, given the PATH to look in.
std::string DesktopCommandFor(const std::filesystem::path& executable, const std::string& searchPath);

struct FileTypeResult {
  bool ok = false;
  std::string error;  // what failed, naming the file
};

// Writes both files (each replaced whole), then runs the cache tools found on PATH.
FileTypeResult RegisterFileTypes(const std::filesystem::path& dataHome, const std::filesystem::path& executable);
// Removes the files RegisterFileTypes wrote, then runs the cache tools.
FileTypeResult UnregisterFileTypes(const std::filesystem::path& dataHome);

// Runs a program found on PATH with a fixed argument vector (no shell), its output
// discarded, and waits for it. False when it is not installed or did not exit with 0.
bool RunTool(const std::vector<std::string>& argv);

}  // namespace sorvel
