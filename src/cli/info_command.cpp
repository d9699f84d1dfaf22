// sorvel --info FILE: the ID666 tag of a song file and the timing and title the player derives
// from it.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "terminal_text.h"
#include "settings/settings_store.h"
#include "songfiles/id666_tag.h"
#include "songfiles/song_kind.h"
#include "songfiles/song_title.h"

namespace sorvel::cli {
namespace {

void PrintLine(const char* label, std::string_view value) {
  if (value.empty()) {
    std::printf("%s\n", label);
  } else {
    std::printf("%-13s %s\n", label, TerminalSafe(value).c_str());
  }
}

std::string DumpedFromText(const SongTag& tag) {
  static const char* const kPrograms[] = {"unknown", "ZSNES", "SNES9x", "ZST2SPC"};
  if (tag.dumpedFrom) return std::to_string(*tag.dumpedFrom) + " (" + kPrograms[*tag.dumpedFrom] + ")";
  char text[32];
  std::snprintf(text, sizeof text, "none (byte $%02X)", tag.dumpedFromByte);
  return text;
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& args) {
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  const ParsedArgs parsed = ParseArgs(rest, {});
  if (!parsed.error.empty()) return UsageError(parsed.error);
  if (parsed.positionals.size() != 1) return UsageError("--info takes exactly one FILE (see --help)");
  const std::string& path = parsed.positionals[0];

  const SongFileRead read = ReadSongFile(path);
  if (const std::string problem = SongInputProblem(read); !problem.empty()) {
    std::fprintf(stderr, "sorvel: %s: %s\n", path.c_str(), problem.c_str());
    return kExitFailed;
  }
  const SongFile& song = *read.song;
  PrintSongNotes(path, SongImageNotes(song));

  SettingsStore& user = AppSettings();
  const bool displayName = IsSettingOn(user.GetProfileString(kSettingsSection, "DisName", "1"));
  const bool binaryLength = IsSettingOn(user.GetProfileString(kSettingsSection, "TimerFormat", "0"));

  const bool isStateFile = song.kind == SongFileKind::kState;

  PrintLine("File:", path);
  if (isStateFile) {
    PrintLine("Tag:", "none (ZSNES save state or movie)");
  } else {
    const SongTag& tag = song.tag;
    PrintLine("Song title:", tag.songTitle);
    PrintLine("Game title:", tag.gameTitle);
    PrintLine("Dumper:", tag.dumperName);
    PrintLine("Comments:", tag.comments);
    PrintLine("Dump date:", tag.dumpDate);
    PrintLine("Length text:", tag.lengthText);
    PrintLine("Fade text:", tag.fadeText);
    PrintLine("Artist:", tag.artist);
    PrintLine("Dumped from:", DumpedFromText(tag));
  }

  const SongTiming timing = ReadSongTiming(user, song);
  std::string lengthNote;
  if (timing.length.kind == SongLengthKind::kStateFile) {
    lengthNote = " (save states and movies)";
  } else if (timing.length.kind == SongLengthKind::kNoLength) {
    lengthNote = " (no length in the tag)";
  }
  lengthNote += binaryLength ? " [binary length form]" : " [text length form]";
  std::printf("%-13s %lld s%s\n", "Play length:", static_cast<long long>(timing.length.PlaySeconds()),
              lengthNote.c_str());
  if (!isStateFile) std::printf("%-13s %d ms\n", "Fade:", timing.fade_ms);

  const SongTitle title = SongTitleOf(song, displayName, TitleForm::kLoad);
  PrintLine("Title:", title.titleField);
  PrintLine("Caption:", title.caption);
  return kExitDone;
}

}  // namespace sorvel::cli
