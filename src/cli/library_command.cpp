/*
 * Manages the song library from the command line and lets a song inside a set be played, rendered
 * or described as if it were a file of its own. RunLibraryCommand checks the command word, opens
 * the store once and hands it to one helper per command, which prints results on stdout and
 * returns the exit status. RunSetEntryCommand works without the store: it finds an argument that
 * names a set and an entry, extracts that entry into a temporary folder, puts the new path in its
 * place and calls the ordinary command. The temporary folder has to outlive that call. Errors go
 * to stderr through Failed, whose result serves as the exit status.
 */
#include "library_command.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "command_line.h"
#include "commands.h"
#include "library/library_scanner.h"
#include "library/library_store.h"
#include "playlist/libarchive_reader.h"
#include "stop_signals.h"
#include "terminal_text.h"

namespace sorvel::cli {
namespace {

using library::LibraryStore;

constexpr char kLibraryUsage[] =
    "--library add DIR... | remove DIR | folders | scan | find WORDS... [--json] (see --help)";

// Both parts can carry file names or text from files, so each goes through TerminalSafe before it
// reaches the terminal. Returning the status lets callers report and leave in one statement, or
// keep the status and go on as Add does.
int Failed(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "sorvel: %s: %s\n", TerminalSafe(what).c_str(), TerminalSafe(why).c_str());
  return kExitFailed;
}

// A null result means the library could not be opened, and the caller just returns kExitFailed
// without adding a message of its own.
std::unique_ptr<LibraryStore> OpenLibrary() {
  std::string error;
  const auto path = library::DefaultLibraryPath(&error);
  if (!path) {
    Failed("library", error);
    return nullptr;
  }
  auto outcome = LibraryStore::Open(*path);
  // A message is printed whether or not a store came with it, so an open that succeeds can still
  // tell the user something.
  if (!outcome.message.empty()) std::fprintf(stderr, "sorvel: %s\n", TerminalSafe(outcome.message).c_str());
  // The store is a member of a local object, which a plain return would try to copy; a unique_ptr
  // cannot be copied, so the move is spelled out.
  return std::move(outcome.store);
}

// A folder as the library keeps it: absolute, its links resolved, no trailing '/'.
std::optional<std::string> FolderPath(const std::string& given, std::string& problem) {
  std::error_code error;
  // canonical needs the path to exist, so a missing folder ends here with the system's own reason,
  // before the folder test below.
  const std::filesystem::path real = std::filesystem::canonical(given, error);
  if (error) {
    problem = error.message();
    return std::nullopt;
  }
  if (!std::filesystem::is_directory(real, error)) {
    problem = "not a folder";
    return std::nullopt;
  }
  return real.string();
}

int Add(LibraryStore& store, const std::vector<std::string>& folders) {
  if (folders.empty()) return UsageError("--library add needs at least one DIR");
  // The status starts as done and is set to failed by a bad folder, never back. With two folders
  // of which the first is missing, the second is still added and the command exits with
  // kExitFailed.
  int status = kExitDone;
  for (const std::string& given : folders) {
    std::string problem;
    const auto path = FolderPath(given, problem);
    if (!path) {
      status = Failed(given, problem);
      continue;
    }
    std::string message;
    if (!store.AddFolder(*path, &message)) {
      status = Failed(*path, message);
    } else if (!message.empty()) {
      // A success that comes with a message prints that message instead of the "Added" line.
      std::printf("%s\n", TerminalSafe(message).c_str());
    } else {
      std::printf("Added %s (sorvel --library scan reads its songs)\n",
                  TerminalSafe(library::DisplayText(*path)).c_str());
    }
  }
  return status;
}

int Remove(LibraryStore& store, const std::vector<std::string>& folders) {
  if (folders.size() != 1) return UsageError("--library remove needs exactly one DIR");
  // A folder that is gone from the disk can still be removed from the library by its old name.
  std::string problem;
  // When FolderPath fails, the name is made absolute and tidied as text alone, without asking the
  // disk: "old/../music" given in /home/u becomes /home/u/music. Links are not resolved on this
  // route, so the result has to match the path as the library keeps it.
  std::string path =
      FolderPath(folders[0], problem).value_or(std::filesystem::absolute(folders[0]).lexically_normal().string());
  if (!store.RemoveFolder(path)) return Failed(folders[0], "not a folder of the library (see --library folders)");
  std::printf("Removed %s\n", TerminalSafe(library::DisplayText(path)).c_str());
  return kExitDone;
}

// Prints one folder per line with a tab before the count. A library without folders prints nothing
// and still counts as success.
int ListFolders(LibraryStore& store) {
  for (const library::FolderInfo& folder : store.Folders()) {
    std::printf("%s\t%s songs\n", TerminalSafe(library::DisplayText(folder.path)).c_str(),
                library::CountText(folder.songs).c_str());
  }
  return kExitDone;
}

// "[#####     ] 1,234 of 5,678 name" on one line of a terminal.
class ScanProgressLine {
 public:
  // When stderr is redirected to a file or a pipe, nothing is drawn, so logs stay free of carriage
  // returns and escape codes.
  ScanProgressLine() : shown_(isatty(STDERR_FILENO) == 1) {}
  void Show(const library::ScanProgress& progress) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Draws at most ten times a second. Calls in between are dropped rather than queued, so the
    // last song of a scan may never be shown.
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    constexpr int kWidth = 30;
    // A total of zero gives an empty bar instead of a division by zero. With 1,234 of 5,678 done,
    // 1234 * 30 / 5678 is 6, so six marks and 24 spaces are printed.
    const int filled = progress.total ? static_cast<int>(progress.done * kWidth / progress.total) : 0;
    std::string name = TerminalSafe(progress.name);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.size() > 40) name = name.substr(0, 40);
    // The precision takes the first `filled` characters of the row of marks, and the empty string
    // padded to the remaining width keeps the bracket in place. "\r" goes back to the line start
    // and "\x1b[K" clears what a longer earlier name left behind.
    std::fprintf(stderr, "\r[%.*s%*s] %s of %s %s\x1b[K", filled, "##############################", kWidth - filled, "",
                 library::CountText(static_cast<int64_t>(progress.done)).c_str(),
                 library::CountText(static_cast<int64_t>(progress.total)).c_str(), name.c_str());
    drawn_ = true;
  }
  // Wipes the bar so that what is printed next starts on an empty line. Without a drawn bar it
  // writes nothing.
  void End() {
    if (drawn_) std::fprintf(stderr, "\r\x1b[K");
    drawn_ = false;
  }

 private:
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

