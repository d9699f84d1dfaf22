// sorvel --info FILE: the ID666 tag and the extended (xid6) tag of a song file, and the timing
// and title the player derives from them.
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "terminal_text.h"
#include "settings/settings_store.h"
#include "songfiles/song_file.h"
#include "songfiles/song_title.h"

namespace sorvel::cli {
namespace {

// Pads the label to 13 columns so that the values line up, and passes the value through
// TerminalSafe because much of it is text taken from the song file. An empty value prints the
// label alone, without trailing blanks.
void PrintLine(const char* label, std::string_view value) {
  if (value.empty()) {
    std::printf("%s\n", label);
  } else {
    std::printf("%-13s %s\n", label, TerminalSafe(value).c_str());
  }
}

// A set dumpedFrom indexes the table directly, so it must be 0 to 3; when it is not set, the raw
// byte is shown in hex instead.
std::string DumpedFromText(const SongTag& tag) {
  static const char* const kPrograms[] = {"unknown", "ZSNES", "SNES9x", "ZST2SPC"};
  if (tag.dumpedFrom) return std::to_string(*tag.dumpedFrom) + " (" + kPrograms[*tag.dumpedFrom] + ")";
  char text[32];
  std::snprintf(text, sizeof text, "none (byte $%02X)", tag.dumpedFromByte);
  return text;
}

std::string Seconds(uint32_t ticks) {
  char text[32];
  // Whole seconds come from the division and milliseconds from its remainder, multiplied by 1000
  // before dividing so the fraction is not lost. One and a half times kXid6TicksPerSecond gives
  // "1.500 s"; anything below a millisecond is cut off.
  std::snprintf(text, sizeof text, "%u.%03u s", ticks / kXid6TicksPerSecond,
                (ticks % kXid6TicksPerSecond) * 1000 / kXid6TicksPerSecond);
  return text;
}

// The date dumped, kept as the number yyyymmdd.
std::string DateText(uint32_t date) {
  char text[32];
  // 19950311 splits into 1995, then 199503 % 100 = 3, then 11, and prints as "1995-03-11".
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", date / 10000, date / 100 % 100, date % 100);
  return text;
}

std::string EmulatorText(uint8_t emulator) {
  static const char* const kPrograms[] = {"unknown", "ZSNES", "Snes9x", "ZST2SPC"};
  std::string text = std::to_string(emulator);
  // A number beyond the table is printed without a name, so 7 gives just "7".
  if (emulator < std::size(kPrograms)) text.append(" (").append(kPrograms[emulator]).append(")");
  return text;
}

// The track number in the high byte, and a letter (a second part of one track) in the low one.
std::string TrackText(uint16_t track) {
  std::string text = std::to_string(track >> 8);
  const char letter = static_cast<char>(track & 0xFF);
  // Only a printable ASCII low byte is added: 0x0341 gives "3A" and 0x0300 gives "3".
  if (letter >= ' ' && letter <= '~') text += letter;
  return text;
}

std::string MutedText(uint8_t voices) {
  char text[16];
  std::snprintf(text, sizeof text, "$%02X", voices);
  std::string out = text;
  if (voices == 0) return out + " (none)";
  out += " (voices";
  // Bit 0 stands for voice 1, so 0x05 gives "$05 (voices 1 3)".
  for (int voice = 0; voice < 8; ++voice)
    if (voices & (1 << voice)) out.append(" ").append(std::to_string(voice + 1));
  return out + ")";
}

std::string AmplificationText(uint32_t gain) {
  char text[32];
  // The gain is 16.16 fixed point: the high half is the whole part and the low half is scaled to
  // thousandths. 0x00018000 gives 1 and 0x8000 * 1000 >> 16 = 500, so "1.500".
  std::snprintf(text, sizeof text, "%u.%03u", gain >> 16, static_cast<unsigned>((gain & 0xFFFF) * 1000ull >> 16));
  return text;
}

// Prints nothing for an absent item, but a present zero still gets its line. T is deduced from
// both the optional and the formatter, so the two must agree exactly, which is why Number8 and
// Number16 are separate functions.
template <typename T>
void PrintIf(const char* label, const std::optional<T>& value, std::string (*text)(T)) {
  if (value) PrintLine(label, text(*value));
}
// A present but empty string still prints its label.
void PrintIf(const char* label, const std::optional<std::string>& value) {
  if (value) PrintLine(label, *value);
}
std::string Number8(uint8_t value) { return std::to_string(value); }
std::string Number16(uint16_t value) { return std::to_string(value); }

void PrintXid6(const Xid6Tag& tag) {
  std::printf("Extended tag (xid6):\n");
  PrintIf("  Song:", tag.song);
  PrintIf("  Game:", tag.game);
  PrintIf("  Artist:", tag.artist);
  PrintIf("  Dumper:", tag.dumper);
  PrintIf("  Date:", tag.date, DateText);
  PrintIf("  Emulator:", tag.emulator, EmulatorText);
  PrintIf("  Comments:", tag.comments);
  PrintIf("  OST title:", tag.ostTitle);
  PrintIf("  OST disc:", tag.ostDisc, Number8);
  PrintIf("  OST track:", tag.ostTrack, TrackText);
  PrintIf("  Publisher:", tag.publisher);
  PrintIf("  Copyright:", tag.copyrightYear, Number16);
  PrintIf("  Intro:", tag.introTicks, Seconds);
  PrintIf("  Loop:", tag.loopTicks, Seconds);
  PrintIf("  End:", tag.endTicks, Seconds);
  PrintIf("  Fade:", tag.fadeTicks, Seconds);
  PrintIf("  Muted:", tag.mutedVoices, MutedText);
  PrintIf("  Loop count:", tag.loopCount, Number8);
  PrintIf("  Amplify:", tag.amplification, AmplificationText);
}

// The extended tag's lengths, shown beside the player's own (the ID666 one, which is what plays).
std::string Xid6LengthsText(const Xid6Tag& tag) {
  std::vector<std::string> parts;
  auto add = [&](const char* name, const std::optional<uint32_t>& ticks) {
    if (ticks) parts.push_back(std::string(name).append(Seconds(*ticks)));
  };
  add("intro ", tag.introTicks);
  add("loop ", tag.loopTicks);
  add("end ", tag.endTicks);
  add("fade ", tag.fadeTicks);
  if (tag.loopCount) parts.push_back(std::string("loop count ").append(std::to_string(*tag.loopCount)));
  std::string text;
  for (const std::string& part : parts) {
    // The separator goes in front of every part but the first, so absent items leave no stray
    // commas, and a tag without any of them gives an empty string.
    if (!text.empty()) text.append(", ");
    text.append(part);
  }
  return text;
}

}  // namespace

// Reads the file once and prints everything from that one read: first the tags as stored, then the
// length, fade and title derived from them. Bad usage and unusable input return before anything
// reaches stdout.
int RunInfoCommand(const std::vector<std::string>& args) {
  // Drops the mode flag; the test for empty args keeps the iterator from moving past the end.
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  // With no rules, every option is refused, and so is a file name that starts with "-" unless it
  // is given as "./-name".
  const ParsedArgs parsed = ParseArgs(rest, {});
  if (!parsed.error.empty()) return UsageError(parsed.error);
  if (parsed.positionals.size() != 1) return UsageError("--info takes exactly one FILE (see --help)");
  const std::string& path = parsed.positionals[0];

  const SongFileRead read = ReadSongFile(path);
  // SongInputProblem returns read.error when there is no song, so an empty result is what allows
  // read.song to be dereferenced below.
  if (const std::string problem = SongInputProblem(read); !problem.empty()) {
    std::fprintf(stderr, "sorvel: %s: %s\n", path.c_str(), problem.c_str());
    return kExitFailed;
  }
  const SongFile& song = *read.song;
  // The notes go to stderr, which keeps stdout to the listing itself.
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
    if (song.xid6) PrintXid6(*song.xid6);
  }

