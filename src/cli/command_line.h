// A small option parser shared by the command-line modes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "playback/song_length.h"
#include "songfiles/song_file.h"

namespace sorvel {
class SettingsStore;
}

namespace sorvel::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct OptionRule {
  std::string name;  // "--seconds"
  bool takesValue = false;
};

struct ParsedArgs {
  std::map<std::string, std::string> options;  // name -> value ("" for switches)
  std::vector<std::string> positionals;
  std::string error;  // non-empty: the one-line reason the command line is bad

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
};

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionRule>& rules);

// Whole decimal numbers only: "12" yes, "12x", "" and "-" no.
std::optional<long> ParseWholeNumber(const std::string& text);

// The one input check of --play, --render and --info, made on the one read of the file
// (ReadSongFile, which never reads a FIFO, device or socket): why the song cannot be used ("No
// such file or directory", "Is a directory", "not a regular file (...)", "cannot be read (...)",
// "is an archive; ...", "not an SPC file ..."), or empty when it is a song kind that was read.
std::string SongInputProblem(const SongFileRead& read);

// The part of that check that looks at the file, not its name: empty when path
// is a regular file that can be opened (the archive modes use it as well).
std::string InputFileProblem(const std::string& path);

// What the command line tells about a song file the player would take as it
// is: for an SPC file without the signature "no SPC signature", and for one
// shorter than a whole image "N bytes, shorter than a song image: the rest is
// zero". Empty for a whole SPC image and for save states.
std::vector<std::string> SongImageNotes(const SongFile& song);

// The song's length as the player decides it (with the "TimerFormat" of
// `user`, the user's profile) and its fade time, read without writing `user`.
struct SongTiming {
  SongLength length;
  int32_t fade_ms = 0;
};
SongTiming ReadSongTiming(SettingsStore& user, const SongFile& song);

// Prints "sorvel: FILE: NOTE" on stderr for each note.
void PrintSongNotes(const std::string& path, const std::vector<std::string>& notes);

// Prints "sorvel: <message>" on stderr and returns the usage exit code.
int UsageError(const std::string& message);

}  // namespace sorvel::cli
