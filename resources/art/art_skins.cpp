// The two example INI skins of resources/skins: "Aurora", which sets every key, and "Graphite",
// which sets only a background and the time display's colours.
#include <cmath>

#include "art_pictures.h"
#include "skin/region_file.h"
#include "skin/window_outline.h"

namespace sorvel::art {
namespace {

// Puts together the files of both example skins in memory and appends them to the caller's list as
// paths with bytes; nothing is written to disk here. AddExampleSkins pairs each INI text with the
// pictures, cursor and outline that text names. The names in the texts and the paths pushed there
// must therefore change together.
std::vector<uint8_t> Text(std::string_view text) { return {text.begin(), text.end()}; }

constexpr std::string_view kAuroraIni =
    "; Aurora: an example skin that sets every key of the section.\r\n"
    "; File names are looked up in the folder of this file.\r\n"
    "[Bitmaps]\r\n"
    "BackBMP=aurora.bmp\r\n"
    "Play=play.bmp\r\n"
    "Prev=prev.bmp\r\n"
    "Pause=pause.bmp\r\n"
    "Stop=stop.bmp\r\n"
    "Next=next.bmp\r\n"
    "Eject=eject.bmp\r\n"
    "Playlist=playlist.bmp\r\n"
    "MouseCursor=aurora.cur\r\n"
    "Region=aurora.rgn\r\n"
    "TitleBar=hidden\r\n"
    "VolSlider=cyan\r\n"
    "BalSlider=green\r\n"
    "TextColor=cyan\r\n"
    "Timer=purple\r\n";

constexpr std::string_view kGraphiteIni =
    "; Graphite: a minimal example skin. Every key it leaves out takes its default.\r\n"
    "[Bitmaps]\r\n"
    "BackBMP=carbon.bmp\r\n"
    "Timer=white\r\n";

// The Aurora outline: the window with corners of radius 10.
std::vector<uint8_t> AuroraRegion() {
  RgbImage mask(299, 138, 0x000000);
  for (int y = 0; y < 138; ++y) {
    for (int x = 0; x < 299; ++x) {
      // Clamping moves the pixel's centre to the nearest point of the rectangle joining the four
      // corner centres, so the distance exceeds 10 in the corners alone. Pixel (0, 0) gives dx =
      // dy = -9.5, and 180.5 > 100 cuts it; pixel (0, 60) gives 90.25 and stays.
      const float cx = std::clamp(x + 0.5f, 10.0f, 289.0f), cy = std::clamp(y + 0.5f, 10.0f, 128.0f);
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      if (dx * dx + dy * dy > 100.0f) mask.At(x, y) = kOutlineCutColor;
    }
  }
  return EncodeRegionFile(*ScanWindowOutline(mask));
}

Canvas AuroraCursor() {
  Canvas c(32, 32);
  // A small four-pointed star, its centre the hot spot.
  c.FillPolygon({{8, 0}, {10, 6}, {16, 8}, {10, 10}, {8, 16}, {6, 10}, {0, 8}, {6, 6}}, Hex(0x30F0C0));
  c.FillCircle(8, 8, 2.2f, Hex(0xE8FFF8));
  return c;
}

}  // namespace

void AddExampleSkins(std::vector<ArtFile>& files) {
  const ButtonLook aurora{Hex(0x02040A), Hex(0x1E5A66), Hex(0x0A1E2C), Hex(0x6AE8D0),
                          Hex(0x010204), Hex(0x40F8C0), Hex(0xD0FFF0), Hex(0x30F0C0)};
  // In the index order of DrawButtonPicture: the loop uses one index for both name and picture, so
  // reordering this list would put pictures under the wrong names.
  const char* names[] = {"play", "prev", "pause", "stop", "next", "eject", "playlist"};
  files.push_back({"skins/aurora/aurora.ini", Text(kAuroraIni)});
  files.push_back({"skins/aurora/aurora.bmp", BmpBytes(AuroraBackground())});
  for (int i = 0; i < 7; ++i) {
    files.push_back({std::string("skins/aurora/") + names[i] + ".bmp", BmpBytes(DrawButtonPicture(aurora, i))});
  }
  // The hot spot repeats the star's centre in AuroraCursor; move both together.
  files.push_back({"skins/aurora/aurora.cur", EncodeCursor(AuroraCursor(), 8, 8)});
  files.push_back({"skins/aurora/aurora.rgn", AuroraRegion()});
  files.push_back({"skins/graphite/graphite.ini", Text(kGraphiteIni)});
  files.push_back({"skins/graphite/carbon.bmp", BmpBytes(GraphiteTile())});
}

}  // namespace sorvel::art
