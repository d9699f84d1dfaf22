// The two sets of transport-button pictures: 22 x 54, three 18-pixel state rows (normal,
// focused, pressed). The window shows columns 1 to 22 of each row, so the face is drawn in
// columns 1-21 and column 0 repeats column 1.
#include <algorithm>

#include "art_pictures.h"
#include "skin/skin_set.h"

namespace sorvel::art {
namespace {

using GlyphPainter = void (*)(Canvas&, float cx, float cy, const Color&);

// The corners stay fractional and FillPolygon smooths the edges by partial coverage, so the
// triangle keeps the half-pixel centre that Button passes in.
void PlayGlyph(Canvas& c, float cx, float cy, const Color& k) {
  c.FillPolygon({{cx - 3, cy - 4.5f}, {cx + 4, cy}, {cx - 3, cy + 4.5f}}, k);
}
// The bars are cut to whole pixels to stay sharp: a cx of 11.5 truncates to 11, which gives
// columns 8-9 and 12-13, since the right bound of FillRect is exclusive.
void PauseGlyph(Canvas& c, float cx, float cy, const Color& k) {
  c.FillRect(int(cx) - 3, int(cy) - 4, int(cx) - 1, int(cy) + 5, k);
  c.FillRect(int(cx) + 1, int(cy) - 4, int(cx) + 3, int(cy) + 5, k);
}
// With cx at 11.5 the sides fall at 7.5 and 15.5, so columns 7 and 15 are half covered, while the
// top and bottom end on whole rows.
void StopGlyph(Canvas& c, float cx, float cy, const Color& k) { c.FillRoundRect(cx - 4, cy - 4, cx + 4, cy + 4, 1, k); }
void PrevGlyph(Canvas& c, float cx, float cy, const Color& k) {
  c.FillRect(int(cx) - 5, int(cy) - 4, int(cx) - 3, int(cy) + 5, k);
  c.FillPolygon({{cx + 0.5f, cy - 4.5f}, {cx - 3, cy}, {cx + 0.5f, cy + 4.5f}}, k);
  c.FillPolygon({{cx + 5, cy - 4.5f}, {cx + 1.5f, cy}, {cx + 5, cy + 4.5f}}, k);
}
void NextGlyph(Canvas& c, float cx, float cy, const Color& k) {
  c.FillPolygon({{cx - 5, cy - 4.5f}, {cx - 1.5f, cy}, {cx - 5, cy + 4.5f}}, k);
  c.FillPolygon({{cx - 0.5f, cy - 4.5f}, {cx + 3, cy}, {cx - 0.5f, cy + 4.5f}}, k);
  c.FillRect(int(cx) + 3, int(cy) - 4, int(cx) + 5, int(cy) + 5, k);
}
void EjectGlyph(Canvas& c, float cx, float cy, const Color& k) {
  c.FillPolygon({{cx - 5, cy + 1}, {cx, cy - 5}, {cx + 5, cy + 1}}, k);
  c.FillRect(int(cx) - 5, int(cy) + 3, int(cx) + 5, int(cy) + 5, k);
}
void PlaylistGlyph(Canvas& c, float cx, float cy, const Color& k) {
  // Rows are two pixels high on a step of three, which leaves one blank row between them.
  for (int i = 0; i < 3; ++i) {
    c.FillRect(int(cx) - 5, int(cy) - 4 + 3 * i, int(cx) - 3, int(cy) - 2 + 3 * i, k);
    c.FillRect(int(cx) - 2, int(cy) - 4 + 3 * i, int(cx) + 5, int(cy) - 2 + 3 * i, k);
  }
  // Scale leaves alpha alone, so the dimmer line stays translucent when the shadow colour is
  // passed in.
  c.FillRect(int(cx) - 5, int(cy) + 5, int(cx) + 5, int(cy) + 6, Scale(k, 0.6f));
}

// Paints the three states from top to bottom on one canvas, each in its own 18-pixel band, then
// reduces the result to a palette image. Within a band the order is rim, face, highlight, shadow,
// glyph, since later layers cover earlier ones.
CDibImage Button(const ButtonLook& look, GlyphPainter glyph) {
  Canvas c(22, 54, look.surround);
  for (int state = 0; state < 3; ++state) {
    const float top = 18.0f * state;
    const bool focused = state == 1, pressed = state == 2;
    // Pressed swaps the two ends of the gradient and darkens them, so the light seems to come from
    // below.
    const Color faceTop =
        pressed ? Scale(look.faceBottom, 0.9f) : (focused ? Mix(look.faceTop, look.glow, 0.18f) : look.faceTop);
    const Color faceBottom = pressed ? Scale(look.faceTop, 0.85f) : look.faceBottom;
    // The second shape stops one pixel short on the right and bottom, so the first shows there as
    // an edge; the face then covers all but the top and left of the second. Pressed exchanges the
    // two rim colours.
    c.FillRoundRect(1.0f, top + 0.5f, 22.0f, top + 17.5f, 4.0f, pressed ? look.rimLight : look.rimDark);
    c.FillRoundRect(1.0f, top + 0.5f, 21.0f, top + 16.5f, 4.0f, pressed ? look.rimDark : look.rimLight);
    c.FillRoundRectGradient(2.0f, top + 1.5f, 21.0f, top + 16.5f, 3.2f, faceTop, faceBottom);
    if (focused) c.FillRoundRect(3.0f, top + 2.0f, 20.0f, top + 4.0f, 1.0f, Mix(look.glow, look.faceTop, 0.5f));
    // 11.5 is the middle of the span from 1 to 22. Pressed moves the glyph one pixel right and
    // down, along with its shadow.
    const float cx = 11.5f + (pressed ? 1 : 0), cy = top + 9.0f + (pressed ? 1 : 0);
    glyph(c, cx + 1.0f, cy + 1.0f, {look.surround.r, look.surround.g, look.surround.b, 0.35f});  // a soft shadow
    glyph(c, cx, cy, focused ? look.glyphFocused : look.glyph);
  }
  // Nothing above paints column 0, so it still holds the surround colour. The copy has to come
  // before Quantize, while the pixels can still be written.
  for (int y = 0; y < 54; ++y) c.At(0, y) = c.At(1, y);
  return Quantize(c.ToRgb(), 256, {}, 0.0f);
}

// The order is a contract: AddButtons pairs entry i with the bitmap id that ButtonBitmap returns
// for i, so moving a painter here puts its picture under another button's file name.
constexpr GlyphPainter kGlyphs[] = {PlayGlyph, PrevGlyph, PauseGlyph, StopGlyph, NextGlyph, EjectGlyph, PlaylistGlyph};

}  // namespace

// The table is static, so the returned reference stays valid and callers can keep it. Its colours
// are matched to the fields of SkinLook by position only.
const SkinLook& LookOfSkin(int number) {
  // Default: blue steel and cyan. Slime: moss and lime. Geared: gunmetal and amber. Water Wave:
  // deep blue and aqua. Flared: ember and cream.
  static const SkinLook looks[] = {
      {{Hex(0x0A0E16), Hex(0x4A5E88), Hex(0x1E2740), Hex(0x93AAD6), Hex(0x05070C), Hex(0x7FE6F8), Hex(0xC8F8FF),
        Hex(0x4FD8F0)},
       {Hex(0x0A0E16), Hex(0x4B5F8C), Hex(0x1E2740), Hex(0x2E3546), Hex(0x171B25), Hex(0x4FD8F0), Hex(0x59657E),
        Hex(0xBFF4FC), Hex(0x8A96AE), Hex(0x5A70A0), Hex(0x93AAD6), Hex(0x05070C), Hex(0x4FD8F0), Hex(0xBFF4FC),
        Hex(0xFF6A50), Hex(0xFFB0A0)}},
      {{Hex(0x030C04), Hex(0x3E8A2A), Hex(0x123810), Hex(0xA8F070), Hex(0x020603), Hex(0xD8FF90), Hex(0xF4FFD8),
        Hex(0x9CFF40)},
       {Hex(0x030C04), Hex(0x3A7A22), Hex(0x10300C), Hex(0x28382A), Hex(0x121A13), Hex(0x9CFF40), Hex(0x5A7A5E),
        Hex(0xE8FFB0), Hex(0x8FA890), Hex(0x4C9A30), Hex(0xA8F070), Hex(0x020603), Hex(0xC8FF70), Hex(0xF0FFD0),
        Hex(0xFF8A40), Hex(0xFFC8A0)}},
      {{Hex(0x0E0F11), Hex(0x62666E), Hex(0x25272C), Hex(0xC8CCD4), Hex(0x050506), Hex(0xF0B040), Hex(0xFFE0A0),
        Hex(0xE0A040)},
       {Hex(0x0E0F11), Hex(0x62666E), Hex(0x25272C), Hex(0x3A3C41), Hex(0x1C1D20), Hex(0xE0A040), Hex(0x6E6A62),
        Hex(0xFFE0A0), Hex(0x9A968E), Hex(0x70747C), Hex(0xC8CCD4), Hex(0x050506), Hex(0xF0B040), Hex(0xFFE0A0),
        Hex(0xFF6A40), Hex(0xFFB090)}},
      {{Hex(0x020A18), Hex(0x2A8CB4), Hex(0x083250), Hex(0xA8F0FF), Hex(0x01050C), Hex(0xE0FCFF), Hex(0xFFFFFF),
        Hex(0x7FF0FF)},
       {Hex(0x020A18), Hex(0x2A6CA8), Hex(0x0C2A52), Hex(0x243448), Hex(0x111A26), Hex(0x7FE0FF), Hex(0x56708A),
        Hex(0xE0F8FF), Hex(0x8AA0B8), Hex(0x3480C0), Hex(0x9FE0FF), Hex(0x01050C), Hex(0x9FEFFF), Hex(0xFFFFFF),
        Hex(0xFF7A60), Hex(0xFFB8A8)}},
      {{Hex(0x1A0503), Hex(0xD8702A), Hex(0x6E1C08), Hex(0xFFC080), Hex(0x160302), Hex(0xFFF0C0), Hex(0xFFFFFF),
        Hex(0xFFD060)},
       {Hex(0x1A0503), Hex(0xB04A18), Hex(0x4A1006), Hex(0x4A2A24), Hex(0x22120E), Hex(0xFFB040), Hex(0x8A6A60),
        Hex(0xFFF0C0), Hex(0xB09A90), Hex(0xC8602A), Hex(0xFFC080), Hex(0x160302), Hex(0xFFE0A0), Hex(0xFFFFFF),
        Hex(0xFFF0C0), Hex(0xFFFFFF)}},
  };
  // Numbers count from 1, and those out of range go to the nearest end: 0 gives the first look and
  // 9 the fifth. A new row needs the upper bound raised too.
  return looks[std::clamp(number, 1, 5) - 1];
}

// Here index must be 0 to 6, a position in kGlyphs.
CDibImage DrawButtonPicture(const ButtonLook& look, int index) { return Button(look, kGlyphs[index]); }

void AddButtons(std::vector<ArtFile>& files) {
  for (const BuiltInSkin& skin : kBuiltInSkins) {
    const ButtonLook& look = LookOfSkin(skin.number).buttons;
    // The loop relies on kGlyphs having at least kSkinButtonCount entries.
    for (size_t i = 0; i < kSkinButtonCount; ++i) {
      files.push_back({"art/bitmaps/" + std::to_string(ButtonBitmap(skin.buttons, i)) + ".bmp",
                       BmpBytes(Button(look, kGlyphs[i]))});
    }
  }
}

}  // namespace sorvel::art
