// Title strips, the caption buttons, the menu pictures, the icons and the cursor.
#include <cmath>

#include "art_pictures.h"
#include "skin/led_glyphs.h"
#include "skin/skin_set.h"

namespace sorvel::art {
namespace {

// Draws the small pictures on canvases and turns them into file bytes. Strips, caption buttons and
// bands are reduced to a palette, menu pictures first pass through a hard-edged copy on the key
// colour, and icons and the cursor keep their canvas up to the encoder. Symbols and menu pictures
// are plain functions handed to a shared wrapper, which sets the canvas size and does the
// conversion. The two Add functions at the end choose sizes, looks and paths and append the
// results to the caller's list.
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kMenuKey = 0xFF00FF;  // the menu pictures' transparent colour

const Color kInk = Hex(0x0A0E16);

// A caption strip with a centred name: bright while its window is active, dimmed when not.
CDibImage Strip(const ChromeLook& look, int w, int h, const std::string& name, bool active, bool leftCap,
                bool rightCap) {
  Canvas c(w, h, look.ink);
  const Color top = active ? look.top : look.inactiveTop, bottom = active ? look.bottom : look.inactiveBottom;
  // A side without a cap runs 6 pixels past the canvas, which puts its 3-pixel corner outside and
  // leaves that edge square. With w = 88 and no caps the shape spans -6 to 94.
  c.FillRoundRectGradient(leftCap ? 0.0f : -6.0f, 0.0f, rightCap ? float(w) : w + 6.0f, float(h), 3.0f, top, bottom);
  // A sheen along the top edge, as on the buttons.
  c.FillRect(leftCap ? 2 : 0, 1, rightCap ? w - 2 : w, 2, Mix(top, Hex(0xFFFFFF), active ? 0.18f : 0.06f));
  const Color line = active ? look.line : look.inactiveLine;
  const int textW = Canvas::TextWidth(name, 1);
  // The 7 is the height of the font at scale 1; a strip 12 high puts the text at row 2.
  const int tx = (w - textW) / 2, ty = (h - 7) / 2;
  if (!name.empty()) {
    for (int x = 3; x < w - 3; ++x) {
      // The ribs stop 4 pixels short of the name on both sides. They take the rows above and below
      // the middle one: 5 and 7 for a height of 12.
      if (x < tx - 4 || x >= tx + textW + 4) {
        c.FillRect(x, h / 2 - 1, x + 1, h / 2, Scale(line, 0.8f));
        c.FillRect(x, h / 2 + 1, x + 1, h / 2 + 2, Scale(line, 0.45f));
      }
    }
    // The shadow, one pixel down and right, has to come first so that the name covers it where
    // they overlap.
    c.Text(tx + 1, ty + 1, name, 1, look.ink);
    c.Text(tx, ty, name, 1, active ? look.text : look.inactiveText);
  } else {
    c.FillRect(1, h / 2 - 1, w - 1, h / 2, Scale(line, 0.8f));
  }
  return Quantize(c.ToRgb(), 256, {}, 0.0f);
}

// A small caption button: a face with a symbol, sunken when pressed.
CDibImage CaptionButton(const ChromeLook& look, int w, int h, bool pressed,
                        void (*symbol)(Canvas&, const ChromeLook&, int, int, bool)) {
  Canvas c(w, h, look.ink);
  // The pressed face is not an exact reversal: it runs from look.bottom down to look.top, while
  // the raised one starts at look.faceTop.
  c.FillRoundRectGradient(0.0f, 0.0f, float(w), float(h), 2.5f, pressed ? look.bottom : look.faceTop,
                          pressed ? look.top : look.bottom);
  // An alpha of 0.7 lets some of the face show through the light edge; the dark edge keeps the
  // look's own alpha.
  const Color light = {look.bevelLight.r, look.bevelLight.g, look.bevelLight.b, 0.7f};
  c.Bevel(0, 0, w, h, pressed ? look.bevelDark : light, pressed ? light : look.bevelDark);
  // The symbol comes last, so it lies over both face and bevel, and it receives `pressed` to shift
  // or recolour itself.
  symbol(c, look, w, h, pressed);
  return Quantize(c.ToRgb(), 256, {}, 0.0f);
}

// On a 10 x 10 button the bar covers columns 2-7 and rows 6-7. Pressed, it moves to columns 3-8
// and rows 7-8, still clear of the one-pixel bevel.
void MinimiseSymbol(Canvas& c, const ChromeLook& look, int w, int h, bool pressed) {
  const int o = pressed ? 1 : 0;
  c.FillRect(2 + o, h - 4 + o, w - 2 + o, h - 2 + o, pressed ? look.symbolPressed : look.symbol);
}
// Two slanted bars cross at the centre, each about 1.4 pixels thick and reaching 3.5 pixels out.
// On a 12 x 10 button the centre is (6, 5), or (7, 6) when pressed.
void CloseSymbol(Canvas& c, const ChromeLook& look, int w, int h, bool pressed) {
  const float o = pressed ? 1.0f : 0.0f, cx = w / 2.0f + o, cy = h / 2.0f + o;
  const Color k = pressed ? look.crossPressed : look.cross;
  c.FillPolygon({{cx - 3.5f, cy - 2.5f}, {cx - 2.5f, cy - 3.5f}, {cx + 3.5f, cy + 2.5f}, {cx + 2.5f, cy + 3.5f}}, k);
  c.FillPolygon({{cx + 2.5f, cy - 3.5f}, {cx + 3.5f, cy - 2.5f}, {cx - 2.5f, cy + 3.5f}, {cx - 3.5f, cy + 2.5f}}, k);
}
// Three bars at rows 3-4, 6-7 and 9-10, the first picked out in the pressed colour. Height and
// state go unnamed because the signature must fit CaptionButton's function pointer.
void MenuSymbol(Canvas& c, const ChromeLook& look, int w, int, bool) {
  for (int i = 0; i < 3; ++i) c.FillRect(3, 3 + 3 * i, w - 3, 5 + 3 * i, i == 0 ? look.symbolPressed : look.symbol);
}

// The caption bands of the playlist and browser windows: 1 x 30, ribbed.
CDibImage CaptionBand(bool active) {
  Canvas c(1, 30, kInk);
  for (int y = 0; y < 30; ++y) {
    // Rows 0, 3, 6 and so on to 27 are darkened to form the ribs. Dividing by 29 below makes the
    // last row land exactly on the gradient's second colour.
    const float rib = (y % 3 == 0) ? 0.55f : 1.0f;
    const Color base = Mix(active ? Hex(0x8C93A0) : Hex(0x5C6068), active ? Hex(0x3C414B) : Hex(0x2A2D33), y / 29.0f);
    c.At(0, y) = Scale(base, rib);
  }
  // Each of the 30 rows may have its own colour, so the reduction to 16 can merge neighbouring
  // shades.
  return Quantize(c.ToRgb(), 16, {}, 0.0f);
}

// A 16 x 16 menu picture drawn on the key colour; edges are kept hard so no pixel mixes with it.
CDibImage MenuPicture(void (*draw)(Canvas&)) {
  Canvas c(16, 16);
  draw(c);
  RgbImage image(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Color& p = c.At(x, y);
      // Smooth edges become hard here: a pixel with alpha under one half turns into the key
      // colour, and the others become fully opaque.
      if (p.a < 0.5f) {
        image.At(x, y) = kMenuKey;
      } else {
        // A one-pixel canvas borrows ToRgb's own conversion; forcing alpha to 1 keeps the matte
        // out of the colour.
        Canvas one(1, 1, {p.r, p.g, p.b, 1});
        const uint32_t pixel = one.ToRgb().At(0, 0);
        // An opaque pixel that came out as the key colour would turn transparent, so it moves one
        // step in red and blue.
        image.At(x, y) = pixel == kMenuKey ? 0xFE00FE : pixel;
      }
    }
  }
  // Listing the key as exact keeps its palette entry unchanged and stops near-magenta pixels from
  // being mapped to it.
  return Quantize(image, 256, {kMenuKey}, 0.0f);
}

// The radius is the root of 56, about 7.5, which leaves half a pixel free on each side. The
// gradient spans the full 16 rows rather than the disc, so y = 4 is a quarter of the way.
void Disc(Canvas& c, const Color& top, const Color& bottom) {
  c.FillShape([](float x, float y) { return (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 56; },
              [&](float, float y) { return Mix(top, bottom, y / 16); });
}
void AboutPicture(Canvas& c) {
  Disc(c, Hex(0x5FB0F0), Hex(0x1C4C9C));
  c.FillRect(7, 4, 9, 6, Hex(0xFFFFFF));
  c.FillRect(7, 7, 9, 12, Hex(0xFFFFFF));
}
void AudioPicture(Canvas& c) {
  for (int i = 0; i < 3; ++i) {
    const int x = 3 + 4 * i;
    c.FillRect(x + 1, 2, x + 2, 14, Hex(0x3A4458));
    // Sets the knobs at different heights: for i = 0, 1, 2 the remainder is 0, 2, 1 and the top
    // row 4, 10, 7.
    const int knob = 4 + 3 * ((i * 2) % 3);
    c.FillRect(x, knob, x + 3, knob + 3, Hex(0x4FD8F0));
  }
}
void ContentsPicture(Canvas& c) {
  c.FillRect(2, 2, 14, 14, Hex(0x2E6E3A));
  c.FillRect(3, 3, 13, 13, Hex(0x4CAF5C));
  c.FillRect(4, 3, 5, 13, Hex(0x1E4A26));
  for (int i = 0; i < 4; ++i) c.FillRect(7, 5 + 2 * i, i == 3 ? 10 : 12, 6 + 2 * i, Hex(0xFFFFFF));
}
void ExitPicture(Canvas& c) {
  Disc(c, Hex(0xF06048), Hex(0x9C1C10));
  c.FillPolygon({{4.5f, 5.5f}, {5.5f, 4.5f}, {11.5f, 10.5f}, {10.5f, 11.5f}}, Hex(0xFFFFFF));
  c.FillPolygon({{10.5f, 4.5f}, {11.5f, 5.5f}, {5.5f, 11.5f}, {4.5f, 10.5f}}, Hex(0xFFFFFF));
}
void PreferencesPicture(Canvas& c) {
  std::vector<Point> gear;
  for (int i = 0; i < 32; ++i) {
    // Points lie 11.25 degrees apart. In each group of four, the middle two are on the outer
    // radius and the others on the inner one, which makes eight teeth.
    const float a = 2 * kPi * i / 32, r = (i % 4 == 1 || i % 4 == 2) ? 7.0f : 5.2f;
    gear.push_back({8 + r * std::cos(a), 8 + r * std::sin(a)});
  }
  c.FillPolygon(gear, Hex(0x7A8498));
  c.FillCircle(8, 8, 2.2f, {0, 0, 0, 0});
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Assigning through At replaces the pixel, whereas painting would lay a colour over it.
      // Measured from 7.5, the middle in pixel indices, the test takes the 4 x 4 block at 6-9,
      // whose corners give 4.5; MenuPicture then turns it into the key colour.
      if ((x - 7.5f) * (x - 7.5f) + (y - 7.5f) * (y - 7.5f) < 5) c.At(x, y) = {0, 0, 0, 0};
    }
  }
}
void PlayFilePicture(Canvas& c) {
  // The body drawn next covers row 5, so row 4 alone remains visible as the folder's tab.
  c.FillRect(1, 4, 7, 6, Hex(0xC89A30));
  c.FillRect(1, 5, 15, 14, Hex(0xE8B840));
  c.FillPolygon({{6, 7}, {12, 9.5f}, {6, 12}}, Hex(0x1C2A48));
}
void OnTopPicture(Canvas& c) { c.FillPolygon({{3, 8}, {6, 11}, {13, 3}, {14, 5}, {6, 14}, {1, 9}}, Hex(0x30A040)); }
void AddOnsPicture(Canvas& c) {
  c.FillRect(2, 4, 12, 14, Hex(0x8A5CC8));
  // Both circles are centred on an edge of the body and share its colour, so just their outer
  // halves stand out, as knobs.
  c.FillCircle(7, 4, 2.5f, Hex(0x8A5CC8));
  c.FillCircle(12, 9, 2.5f, Hex(0x8A5CC8));
  c.FillRect(3, 5, 11, 6, Hex(0xB89CF0));
}
void FileInfoPicture(Canvas& c) {
  c.FillPolygon({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}}, Hex(0xF0F0F0));
  // This triangle fills the inner side of the page's cut corner and looks like a folded flap.
  c.FillPolygon({{10, 1}, {13, 4}, {10, 4}}, Hex(0xB0B0B8));
  for (int i = 0; i < 4; ++i) c.FillRect(5, 6 + 2 * i, i == 3 ? 9 : 11, 7 + 2 * i, Hex(0x3A4A70));
  c.FillRect(3, 1, 4, 15, Hex(0x8890A0));
}
void PlaylistPicture(Canvas& c) {
  for (int i = 0; i < 4; ++i) {
    c.FillRect(2, 2 + 3 * i, 4, 4 + 3 * i, Hex(0x4FD8F0));
    c.FillRect(5, 2 + 3 * i, 14, 4 + 3 * i, Hex(0x3A5080));
  }
}
void BrowserPicture(Canvas& c) {
  Disc(c, Hex(0x60C8F0), Hex(0x1E5CA8));
  c.Ring(8, 8, 6.0f, 7.5f, Hex(0x123A6C));
  c.FillRect(1, 7, 15, 8, Hex(0x9CE4A0));
  // A band around the ellipse with half-axes 3 and 7, drawn as a meridian. The tolerance applies
  // to the ellipse equation, not to distance, so the line is about 0.5 pixels wide at the sides
  // and 1.3 at the top and bottom.
  c.FillShape([](float x, float y) { return std::fabs((x - 8) * (x - 8) / 9 + (y - 8) * (y - 8) / 49 - 1) < 0.18f; },
              [](float, float) { return Hex(0x9CE4A0); });
}
void CorePicture(Canvas& c) {
  c.FillRect(3, 3, 13, 13, Hex(0x2A2E36));
  c.FillRect(5, 5, 11, 11, Hex(0x4FD8F0));
  for (int i = 0; i < 4; ++i) {
    // The extra pixel after the second pin puts them at 4, 6, 9 and 11, which is symmetrical in a
    // 16-pixel picture.
    c.FillRect(4 + 2 * i + (i > 1 ? 1 : 0), 1, 5 + 2 * i + (i > 1 ? 1 : 0), 3, Hex(0xA0A8B8));
    c.FillRect(4 + 2 * i + (i > 1 ? 1 : 0), 13, 5 + 2 * i + (i > 1 ? 1 : 0), 15, Hex(0xA0A8B8));
    c.FillRect(1, 4 + 2 * i + (i > 1 ? 1 : 0), 3, 5 + 2 * i + (i > 1 ? 1 : 0), Hex(0xA0A8B8));
    c.FillRect(13, 4 + 2 * i + (i > 1 ? 1 : 0), 15, 5 + 2 * i + (i > 1 ? 1 : 0), Hex(0xA0A8B8));
  }
}

