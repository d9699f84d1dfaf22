/*
 * Turns raw arguments into options and positionals, decides whether a path can be used as a song,
 * and gathers the notes and timing that the modes report about it. Problems come back as text,
 * empty when there is none, so the caller picks the wording around them and the exit code. The
 * file checks come before the readers: SongImageNotes and ReadSongTiming expect a path that
 * SongInputProblem has already accepted.
 */
#include "command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "settings/settings_store.h"
#include "songfiles/id666_tag.h"
#include "songfiles/song_kind.h"
#include "songfiles/spc_layout.h"

namespace sorvel::cli {

std::optional<std::string> ParsedArgs::Value(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

// Stops at the first bad option and leaves what was parsed so far in place, so callers must look
// at error before using options or positionals.
ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionRule>& rules) {
  ParsedArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as positionals.
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.positionals.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only long options split at the first '=': "--seconds=30" gives "--seconds" and "30", while
    // "-o=x" stays whole and matches no "-o" rule. "--rate=" passes an empty value on.
    if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const OptionRule* rule = nullptr;
    for (const auto& r : rules)
      if (r.name == name) rule = &r;
    if (!rule) {
      parsed.error = "unknown option '" + arg + "' (see --help)";
      return parsed;
    }
    if (rule->takesValue) {
      if (inlineValue) {
        parsed.options[name] = *inlineValue;
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, which lets "-o -" through but also
        // makes "--mono" the value in "--rate --mono". A repeated option keeps its last value.
        parsed.options[name] = args[++i];
      } else {
        parsed.error = "option '" + name + "' needs a value";
        return parsed;
      }
    } else {
      if (inlineValue) {
        parsed.error = "option '" + name + "' takes no value";
        return parsed;
      }
      parsed.options[name] = "";
    }
  }
  return parsed;
}

std::optional<long> ParseWholeNumber(const std::string& text) {
  // Nine digits end at 999999999, which fits even a 32-bit long, so strtol below cannot overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::strtol(text.c_str(), nullptr, 10);
}

std::string InputFileProblem(const std::string& path) {
  // Opened without waiting, so a FIFO with no writer cannot hold the check up;
  // its kind is then taken from the open file itself, not from the name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::strerror(errno);
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  // Saved before close, which may overwrite errno.
  const int statError = errno;
  ::close(fd);
  if (!known) return std::string("cannot be read (") + std::strerror(statError) + ")";
  // Opening a directory read-only succeeds, so directories are caught here and not by the open
  // above.
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(info.st_mode)) return "not a regular file (a FIFO, device or socket is never read)";
  return {};
}

std::string SongInputProblem(const std::string& path) {
  // The file itself is checked before its name, so a missing "song.txt" is reported as missing,
  // not as the wrong kind.
  if (std::string problem = InputFileProblem(path); !problem.empty()) return problem;
  switch (SongFileKindOf(path)) {
    case SongFileKind::kSpc:
    case SongFileKind::kState:
      return {};
    case SongFileKind::kArchive:
      return "is an archive; extract the song from it first";
    case SongFileKind::kOther:
      break;
  }
  return "not an SPC file (.spc, .sp1-.sp9) or a ZSNES save state or movie (.zst, .zmv, ...)";
}

std::vector<std::string> SongImageNotes(const std::string& path) {
  std::vector<std::string> notes;
  if (SongFileKindOf(path) != SongFileKind::kSpc) return notes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return notes;
  char head[kSpcSignatureTextLength] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // A file too short to hold the signature counts as having none, and the length test keeps memcmp
  // from judging a partial read. Such a file gets both notes.
  if (got != kSpcSignatureTextLength || std::memcmp(head, kSpcSignature, kSpcSignatureTextLength) != 0)
    notes.push_back("no SPC signature");
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size < kSpcFileSize)
    notes.push_back(std::to_string(size) + " bytes, shorter than a song image: the rest is zero");
  return notes;
}

SongTiming ReadSongTiming(SettingsStore& user, const std::string& path) {
  // The length and fade readers leave scratch keys ("spclength", "time")
  // behind, so they get a store that lives in memory, holding the one choice
  // of the user's that the length depends on.
  SettingsStore scratch;
  scratch.WriteProfileString(kSettingsSection, "TimerFormat",
                             user.GetProfileString(kSettingsSection, "TimerFormat", "0"));
  SongTiming timing;
  timing.length = DecideSongLength(scratch, path);
  // Save states have no fade read, so fade_ms keeps its 0.
  if (timing.length.kind != SongLengthKind::kStateFile) timing.fade_ms = ReadFadeLength(scratch, path);
  return timing;
}

void PrintSongNotes(const std::string& path, const std::vector<std::string>& notes) {
  for (const std::string& note : notes) std::fprintf(stderr, "sorvel: %s: %s\n", path.c_str(), note.c_str());
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "sorvel: %s\n", message.c_str());
  return kExitUsage;
}

}  // namespace sorvel::cli
