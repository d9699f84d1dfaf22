// sorvel --info FILE: the ID666 tag of a song file and the timing and title the player derives
// from it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "settings/settings_store.h"
#include "songfiles/id666_tag.h"
#include "songfiles/song_kind.h"
#include "songfiles/song_title.h"

namespace sorvel::cli {
namespace {

// Tag texts come from the file: control characters (C0, DEL and C1) are shown as '?' so that a
// tag cannot drive the terminal.
std::string Printable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';
      ++i;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

void PrintLine(const char* label, std::string_view value) {
  if (value.empty()) {
    std::printf("%s\n", label);
  } else {
    std::printf("%-13s %s\n", label, Printable(value).c_str());
  }
}

std::string DumpedFromText(const SongTag& tag) {
  static const char* const kPrograms[] = {"unknown", "ZSNES", "SNES9x", "ZST2SPC"};
  if (tag.dumpedFrom) return std::to_string(*tag.dumpedFrom) + " (" + kPrograms[*tag.dumpedFrom] + ")";
  char text[32];
  std::snprintf(text, sizeof text, "none (byte $%02X)", tag.dumpedFromByte);
  return text;
}

// Why `path` cannot be read as a song file, or empty when it can.
std::string UnreadableReason(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info {};
  std::string reason;
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
  }
  ::close(fd);
  return reason;
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& args) {
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  const ParsedArgs parsed = ParseArgs(rest, {});
  if (!parsed.error.empty()) return UsageError(parsed.error);
  if (parsed.positionals.size() != 1) return UsageError("--info takes exactly one FILE (see --help)");
  const std::string& path = parsed.positionals[0];

  if (const std::string reason = UnreadableReason(path); !reason.empty()) {
    std::fprintf(stderr, "sorvel: %s: %s\n", path.c_str(), reason.c_str());
    return kExitFailed;
  }

  // The user's choices are read but the profile is never written: the length and fade readers
  // leave scratch keys ("spclength", "time") behind, so they get a store that lives in memory.
  SettingsStore& user = AppSettings();
  SettingsStore scratch;
  scratch.WriteProfileString(kSettingsSection, "TimerFormat",
                             user.GetProfileString(kSettingsSection, "TimerFormat", "0"));
  const bool displayName = IsSettingOn(user.GetProfileString(kSettingsSection, "DisName", "1"));
  const bool binaryLength = IsSettingOn(scratch.GetProfileString(kSettingsSection, "TimerFormat", "0"));

  const SongFileKind kind = SongFileKindOf(path);
  const bool isStateFile = kind == SongFileKind::kState;

  PrintLine("File:", path);
  if (isStateFile) {
    PrintLine("Tag:", "none (ZSNES save state or movie)");
  } else {
    const SongTag tag = ReadSongTag(path);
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

  // ReadPlayLength gives the last second before the end; the song plays one more.
  const int32_t lastSecond = ReadPlayLength(scratch, path, isStateFile);
  const int64_t playSeconds = int64_t{lastSecond} + 1;
  std::string lengthNote;
  if (isStateFile) {
    lengthNote = " (save states and movies)";
  } else if (playSeconds == kUnlimitedPlayLength) {
    lengthNote = " (no length in the tag)";
  }
  lengthNote += binaryLength ? " [binary length form]" : " [text length form]";
  std::printf("%-13s %lld s%s\n", "Play length:", static_cast<long long>(playSeconds), lengthNote.c_str());
  if (!isStateFile) std::printf("%-13s %d ms\n", "Fade:", ReadFadeLength(scratch, path));

  const SongTitle title = SongTitleOf(path, displayName, TitleForm::kLoad);
  PrintLine("Title:", title.titleField);
  PrintLine("Caption:", title.caption);
  return kExitDone;
}

}  // namespace sorvel::cli
