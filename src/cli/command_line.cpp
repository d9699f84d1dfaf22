/*
 * Turns the arguments of the command-line modes into options and positionals, and gives those
 * modes shared checks, notes and timing for a song file. ParseArgs stops at the first bad argument
 * and reports it through ParsedArgs::error, so a caller must test that field before using the
 * rest. The song helpers work on a read the caller already holds, apart from InputFileProblem,
 * which makes its own. PrintSongNotes and UsageError write to stderr.
 */
#include "command_line.h"

#include <cstdio>
#include <cstdlib>

#include "settings/settings_store.h"
#include "songfiles/song_file.h"
#include "songfiles/spc_layout.h"

namespace sorvel::cli {

std::optional<std::string> ParsedArgs::Value(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionRule>& rules) {
  ParsedArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters and counts as a positional, while "--" alone is
    // looked up as an option name.
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.positionals.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only long options split at "=": "--seconds=5" gives the name "--seconds" and the value "5",
    // while "-o=x" keeps its whole text as the name.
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
        // The next argument becomes the value even when it starts with "-", and ++i keeps it from
        // being parsed again.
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
  // At most nine digits, so the largest value, 999999999, fits even a 32-bit long and strtol
  // cannot overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::strtol(text.c_str(), nullptr, 10);
}

std::string InputFileProblem(const std::string& path) {
  // Opened the way every song is read (without waiting, regular files only), reading nothing.
  const SongFileRead read = ReadSongFile(path);
  return read.song ? std::string() : read.error;
}

std::string SongInputProblem(const SongFileRead& read) {
  return read.song ? SongKindProblem(read.song->kind) : read.error;
}

std::vector<std::string> SongImageNotes(const SongFile& song) {
  std::vector<std::string> notes;
  if (song.kind != SongFileKind::kSpc) return notes;
  if (!HasSpcSignature(song)) notes.push_back("no SPC signature");
  if (song.bytes.size() < kSpcFileSize)
    notes.push_back(std::to_string(song.bytes.size()) + " bytes, shorter than a song image: the rest is zero");
  return notes;
}

SongTiming ReadSongTiming(SettingsStore& user, const SongFile& song) {
  // The length and fade rules leave scratch keys ("spclength", "time")
  // behind, so they get a store that lives in memory, holding the one choice
  // of the user's that the length depends on.
  SettingsStore scratch;
  scratch.WriteProfileString(kSettingsSection, "TimerFormat",
                             user.GetProfileString(kSettingsSection, "TimerFormat", "0"));
  SongTiming timing;
  timing.length = DecideSongLength(scratch, song);
  // A state file gets no fade decision and keeps fade_ms at 0.
  if (timing.length.kind != SongLengthKind::kStateFile) timing.fade_ms = DecideFadeLength(scratch, song);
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
