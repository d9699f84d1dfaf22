// How long a song plays and how long it fades, decided once for the player and every
// command-line mode: the player's own rule, with the tag's length read in the form the setting
// "TimerFormat" chooses. The rule also leaves what it read in the profile ("spclength" and
// "time"), where other parts of the player look for the current song's length.
#pragma once

#include <cstdint>
#include <string>

namespace sorvel {

class SettingsStore;
struct SongFile;

// A save state or movie plays this long; a song whose tag gives no length plays "without limit",
// this long.
inline constexpr int32_t kStateFilePlayLength = 90000;
inline constexpr int32_t kUnlimitedPlayLength = 99000;

enum class SongLengthKind {
  kTagged,     // the tag gives a length (a length whose value is 0, "00" say, ends after one second)
  kNoLength,   // "0", empty or no tag: the song plays until it is stopped
  kStateFile,  // a ZSNES save state or movie: never ends by its length
};

struct SongLength {
  SongLengthKind kind = SongLengthKind::kNoLength;
  // As playback control keeps it: the song ends on the tick at which its
  // counted seconds exceed this value.
  int32_t last_second = 0;

  // The whole seconds the song plays before it ends (or starts its fade). The
  // first check comes after one second, so even a length of 0 plays one.
  int64_t PlaySeconds() const { return last_second < 0 ? 1 : int64_t{last_second} + 1; }
};

// The song's length as LoadAndPlay takes it: 90,000 s for a save state or movie, 99,000 s when
// the length text is "0" or empty, else the number its leading digits make (0 when it starts with
// no digit). Leaves the text read under "spclength" ("90000" for a state). The value is worked
// out from the text itself, so a profile that cannot be written never hands back the previous
// song's length.
SongLength DecideSongLength(SettingsStore& settings, const SongFile& song);

// The fade-out length in milliseconds: the leading digits of the tag's fade text, which is left
// under "time".
int32_t DecideFadeLength(SettingsStore& settings, const SongFile& song);

}  // namespace sorvel