int Scan(LibraryStore& store) {
  if (store.Folders().empty()) return Failed("library", "no folders yet (add one with sorvel --library add DIR)");
  StopSignals stop;
  ScanProgressLine line;
  library::ScanOptions options;
  // The callback holds `line` by reference, so `line` has to stay alive until ScanLibrary returns.
  options.progress = [&](const library::ScanProgress& progress) { line.Show(progress); };
  // The scan asks this callback whether to stop; a stop request is how Ctrl+C reaches it.
  options.cancelled = [] { return StopSignals::Requested(); };
  playlist::LibArchiveReader reader;
  const library::ScanSummary summary = library::ScanLibrary(store, reader, options);
  // The bar has to go before the report, since stdout and stderr often share one terminal.
  line.End();
  const std::vector<library::Problem> problems = store.Problems();
  for (const library::Problem& problem : problems) {
    std::printf("Problem: %s: %s\n",
                TerminalSafe(library::DisplayText(library::SongLocation(problem.path, problem.entry))).c_str(),
                TerminalSafe(problem.reason).c_str());
  }
  // The counts are printed before the error and cancel checks, so a scan that ended early still
  // tells what it did. The problem count is the number of problems the store lists after the scan.
  std::printf("%s songs added, %s changed, %s removed, %s problems; %s songs in the library\n",
              library::CountText(summary.added).c_str(), library::CountText(summary.changed).c_str(),
              library::CountText(summary.removed).c_str(),
              library::CountText(static_cast<int64_t>(problems.size())).c_str(),
              library::CountText(store.SongCount()).c_str());
  if (!summary.error.empty()) return Failed("library", "the scan stopped: " + summary.error);
  if (summary.cancelled) return Failed("library", "the scan was stopped; what it read is kept");
  return kExitDone;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : library::DisplayText(text)) {
    // Where char is signed, bytes of 0x80 and above are negative and would pass the "< 0x20" test.
    // The cast keeps them out of it, so UTF-8 text goes through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (u < 0x20) {
      // An escape is six characters and a terminating zero, which fits in eight bytes.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

int Find(LibraryStore& store, const std::vector<std::string>& words, bool json) {
  std::string text;
  // Joins the words with single spaces into one search text, so `find star road` and `find "star
  // road"` search for the same thing.
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  const std::vector<library::SongRecord> songs = store.Search({text});
  if (json) std::printf("[");
  bool first = true;
  for (const library::SongRecord& song : songs) {
    const std::string location = library::SongLocation(song.path, song.entry);
    if (json) {
      // Each object after the first puts a comma before itself, so no comma trails the last one.
      // The strings come out of JsonString with their quotes, which is why the format has none
      // around %s.
      std::printf(
          "%s\n  {\"title\": %s, \"game\": %s, \"artist\": %s, \"length_seconds\": %d, \"ost_disc\": %d, "
          "\"ost_track\": %d, \"path\": %s, \"entry\": %s, \"location\": %s}",
          first ? "" : ",", JsonString(library::ShownTitle(song)).c_str(), JsonString(song.tags.game).c_str(),
          JsonString(song.tags.artist).c_str(), song.tags.lengthSeconds, song.tags.ostDisc, song.tags.ostTrack,
          JsonString(song.path).c_str(), JsonString(song.entry).c_str(), JsonString(location).c_str());
    } else {
      std::printf("%s\t%s\t%s\t%s\n", TerminalSafe(library::ShownTitle(song)).c_str(),
                  TerminalSafe(song.tags.game).c_str(), library::LengthText(song.tags.lengthSeconds).c_str(),
                  TerminalSafe(library::DisplayText(location)).c_str());
    }
    first = false;
  }
  // An empty result prints "[]" on one line; otherwise the closing bracket gets a line of its own.
  if (json) std::printf("%s]\n", songs.empty() ? "" : "\n");
  return kExitDone;
}

// A fresh folder, removed with everything in it.
class TemporaryFolder {
 public:
  // mkdtemp replaces the X characters in the buffer it is given, so `pattern` has to be writable
  // and holds the real name afterwards. On failure path_ stays empty, which callers must check
  // before using the folder.
  TemporaryFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "sorvel-song-XXXXXX").string();
    if (!error && ::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// "SET.rsn:entry" split where the part before the colon is a set file; nothing when `text` names
// a file itself (a colon may be part of a real name) or holds no such set.
std::optional<std::pair<std::string, std::string>> SplitSetEntry(const std::string& text) {
  struct stat info {};
  if (::stat(text.c_str(), &info) == 0) return std::nullopt;
  // Tries the colons from left to right, since a set's own name may contain one. For
  // "a:b.rsn:song.spc" the part "a" is no set, so the next colon gives the set "a:b.rsn" and the
  // entry "song.spc".
  for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
    const std::string set = text.substr(0, colon);
    // A colon at the very end leaves no entry name, so "SET.rsn:" is not taken as a song.
    if (library::ScanKindOf(set) != library::ScanKind::kSet || colon + 1 == text.size()) continue;
    if (::stat(set.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return std::make_pair(set, text.substr(colon + 1));
  }
  return std::nullopt;
}

}  // namespace

int RunLibraryCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) return UsageError(std::string("--library needs a command: ") + kLibraryUsage);
  const std::string& command = args[1];
  std::vector<std::string> rest(args.begin() + 2, args.end());
  bool json = false;
  if (command == "find") {
    // Takes --json out wherever it stands among the words and notes that it was there. This
    // happens for `find` alone; the other commands see it as an ordinary argument.
    std::erase_if(rest, [&](const std::string& arg) { return arg == "--json" ? (json = true) : false; });
    if (rest.empty()) return UsageError("--library find needs at least one word");
  } else if (command != "add" && command != "remove" && command != "folders" && command != "scan") {
    return UsageError("unknown library command '" + command + "': " + kLibraryUsage);
  }
  // Checked before the store is opened, so a mistyped command never touches the library.
  if ((command == "folders" || command == "scan") && !rest.empty()) {
    return UsageError("--library " + command + " takes no arguments");
  }
  auto store = OpenLibrary();
  if (!store) return kExitFailed;
  if (command == "add") return Add(*store, rest);
  if (command == "remove") return Remove(*store, rest);
  if (command == "folders") return ListFolders(*store);
  if (command == "scan") return Scan(*store);
  // The command word was checked above, so `find` is the one left here.
  return Find(*store, rest, json);
}