// The program's icon: the letter S as a lit cell of the time display on a steel badge; the drag
// icon (170) carries a play arrow instead.
Canvas Icon(int size, bool dragIcon) {
  Canvas c(size, size);
  const float s = float(size);
  // The second plate is inset by 6% of the size and covers the middle of this one, leaving a
  // lighter rim.
  c.FillRoundRectGradient(0.5f, 0.5f, s - 0.5f, s - 0.5f, s * 0.2f, Hex(0x8FA6CF), Hex(0x070A12));
  c.FillRoundRectGradient(s * 0.06f, s * 0.06f, s * 0.94f, s * 0.94f, s * 0.16f, Hex(0x34446A), Hex(0x0E1320));
  if (dragIcon) {
    c.FillPolygon({{s * 0.36f, s * 0.25f}, {s * 0.76f, s * 0.5f}, {s * 0.36f, s * 0.75f}}, Hex(0x4FD8F0));
    return c;
  }
  const RgbImage cell = DrawSegmentTemplate();
  const uint16_t mask = SegmentMask(GlyphIndexOf('S'));
  // One scale serves both directions, so the cell keeps its proportions: at size 48 it is 35.52
  // pixels high, and ox and oy centre it.
  const float cellH = s * 0.74f, scale = cellH / kCellHeight, cellW = kSegmentCellWidth * scale;
  const float ox = (s - cellW) / 2, oy = (s - cellH) / 2;
  c.FillShape(
      [&](float x, float y) {
        const int cx = int((x - ox) / scale), cy = int((y - oy) / scale);
        // The conversion to int truncates toward zero, so a point just left of or above the cell
        // would still give index 0. Comparing x and y themselves catches this, and the return
        // comes before the template is read.
        if (x < ox || y < oy || cx >= kSegmentCellWidth || cy >= kCellHeight) return false;
        const uint32_t key = cell.At(cx, cy);
        // Black in the template belongs to no segment, and the badge shows through there.
        return key != 0;
      },
      [&](float x, float y) {
        // This function has no bounds test of its own, so the indices are clamped to keep every
        // point it is given inside the cell.
        const int cx = std::min(kSegmentCellWidth - 1, int((x - ox) / scale));
        const int cy = std::min(kCellHeight - 1, int((y - oy) / scale));
        const uint32_t key = cell.At(std::max(cx, 0), std::max(cy, 0));
        for (int k = 0; k < kSegmentCount; ++k) {
          // The template colour identifies segment k, and bit k of the glyph's mask decides
          // between lit and dim green. A colour that matches no segment falls through to dim.
          if (kLedSegments[k].keyColor == key) return ((mask >> k) & 1) ? Hex(0x5CFF5C) : Hex(0x143A1C);
        }
        return Hex(0x143A1C);
      });
  return c;
}

