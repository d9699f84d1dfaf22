#include "archive_command.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "command_line.h"
#include "commands.h"
#include "encoded_file.h"
#include "song_names.h"
#include "stop_signals.h"
#include "playlist/libarchive_reader.h"
#include "playlist/playlist_model.h"
#include "settings/settings_store.h"
#include "songfiles/song_kind.h"

extern char** environ;

namespace sorvel::cli {
namespace {

using playlist::ArchiveResult;

const std::vector<OptionRule> kInfoOptions = {};
const std::vector<OptionRule> kPlayOptions = {{"--seconds", true}, {"--core", true}};

// A fresh folder for the extracted songs, removed with them.
class ExtractionFolder {
 public:
  ExtractionFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "sorvel-set-XXXXXX").string();
    if (!error && ::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ExtractionFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ExtractionFolder(const ExtractionFolder&) = delete;
  ExtractionFolder& operator=(const ExtractionFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

int Failed(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "sorvel: %s: %s\n", what.c_str(), why.c_str());
  return kExitFailed;
}

std::string ResultText(ArchiveResult result, const std::string& detail) {
  std::string text = playlist::DescribeArchiveResult(result);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// The arguments of `mode` again, with the song and any -o value replaced.
std::vector<std::string> CommandFor(const std::string& mode, const std::string& song, const ParsedArgs& parsed,
                                    const std::vector<OptionRule>& rules, const std::string& output = {}) {
  std::vector<std::string> args{mode, song};
  for (const OptionRule& rule : rules) {
    const auto value = parsed.Value(rule.name);
    if (!value) continue;
    args.push_back(rule.name);
    if (rule.takesValue) args.push_back(rule.name == "-o" ? output : *value);
  }
  return args;
}

std::atomic<bool> playStopped{false};
extern "C" void OnPlayStop(int) { playStopped.store(true); }

// One song of the set played by a child sorvel, so that each song gets a fresh player and Ctrl+C
// (which reaches the child too) ends the set as well as the song.
int PlayInChild(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"sorvel"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t child = -1;
  if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, pointers.data(), environ) != 0) {
    return Failed("sorvel", "cannot start the player for the next song");
  }
  int status = 0;
  bool forwarded = false;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kExitFailed;
    if (playStopped.load() && !forwarded) {
      ::kill(child, SIGTERM);
      forwarded = true;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kExitFailed;
}

// Standard output was closed by its reader (`sorvel --info SET.rsn | head -1`): the set ends
// there as an ordinary end, so the extracted songs are removed as usual.
bool OutputClosed() { return std::fflush(stdout) != 0 || std::ferror(stdout) != 0; }

// A write to a closed pipe fails with EPIPE instead of ending the process, for as long as this
// lives, so the set's temporary folder is always removed.
class IgnoreBrokenPipe {
 public:
  IgnoreBrokenPipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_);
  }
  ~IgnoreBrokenPipe() { sigaction(SIGPIPE, &old_, nullptr); }
  IgnoreBrokenPipe(const IgnoreBrokenPipe&) = delete;
  IgnoreBrokenPipe& operator=(const IgnoreBrokenPipe&) = delete;

