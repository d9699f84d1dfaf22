// The sorvel command: the headless front end over playback and the song files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive_command.h"
#include "command_line.h"
#include "commands.h"
#include "library_command.h"
#include "ui/player_app.h"

namespace {

const char kUsage[] =
    "Usage: sorvel [FILE]\n"
    "       sorvel --play FILE [--seconds N] [--core 0|1|2]\n"
    "       sorvel --render FILE -o OUT.wav [--seconds N] [--rate HZ] [--bits 8|16]\n"
    "                                       [--mono] [--speed N]\n"
    "       sorvel --info FILE\n"
    "       sorvel --library add DIR... | remove DIR | folders | scan | find WORDS... [--json]\n"
    "       sorvel --help | --version\n"
    "\n"
    "Plays SNES sound dumps: SPC files (.spc, .sp1-.sp9) and ZSNES save states and\n"
    "movies (.zst, .zs1-.zs9, .zmv, .zm1-.zm9), by emulating the SNES sound unit.\n"
    "\n"
    "  FILE             open the player window and play FILE (needs a desktop)\n"
    "  --play FILE      play through the audio device; Ctrl+C stops\n"
    "  --render FILE    write the song to a WAV file as fast as the machine allows\n"
    "    -o OUT.wav       the WAV file to write (- for standard output)\n"
    "    --seconds N      length (default: the tag's length and fade, else 180)\n"
    "    --rate HZ        8000, 16000, 23900, 32000 (default), 44100 or 48000\n"
    "    --bits 8|16      sample width (default 16)\n"
    "    --mono           one channel instead of two\n"
    "    --speed N        emulation steps per 10 ms, the tempo (default 640)\n"
    "  --info FILE      show the ID666 tag and the timing the player derives from it\n"
    "  --library        the song library ($XDG_DATA_HOME/sorvel/library.db):\n"
    "    add DIR...       add folders (their sub-folders and the songs inside sets too)\n"
    "    remove DIR       forget a folder and its songs\n"
    "    folders          list the folders with their number of songs\n"
    "    scan             read what is new or changed, forget what is gone\n"
    "    find WORDS...    songs whose title, game, artist, ... has words starting so\n"
    "                     (title, game, length, path); --json for scripts\n"
    "  A song inside a set is named SET.rsn:ENTRY, for --play, --render and --info.\n"
    "\n"
    "Environment: SORVEL_AUDIO=pulse|null|wav:PATH chooses the audio device.\n"
    "Exit status: 0 done, 1 the work failed, 2 bad command line.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace sorvel::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  // No option: the player window, on FILE when one is given.
  if (args.empty() || args[0].size() < 2 || args[0][0] != '-') return sorvel::ui::RunPlayerApp(argc, argv);
  const std::string& mode = args[0];
  if (mode == "--help" || mode == "-h") {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }
  if (mode == "--version") {
    std::printf("sorvel %s\n", SORVEL_VERSION);
    return kExitDone;
  }
  if (mode == "--library") return RunLibraryCommand(args);
  if (const auto status = RunSetEntryCommand(args)) return *status;
  if (const auto status = RunArchiveCommand(args)) return *status;
  if (mode == "--render") return RunRenderCommand(args);
  if (mode == "--play") return RunPlayCommand(args);
  if (mode == "--info") return RunInfoCommand(args);
  return UsageError("unknown option '" + mode + "' (see --help)");
}