std::optional<int> RunSetEntryCommand(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& mode = args[0];
  if (mode != "--play" && mode != "--render" && mode != "--info") return std::nullopt;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i - 1] == "-o") continue;  // an output name is never a song
    // Options and their values pass through here too; without a colon that follows a set's name
    // they are skipped. The first argument that names a song in a set is the one used.
    const auto split = SplitSetEntry(args[i]);
    if (!split) continue;
    const auto& [set, entry] = *split;
    // Lives until this function returns, which is after the command below has finished with the
    // extracted file. The early returns remove the folder as well.
    TemporaryFolder folder;
    if (folder.Path().empty()) return Failed(args[i], "no temporary folder for the song");
    playlist::LibArchiveReader reader;
    const playlist::ExtractOutcome extracted = reader.ExtractFromArchive(set, entry, folder.Path());
    if (!extracted.Succeeded()) {
      std::string why = playlist::DescribeArchiveResult(extracted.result);
      if (!extracted.detail.empty()) why += " (" + extracted.detail + ")";
      return Failed(args[i], why);
    }
    // The rest of the arguments keep their places, so options such as -o reach the command
    // unchanged.
    std::vector<std::string> rewritten = args;
    rewritten[i] = extracted.path.string();
    if (mode == "--play") return RunPlayCommand(rewritten);
    if (mode == "--render") return RunRenderCommand(rewritten);
    return RunInfoCommand(rewritten);
  }
  return std::nullopt;
}

}  // namespace sorvel::cli
