#include "playback/song_length.h"

#include "settings/settings_store.h"
#include "songfiles/song_file.h"

namespace sorvel {
namespace {

constexpr char kSpcLengthKey[] = "spclength";
constexpr char kTimeKey[] = "time";

}  // namespace

SongLength DecideSongLength(SettingsStore& settings, const SongFile& song) {
  const bool binaryLength = IsSettingOn(settings.GetProfileString(kSettingsSection, "TimerFormat", "0"));
  const std::string lengthText = PlayLengthText(song, binaryLength);
  SongLength length;
  int32_t seconds;
  if (song.kind == SongFileKind::kState) {
    settings.WriteProfileString(kSettingsSection, kSpcLengthKey, std::to_string(kStateFilePlayLength));
    length.kind = SongLengthKind::kStateFile;
    seconds = kStateFilePlayLength;
  } else {
    settings.WriteProfileString(kSettingsSection, kSpcLengthKey, lengthText);
    // No tag length reaches the no-limit value: the text field holds three digits and the binary
    // form at most 65535.
    const bool noLength = lengthText.empty() || lengthText == "0";
    length.kind = noLength ? SongLengthKind::kNoLength : SongLengthKind::kTagged;
    seconds = noLength ? kUnlimitedPlayLength : ProfileIntFromText(lengthText);
  }
  // The song ends when its count of played seconds exceeds this, so N seconds play N seconds.
  length.last_second = seconds - 1;
  return length;
}

int32_t DecideFadeLength(SettingsStore& settings, const SongFile& song) {
  settings.WriteProfileString(kSettingsSection, kTimeKey, song.tag.fadeText);
  return ProfileIntFromText(song.tag.fadeText);
}

}  // namespace sorvel