// The built-in mouse cursor: an arrow with a cyan edge, its hot spot at the tip (1, 1).
Canvas Cursor() {
  Canvas c(32, 32);
  const std::vector<Point> arrow = {{1, 1}, {1, 20}, {6, 15.5f}, {9.5f, 23}, {13, 21.5f}, {9.5f, 14.5f}, {16, 14.5f}};
  c.FillPolygon(arrow, Hex(0x141B2C));
  for (size_t i = 0; i < arrow.size(); ++i) {  // the edge, stroked 1.3 pixels wide
    // The remainder closes the outline by joining the last point to the first.
    const Point a = arrow[i], b = arrow[(i + 1) % arrow.size()];
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    // The edge's unit normal times half the stroke width. The first edge, (1, 1) to (1, 20), gives
    // nx = -0.65 and ny = 0, a bar from x = 0.35 to 1.65. Neighbouring points must differ, or len
    // would be zero.
    const float nx = -dy / len * 0.65f, ny = dx / len * 0.65f;
    c.FillPolygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}},
                  Hex(0x4FD8F0));
  }
  return c;
}

}  // namespace

void AddSmallPictures(std::vector<ArtFile>& files) {
  // Player window, for each built-in skin: title strip 253 x 12, minimise 10 x 10, close 12 x 10,
  // menu button 13 x 14.
  for (const BuiltInSkin& skin : kBuiltInSkins) {
    const ChromeLook& look = LookOfSkin(skin.number).chrome;
    // Captures the current skin, so each call below needs no more than the picture's base name and
    // its image.
    auto add = [&](std::string_view name, const CDibImage& picture) {
      files.push_back({"art/bitmaps/" + TopRowPicture(name, skin.number) + ".bmp", BmpBytes(picture)});
    };
    add("TitleBar", Strip(look, 253, 12, "SORVEL", true, true, true));
    add("TitleBar1", Strip(look, 253, 12, "SORVEL", false, true, true));
    add("A", CaptionButton(look, 10, 10, false, MinimiseSymbol));
    add("ADOWN", CaptionButton(look, 10, 10, true, MinimiseSymbol));
    add("B", CaptionButton(look, 12, 10, false, CloseSymbol));
    add("BDOWN", CaptionButton(look, 12, 10, true, CloseSymbol));
    add("sorvelPopupMenu", CaptionButton(look, 13, 14, false, MenuSymbol));
  }
  // Playlist and browser windows: the edges and the titles of their strips, and the bands.
  const ChromeLook& steel = LookOfSkin(1).chrome;
  for (bool active : {true, false}) {
    const std::string suffix = active ? "" : "1";
    // Each edge piece is rounded on its outer side alone, and the titles below on neither, so the
    // sides that face each other are square.
    files.push_back({"art/bitmaps/LeftEdge" + suffix + ".bmp", BmpBytes(Strip(steel, 9, 10, "", active, true, false))});
    files.push_back(
        {"art/bitmaps/RightEdge" + suffix + ".bmp", BmpBytes(Strip(steel, 19, 12, "", active, false, true))});
  }
  // The suffix here encodes window and state together: none and 1 are the playlist active and
  // inactive, 2 and 3 the browser.
  files.push_back({"art/bitmaps/MainTitle.bmp", BmpBytes(Strip(steel, 88, 19, "PLAYLIST", true, false, false))});
  files.push_back({"art/bitmaps/MainTitle1.bmp", BmpBytes(Strip(steel, 88, 19, "PLAYLIST", false, false, false))});
  files.push_back({"art/bitmaps/MainTitle2.bmp", BmpBytes(Strip(steel, 88, 19, "BROWSER", true, false, false))});
  files.push_back({"art/bitmaps/MainTitle3.bmp", BmpBytes(Strip(steel, 88, 19, "BROWSER", false, false, false))});
  files.push_back({"art/bitmaps/303.bmp", BmpBytes(CaptionBand(true))});
  files.push_back({"art/bitmaps/305.bmp", BmpBytes(CaptionBand(false))});
  // Menu pictures, 16 x 16 on magenta.
  // clang-format off
  const std::pair<int, void (*)(Canvas&)> menu[] = {
      {140, AboutPicture},    {141, AudioPicture},    {142, ContentsPicture}, {143, ExitPicture},
      {144, PreferencesPicture}, {145, PlayFilePicture}, {173, OnTopPicture},  {338, AddOnsPicture},
      {351, FileInfoPicture}, {352, PlaylistPicture}, {353, BrowserPicture},  {354, CorePicture},
  };
  // clang-format on
  for (const auto& [number, draw] : menu) {
    files.push_back({"art/bitmaps/" + std::to_string(number) + ".bmp", BmpBytes(MenuPicture(draw))});
  }
  for (int size : {32, 48}) {
    files.push_back({"art/icons/128-" + std::to_string(size) + ".png", EncodePng(Icon(size, false))});
    files.push_back({"art/icons/170-" + std::to_string(size) + ".png", EncodePng(Icon(size, true))});
  }
  files.push_back({"art/cursors/261.cur", EncodeCursor(Cursor(), 1, 1)});
}

void AddLedTemplates(std::vector<ArtFile>& files) {
  // The segments are told apart by exact key colours, as Icon does, so the templates are indexed
  // without any reduction that could merge them. Four bits allow at most 16 colours per template.
  files.push_back({"art/bitmaps/257.bmp", BmpBytes(IndexExactly(DrawSegmentTemplate(), 4))});
  files.push_back({"art/bitmaps/255.bmp", BmpBytes(IndexExactly(DrawDotTemplate(), 4))});
  files.push_back({"art/bitmaps/256.bmp", BmpBytes(IndexExactly(DrawColonTemplate(), 4))});
}

}  // namespace sorvel::art