  const SongTiming timing = ReadSongTiming(user, song);
  std::string lengthNote;
  if (timing.length.kind == SongLengthKind::kStateFile) {
    lengthNote = " (save states and movies)";
  } else if (timing.length.kind == SongLengthKind::kNoLength) {
    lengthNote = " (no length in the tag)";
  }
  // ReadSongTiming copies the same TimerFormat setting into its scratch store, so the form named
  // here is the one the length was decided with. It is added for state files too.
  lengthNote += binaryLength ? " [binary length form]" : " [text length form]";
  std::printf("%-13s %lld s%s\n", "Play length:", static_cast<long long>(timing.length.PlaySeconds()),
              lengthNote.c_str());
  if (song.xid6) {
    const std::string lengths = Xid6LengthsText(*song.xid6);
    // The xid6 lengths get a line of their own with a remark, so that they are not mistaken for
    // the play length above.
    if (!lengths.empty()) PrintLine("Xid6 length:", lengths + " (shown only: the play length is the ID666 one)");
  }
  // Skipped for state files, whose fade_ms is just the default 0.
  if (!isStateFile) std::printf("%-13s %d ms\n", "Fade:", timing.fade_ms);

  const SongTitle title = SongTitleOf(song, displayName, TitleForm::kLoad);
  PrintLine("Title:", title.titleField);
  PrintLine("Caption:", title.caption);
  return kExitDone;
}

}  // namespace sorvel::cli
