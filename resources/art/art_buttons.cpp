// The two sets of transport-button pictures: 22 x 54, three 18-pixel state rows (normal,
// focused, pressed). The window shows columns 1 to 22 of each row, so the face is drawn in
// columns 1-21 and column 0 repeats column 1.
#include "art_pictures.h"

namespace sorvel::art {
namespace {

using GlyphPainter = void (*)(Canvas&, float cx, float cy, const Color&);

// The painters take the centre of the glyph, so Button can draw the same shape twice, once as a
// shadow and once on top.
void PlayGlyph(Canvas& c, float cx, float cy, const Color& k) {
  c.FillPolygon({{cx - 3, cy - 4.5f}, {cx + 4, cy}, {cx - 3, cy + 4.5f}}, k);
}
void PauseGlyph(Canvas& c, float cx, float cy, const Color& k) {
  // The casts drop the half from a centre of 11.5, so the bars fill columns 8-9 and 12-13 with
  // sharp edges; FillRect does no smoothing.
  c.FillRect(int(cx) - 3, int(cy) - 4, int(cx) - 1, int(cy) + 5, k);
  c.FillRect(int(cx) + 1, int(cy) - 4, int(cx) + 3, int(cy) + 5, k);
}
void StopGlyph(Canvas& c, float cx, float cy, const Color& k) {
  c.FillRoundRect(cx - 4, cy - 4, cx + 4, cy + 4, 1, k);
}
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
  // Three list rows at a pitch of 3 pixels, each 2 high, which leaves one blank row between them.
  for (int i = 0; i < 3; ++i) {
    c.FillRect(int(cx) - 5, int(cy) - 4 + 3 * i, int(cx) - 3, int(cy) - 2 + 3 * i, k);
    c.FillRect(int(cx) - 2, int(cy) - 4 + 3 * i, int(cx) + 5, int(cy) - 2 + 3 * i, k);
  }
  c.FillRect(int(cx) - 5, int(cy) + 5, int(cx) + 5, int(cy) + 6, Scale(k, 0.6f));
}

// Paints the three states one below the other on one canvas, 18 rows apart, then reduces the whole
// strip to a single shared palette.
CDibImage Button(const ButtonLook& look, GlyphPainter glyph) {
  Canvas c(22, 54, look.surround);
  for (int state = 0; state < 3; ++state) {
    const float top = 18.0f * state;
    const bool focused = state == 1, pressed = state == 2;
    // A pressed face swaps its gradient ends, dark at the top, so it looks pushed in.
    const Color faceTop = pressed ? Scale(look.faceBottom, 0.9f) : (focused ? Mix(look.faceTop, look.glow, 0.18f) : look.faceTop);
    const Color faceBottom = pressed ? Scale(look.faceTop, 0.85f) : look.faceBottom;
    // The first shape reaches one pixel further right and down than the second, and the face then
    // covers the inside. What stays visible is one rim colour at the right and bottom and the
    // other at the left and top; pressing swaps them.
    c.FillRoundRect(1.0f, top + 0.5f, 22.0f, top + 17.5f, 4.0f, pressed ? look.rimLight : look.rimDark);
    c.FillRoundRect(1.0f, top + 0.5f, 21.0f, top + 16.5f, 4.0f, pressed ? look.rimDark : look.rimLight);
    c.FillRoundRectGradient(2.0f, top + 1.5f, 21.0f, top + 16.5f, 3.2f, faceTop, faceBottom);
    if (focused) c.FillRoundRect(3.0f, top + 2.0f, 20.0f, top + 4.0f, 1.0f, Mix(look.glow, look.faceTop, 0.5f));
    // 11.5 is the middle of columns 1-21. A pressed glyph moves one pixel right and down with its
    // face.
    const float cx = 11.5f + (pressed ? 1 : 0), cy = top + 9.0f + (pressed ? 1 : 0);
    glyph(c, cx + 1.0f, cy + 1.0f, {look.surround.r, look.surround.g, look.surround.b, 0.35f});  // a soft shadow
    glyph(c, cx, cy, focused ? look.glyphFocused : look.glyph);
  }
  // This must follow all the drawing, since it copies the finished pixels.
  for (int y = 0; y < 54; ++y) c.At(0, y) = c.At(1, y);
  return Quantize(c.ToRgb(), 256, {}, 0.0f);
}

struct ButtonArt {
  int defaultBitmap, flaredBitmap;
  GlyphPainter glyph;
};
// DrawButtonPicture picks by position here, 0 for play up to 6 for the playlist, so reordering the
// entries changes what its callers get.
constexpr ButtonArt kButtons[] = {
    {135, 334, PlayGlyph},  {137, 331, PrevGlyph},  {138, 333, PauseGlyph},    {139, 335, StopGlyph},
    {280, 332, NextGlyph},  {278, 337, EjectGlyph}, {274, 336, PlaylistGlyph},
};

}  // namespace

// The index must be from 0 to 6.
CDibImage DrawButtonPicture(const ButtonLook& look, int index) { return Button(look, kButtons[index].glyph); }

void AddButtons(std::vector<ArtFile>& files) {
  const ButtonLook steel{Hex(0x0A0E16), Hex(0x4A5E88), Hex(0x1E2740), Hex(0x93AAD6), Hex(0x05070C),
                         Hex(0x7FE6F8), Hex(0xC8F8FF), Hex(0x4FD8F0)};
  const ButtonLook ember{Hex(0x1A0503), Hex(0xD8702A), Hex(0x6E1C08), Hex(0xFFC080), Hex(0x160302),
                         Hex(0xFFF0C0), Hex(0xFFFFFF), Hex(0xFFD060)};
  // Each entry gives two files with the same glyph: play becomes 135.bmp in steel and 334.bmp in
  // ember.
  for (const ButtonArt& b : kButtons) {
    files.push_back({"art/bitmaps/" + std::to_string(b.defaultBitmap) + ".bmp", BmpBytes(Button(steel, b.glyph))});
    files.push_back({"art/bitmaps/" + std::to_string(b.flaredBitmap) + ".bmp", BmpBytes(Button(ember, b.glyph))});
  }
}

}  // namespace sorvel::art