 private:
  struct sigaction old_ {};
};

void InstallPlayStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnPlayStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

std::optional<int> RunArchiveCommand(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  std::string mode = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (mode.empty() || mode[0] != '-') {
    rest = args;
    mode = "--play";
  }
  const std::vector<OptionRule>* rules = nullptr;
  if (mode == "--info") rules = &kInfoOptions;
  if (mode == "--play") rules = &kPlayOptions;
  if (mode == "--render") rules = &kRenderOptions;
  if (!rules) return std::nullopt;
  const ParsedArgs parsed = ParseArgs(rest, *rules);
  // A bad command line is the song command's to report.
  if (!parsed.error.empty() || parsed.positionals.size() != 1) return std::nullopt;
  const std::string& archive = parsed.positionals[0];
  if (SongFileKindOf(archive) != SongFileKind::kArchive) return std::nullopt;
  // A name that only looks like an archive's (a folder, a FIFO, a missing file) gets the same
  // refusal from the song command as any other input.
  if (!InputFileProblem(archive).empty()) return std::nullopt;

  // The archive is read first, so a damaged one is reported as such whatever else is wrong.
  playlist::LibArchiveReader reader;
  const playlist::ArchiveListing listing = reader.ListArchive(archive);
  if (listing.result != ArchiveResult::kOk) return Failed(archive, ResultText(listing.result, listing.detail));

  std::filesystem::path outputFolder;
  OutputFormat format = OutputFormat::kWav;
  if (mode == "--render") {
    if (const auto named = parsed.Value("--format")) {
      const auto chosen = OutputFormatNamed(*named);
      if (!chosen) return std::nullopt;  // the song command names the bad format
      format = *chosen;
    }
    const auto output = parsed.Value("-o");
    if (!output || output->empty()) return UsageError("--render needs -o DIR/ for the songs of an archive");
    std::error_code error;
    if (*output == "-" || (output->back() != '/' && !std::filesystem::is_directory(*output, error))) {
      return UsageError("with an archive, -o names a folder (DIR/) that gets one file per song");
    }
    outputFolder = *output;
  }

  // Both before the folder exists: neither a closed output nor Ctrl+C can leave it behind.
  IgnoreBrokenPipe brokenPipe;
  std::optional<StopSignals> interrupts;
  if (mode != "--play") interrupts.emplace();
  ExtractionFolder scratch;
  if (scratch.Path().empty()) return Failed(archive, "no temporary folder for the songs");
  SettingsStore mailbox;  // the playlist's requests stay in memory
  mailbox.WriteProfileString(kSettingsSection, "ArchiveDirectory", scratch.Path().string());
  playlist::PlaylistModel model(mailbox, reader);
  model.OpenArchive(archive);
  if (const std::string skipped = playlist::DescribeSkipped(model.Skipped()); !skipped.empty())
    std::fprintf(stderr, "sorvel: %s: %s\n", archive.c_str(), skipped.c_str());
  if (model.Rows().empty()) return Failed(archive, "the archive holds no songs");
  if (!outputFolder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(outputFolder, error);
    if (error) return Failed(outputFolder.string(), "cannot be made (" + error.message() + ")");
  }
  if (mode == "--play") InstallPlayStopHandlers();

  int status = kExitDone;
  std::set<std::string> namesTaken;
  model.Select(0);
  std::optional<playlist::PlayOutcome> song = model.PlaySelection();
  for (size_t row = 0; song && row < model.Rows().size(); ++row) {
    const std::string& entry = model.Rows()[row];
    if (StopSignals::Requested()) return Failed(archive, "interrupted");
    if (song->extraction != ArchiveResult::kOk) {
      status = Failed(archive + ": " + entry, ResultText(song->extraction, {}));
    } else if (mode == "--info") {
      if (row > 0) std::printf("\n");
      std::printf("%-13s %s\n", "Entry:", entry.c_str());
      std::fflush(stdout);
      if (RunInfoCommand(CommandFor(mode, song->path, parsed, *rules)) != kExitDone) status = kExitFailed;
      if (OutputClosed()) break;
    } else if (mode == "--render") {
      // A WAV keeps the entry's own name (and sub-folders); a tagged file is named as music
      // players list it, by its track number and title.
      const int track = static_cast<int>(row + 1);
      std::filesystem::path file = outputFolder / (entry + ".wav");
      if (format != OutputFormat::kWav) {
        const EncodedTags tags = SongTagsFor(song->path, track);
        file = outputFolder /
               SetSongFileName(std::stoi(tags.track), tags.title, OutputFormatExtension(format), namesTaken);
      }
      std::error_code error;
      std::filesystem::create_directories(file.parent_path(), error);
      const int rendered =
          RunRenderCommand(CommandFor(mode, song->path, parsed, *rules, file.string()), RenderContext{track});
      // A render that fails (a full disk, Ctrl+C) ends the set.
      if (rendered != kExitDone) return rendered;
    } else {
      std::printf("[%zu/%zu] %s\n", row + 1, model.Rows().size(), entry.c_str());
      if (OutputClosed()) break;
      const int played = PlayInChild(CommandFor(mode, song->path, parsed, *rules));
      if (played != kExitDone) status = played;
      if (playStopped.load()) break;
    }
    if (row + 1 == model.Rows().size()) break;  // the set is done; the playlist itself would wrap
    // The end of a song asks the playlist for the next row, as the player does.
    mailbox.WriteProfileString(kSettingsSection, "Next", "1");
    song = model.HandleNext();
  }
  return status;
}

}  // namespace sorvel::cli
