// How long a song plays, decided once for the player and every command-line
// mode: the player's own rule (ReadPlayLength), with the tag's length read in
// the form the setting "TimerFormat" chooses.
#pragma once

#include <cstdint>
#include <string>

namespace sorvel {

class SettingsStore;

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

// Reads the length of the song at path as LoadAndPlay does, leaving "spclength"
// in settings as the player does.
SongLength DecideSongLength(SettingsStore& settings, const std::string& path);

}  // namespace sorvel
