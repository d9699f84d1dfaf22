/*
 * Builds a MIME package and a desktop entry as text, writes them under the user's data folder or
 * removes them, and then has the desktop's cache tools run. Both texts draw on the same MIME type
 * constants, so the entry opens the types the package defines. Each text carries a mark line,
 * which removal looks for before it deletes a file. The caches are refreshed last, once both files
 * are in their final state, and a file error returns before that step.
 */
#include "extras/file_types.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "files/file_io.h"
#include "files/output_file.h"

// POSIX leaves this declaration to the program; RunTool passes it on so that the tools inherit the
// environment.
extern char** environ;

namespace sorvel {

namespace {

// Lines that mark the two files as written by this program, so that removal
// never deletes an entry or package someone else put under the same name.
constexpr char kDesktopMark[] = "X-Sorvel-FileTypes=true";
// An XML comment, so readers of the package skip it. Packages already written are recognised by
// these exact bytes; after a change here, removal would leave them in place.
constexpr char kMimeMark[] = "<!-- Sorvel file types -->";

// The two escapes must run in this order, since the second also doubles the backslashes added by
// the first. The path /a$b becomes "/a\$b" and then "/a\\$b", and a single backslash ends up as
// four.
std::string Quoted(const std::string& text) {
  // Desktop-entry Exec quoting: double quotes with ", `, $ and \ escaped by a backslash;
  // a percent sign is doubled, since Exec reads %x as a field code.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  // The file's own string escape comes on top: every backslash is written twice.
  std::string written;
  for (char c : out) written += c == '\\' ? std::string("\\\\") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return written;
}

// The percent sign is in the set because only Quoted doubles it; a path such as /opt/50%f left
// bare would have its %f read as a field code.
bool NeedsQuoting(const std::string& text) {
  for (char c : text) {
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`%=").find(c) != std::string_view::npos) return true;
  }
  return false;
}

// The results are ignored on purpose: a desktop without these tools still counts as registered,
// since the files themselves are in place.
void RunCacheTools(const std::filesystem::path& dataHome) {
  RunTool({"update-mime-database", (dataHome / "mime").string()});
  RunTool({"update-desktop-database", (dataHome / "applications").string()});
}

// A file that yields no text counts as not ours, so removal skips it.
bool IsOurs(const std::filesystem::path& file, const char* mark) {
  const std::optional<std::string> text = ReadWholeFile(file);
  return text && text->find(mark) != std::string::npos;
}

}  // namespace

std::vector<std::string> SongExtensions() {
  std::vector<std::string> extensions;
  for (const char* stem : {"sp", "zs", "zm"}) {
    // The stem's second letter picks the last one: "sp" gives .spc, "zs" gives .zst and "zm" gives
    // .zmv.
    extensions.push_back(std::string(".") + stem + (stem[1] == 'p' ? "c" : stem[1] == 's' ? "t" : "v"));
    for (char digit = '1'; digit <= '9'; ++digit) extensions.push_back(std::string(".") + stem + digit);
  }
  return extensions;
}

std::filesystem::path DesktopEntryPath(const std::filesystem::path& dataHome) {
  return dataHome / "applications" / "sorvel.desktop";
}

std::filesystem::path MimePackagePath(const std::filesystem::path& dataHome) {
  return dataHome / "mime" / "packages" / "sorvel.xml";
}

std::vector<std::string> OpenedMimeTypes() { return {kSpcMimeType, kZsnesMimeType, kRsnMimeType, kRarMimeType}; }

// The command goes in unchanged, so it must already be quoted, as DesktopCommandFor returns it.
// The %f field stands for a single file, so opening several songs starts the program once for
// each.
std::string DesktopEntryText(const std::string& command) {
  std::string types;
  for (const std::string& type : OpenedMimeTypes()) types += type + ";";
  return std::string(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Sorvel\n"
             "GenericName=SNES Music Player\n"
             "Comment=Play the music of Super Nintendo games: SPC files, ZSNES save states and song sets\n"
             "Exec=") +
         command +
         " %f\n"
         "Icon=sorvel\n"
         "Terminal=false\n"
         "Categories=Audio;AudioVideo;Player;\n"
         "Keywords=SNES;SPC;ZSNES;RSN;music;chiptune;\n"
         "MimeType=" +
         types + "\n" + kDesktopMark + "\n";
}

std::string MimePackageText() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n  ";
  text += kMimeMark;
  text += "\n";
  auto open = [&](const char* name, const char* comment) {
    text += std::string("  <mime-type type=\"") + name + "\">\n    <comment>" + comment + "</comment>\n";
  };
  // Picks extensions by their two letters after the dot: ".zs1" gives "zs", which is found in "zs
  // zm", while ".sp1" gives "sp" and is left out. The space keeps letters of neighbouring prefixes
  // from forming a false match.
  auto globs = [&](std::string_view prefixes) {
    for (const std::string& extension : SongExtensions()) {
      if (prefixes.find(extension.substr(1, 2)) != std::string_view::npos) {
        text += "    <glob pattern=\"*" + extension + "\"/>\n";
      }
    }
  };
  // Priority 80 is the level from which magic outranks a glob in every reader of the
  // database; the glob is still needed, so that readers which sniff only when two globs
  // compete (GLib) see a choice between the PKCS#7 type and ours.
  open(kSpcMimeType, "SPC music (SNES sound dump)");
  text += std::string("    <magic priority=\"80\">\n      <match type=\"string\" offset=\"0\" value=\"") +
          kSpcHeaderText + "\"/>\n    </magic>\n";
  globs("sp");
  text += "  </mime-type>\n";
  open(kZsnesMimeType, "ZSNES save state or movie");
  globs("zs zm");
  text += "  </mime-type>\n";
  open(kRsnMimeType, "SNES music set (RSN)");
  text += std::string("    <sub-class-of type=\"") + kRarMimeType + "\"/>\n    <glob pattern=\"*.rsn\"/>\n";
  text += "  </mime-type>\n";
  text += "</mime-info>\n";
  return text;
}

std::string DesktopCommandFor(const std::filesystem::path& executable, const std::string& searchPath) {
  std::error_code error;
  size_t start = 0;
  // The <= lets the loop end after the last entry: for "/a:/b", of size 5, start goes 0, 3, 6. An
  // empty PATH makes one pass with an empty folder, which is skipped.
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    const std::string folder = searchPath.substr(start, end - start);
    // Empty and relative entries depend on the current directory, so they say nothing about what
    // the desktop would start.
    if (!folder.empty() && folder[0] == '/') {
      const std::filesystem::path candidate = std::filesystem::path(folder) / "sorvel";
      if (::access(candidate.c_str(), X_OK) == 0) {
        // The first sorvel on PATH is what "sorvel" starts: use the bare name only when it is us.
        if (std::filesystem::equivalent(candidate, executable, error)) return "sorvel";
        break;
      }
    }
    start = end + 1;
  }
  const std::string path = executable.string();
  return NeedsQuoting(path) ? Quoted(path) : path;
}

// Stops at the first failure without undoing earlier work, so a package already written stays when
// the desktop entry fails. An unset PATH is treated as empty, which makes the entry name the
// executable by its path.
FileTypeResult RegisterFileTypes(const std::filesystem::path& dataHome, const std::filesystem::path& executable) {
  const char* searchPath = std::getenv("PATH");
  const std::pair<std::filesystem::path, std::string> files[] = {
      {MimePackagePath(dataHome), MimePackageText()},
      {DesktopEntryPath(dataHome), DesktopEntryText(DesktopCommandFor(executable, searchPath ? searchPath : ""))},
  };
  for (const auto& [file, text] : files) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return {false, file.parent_path().string() + ": " + error.message()};
    std::string why;
    if (!ReplaceFileContents(file, text, &why)) return {false, file.string() + ": " + why};
  }
  RunCacheTools(dataHome);
  return {true, {}};
}

// A file that is absent or lacks its mark is passed over without an error, so unregistering twice
// succeeds both times.
FileTypeResult UnregisterFileTypes(const std::filesystem::path& dataHome) {
  const std::pair<std::filesystem::path, const char*> files[] = {
      {MimePackagePath(dataHome), kMimeMark},
      {DesktopEntryPath(dataHome), kDesktopMark},
  };
  for (const auto& [file, mark] : files) {
    if (!IsOurs(file, mark)) continue;
    std::error_code error;
    std::filesystem::remove(file, error);
    if (error) return {false, file.string() + ": " + error.message()};
  }
  RunCacheTools(dataHome);
  return {true, {}};
}

bool RunTool(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the call; the cast only meets
  // posix_spawnp's parameter type. The list must end with the null pointer added below.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself. Where a failed start shows up only as the
  // child's exit status 127, the last line gives the same false.
  if (spawned != 0) return false;
  int status = 0;
  // A signal can interrupt the wait while the tool is still running, so only EINTR leads to
  // another try.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A tool ended by a signal has no exit status and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace sorvel
