// The player's cached options: sixteen integers and one text, each mirroring the profile
// key of the same name. Loaded when made, written back by Save and when destroyed.
#pragma once

#include <cstdint>
#include <string>

namespace sorvel {

class SettingsStore;

class CPlayerSettings {
 public:
  explicit CPlayerSettings(SettingsStore& settings);
  ~CPlayerSettings();
  CPlayerSettings(const CPlayerSettings&) = delete;
  CPlayerSettings& operator=(const CPlayerSettings&) = delete;

  // Writes all seventeen keys, in one rewrite of the profile.
  void Save();

  int32_t showCursor;     // "ShowCur": the windows use the custom mouse cursor
  int32_t timeBmp;        // "TimeBMP": elapsed-time colours, 1 green, 0 white
  int32_t displayTime;    // "DisTime": the elapsed-time display is shown
  int32_t volumeDisplay;  // "VolDis": the output level display is shown
  int32_t onTop;          // "OnTop": the player window stays above other windows
  int32_t showTooltips;   // "ShowTools": controls show tooltips
  int32_t displayName;    // "DisName": the title line shows the tag's song name, not the path
  int32_t viewStyle;      // "ViewStyle": 0 taskbar, 1 tray, 2 tray and taskbar, 3 neither
  int32_t fadeSong;       // "FadeSPC": fade a song out when its length is reached
  int32_t playListSkip;   // "PlayListSkip": ask the playlist for the next song at the end
  int32_t internalTimer;  // "InternalTimer": 1 means songs never end by their length
  int32_t ledMeter;       // "LedVis": the keyboard lock lights show the output level
  int32_t scrollTitle;    // "ScrollTitle": the title runs as a marquee
  int32_t autoStop;       // "AutoStop": two seconds of silence stop the song
  int32_t timerFormat;    // "TimerFormat": tag length read as 0 text, 1 binary
  int32_t meterSource;    // "NewSB": level meters follow 1 the speakers, 0 the wave-out line
  std::string introPlay;  // "IntroPlay": kept and written back unchanged

 private:
  SettingsStore& settings_;
};

}  // namespace sorvel
