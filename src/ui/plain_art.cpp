/*
 * Makes the window's pictures, each function returning a new one. The background, the shape, the
 * button faces and the title bar are painted through a memory DC on 24-bit bitmaps; the menu
 * pictures, the icon and the cursor are computed pixel by pixel with an alpha channel. The
 * background and the shape use the same size and corner radius, so the cut follows the painted
 * outline.
 */
#include "plain_art.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "player_rules.h"

namespace sorvel::ui {

namespace {

constexpr int kCornerRadius = 9;

const wxColour kFace(44, 52, 60);
const wxColour kFaceLight(92, 104, 116);
const wxColour kFaceDark(16, 20, 24);
const wxColour kGlyph(88, 250, 0);

// The drawing of a small symbol into rect: the transport glyphs and letters.
void DrawGlyph(wxDC& dc, int id, const wxRect& r) {
  dc.SetPen(wxPen(kGlyph));
  dc.SetBrush(wxBrush(kGlyph));
  const int cx = r.x + r.width / 2;
  const int cy = r.y + r.height / 2;
  // Half the symbol's height, at least 2. A rectangle 16 high gives 6, so a triangle spans 13 rows
  // from cy - 6 to cy + 6.
  const int h = std::max(2, r.height / 2 - 2);
  // x is the upright edge and dir the side the tip points to, h pixels away. With cx = 10 and h =
  // 6, the "previous" pair has its edges at 10 and 16 and its tips at 4 and 10.
  auto triangle = [&](int x, int dir) {
    wxPoint points[3] = {{x, cy - h}, {x, cy + h}, {x + dir * h, cy}};
    dc.DrawPolygon(3, points);
  };
  switch (id) {
    case 1012: triangle(cx, -1); triangle(cx + h, -1); break;              // previous
    case 1013: triangle(cx - h / 2, 1); break;                              // play
    case 1014: dc.DrawRectangle(cx - h, cy - h, h - 1, 2 * h + 1);         // pause
               dc.DrawRectangle(cx + 1, cy - h, h - 1, 2 * h + 1); break;
    case 1015: dc.DrawRectangle(cx - h, cy - h, 2 * h + 1, 2 * h + 1); break;  // stop
    case 1070: triangle(cx - h, 1); triangle(cx, 1); break;                  // next
    case 1021: {                                                            // open: an arrow up over a bar
      wxPoint points[3] = {{cx - h, cy + 1}, {cx + h, cy + 1}, {cx, cy - h}};
      dc.DrawPolygon(3, points);
      dc.DrawRectangle(cx - h, cy + h - 1, 2 * h + 1, 2);
      break;
    }
    case 1043:                                                              // playlist: three lines
      // Bars two pixels high, three apart: their tops are at cy - 4, cy - 1 and cy + 2.
      for (int i = -1; i <= 1; ++i) dc.DrawRectangle(cx - h - 1, cy + i * 3 - 1, 2 * h + 3, 2);
      break;
    case 1024: dc.DrawRectangle(r.x + 1, r.GetBottom() - 1, r.width - 2, 2); break;  // hide: a low bar
    case 1023:                                                              // close: a cross
      dc.SetPen(wxPen(kGlyph, 1));
      dc.DrawLine(r.x + 1, r.y + 1, r.GetRight(), r.GetBottom());
      dc.DrawLine(r.x + 1, r.GetBottom() - 1, r.GetRight(), r.y);
      break;
    case 1061:                                                              // menu: a small down arrow
    // An id without a case of its own also gets this arrow.
    default: {
      wxPoint points[3] = {{cx - h, cy - h / 2}, {cx + h, cy - h / 2}, {cx, cy + h / 2 + 1}};
      dc.DrawPolygon(3, points);
      break;
    }
  }
}

}  // namespace

wxBitmap MakeBackgroundBitmap() {
  wxBitmap bitmap(kWindowWidth, kWindowHeight, 24);
  wxMemoryDC dc(bitmap);
  // The corners outside the outline are cut away by the window's shape.
  dc.SetBackground(wxBrush(kFace));
  dc.Clear();
  dc.SetPen(wxPen(kFaceLight));
  dc.SetBrush(wxBrush(kFace));
  dc.DrawRoundedRectangle(0, 0, kWindowWidth, kWindowHeight, kCornerRadius);
  // Sunken black panels behind the title, the format box and level display,
  // and the time display, where the template's static controls sit.
  auto panel = [&](int id, int grow) {
    const TemplateControl* c = FindTemplateControl(id);
    PixelRect r = DialogUnitsToPixels(c->x, c->y, c->width, c->height);
    dc.SetPen(wxPen(kFaceDark));
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(r.x - grow, r.y - grow, r.width + 2 * grow, r.height + 2 * grow);
  };
  panel(1022, 2);
  panel(1063, 2);
  {
    // The format box and the level display share one panel.
    const PixelRect level = DialogUnitsToPixels(9, 23, 8, 30);
    const PixelRect format = DialogUnitsToPixels(18, 26, 30, 24);
    // Uses the dark pen and black brush that the last panel() call left in the DC. The width runs
    // from two pixels left of the level display to two pixels right of the format box.
    dc.DrawRectangle(level.x - 2, level.y - 2, format.x + format.width - level.x + 4, level.height + 4);
  }
  // A bitmap should not be used elsewhere while a DC still holds it, so it is released before it
  // is returned.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

wxRegion MakeWindowShape() {
  wxBitmap mask(kWindowWidth, kWindowHeight, 24);
  {
    wxMemoryDC dc(mask);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRoundedRectangle(0, 0, kWindowWidth, kWindowHeight, kCornerRadius);
  }
  // The region is made of the pixels that are not black, here the white rounded rectangle.
  return wxRegion(mask, *wxBLACK);
}

wxBitmap MakeButtonPicture(int id, const wxSize& size, bool pressed) {
  wxBitmap bitmap(size.x, size.y, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(pressed ? kFaceDark : kFace));
  dc.Clear();
  // The light and dark edges trade places when pressed, and the glyph moves one pixel right and
  // down, so the face seems to sink.
  dc.SetPen(wxPen(pressed ? kFaceDark : kFaceLight));
  dc.DrawLine(0, 0, size.x - 1, 0);
  dc.DrawLine(0, 0, 0, size.y - 1);
  dc.SetPen(wxPen(pressed ? kFaceLight : kFaceDark));
  // wx leaves out a line's end point. These two lines therefore run to the last pixel, while the
  // top and left ones stop one short and leave the corners to this colour.
  dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
  dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
  const int shift = pressed ? 1 : 0;
  DrawGlyph(dc, id, wxRect(2 + shift, 2 + shift, size.x - 4, size.y - 4));
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

wxBitmap MakeTitleBarPicture(const wxSize& size, bool active) {
  wxBitmap bitmap(size.x, size.y, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(active ? wxColour(24, 96, 0) : wxColour(40, 44, 48)));
  dc.Clear();
  dc.SetTextForeground(active ? kGlyph : wxColour(130, 140, 150));
  wxFont font(wxFontInfo(7).Bold());
  dc.SetFont(font);
  const wxString name = "SORVEL";
  // Measured after SetFont, because the extent depends on the font in the DC.
  const wxSize text = dc.GetTextExtent(name);
  dc.DrawText(name, (size.x - text.x) / 2, (size.y - text.y) / 2);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

wxBitmap MakeMenuPicture(int resource) {
  wxImage image(16, 16);
  image.InitAlpha();
  // Unsigned multiplication wraps, so neighbouring resource numbers get clearly different but
  // repeatable colours. Each channel lands between 60 and 219: resource 140 gives 200, 210, 194.
  const unsigned hue = static_cast<unsigned>(resource) * 2654435761u;
  const unsigned char r = 60 + (hue >> 8) % 160, g = 60 + (hue >> 16) % 160, b = 60 + (hue >> 24) % 160;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // A 12 x 12 square with its four corner pixels removed, inside a transparent border of two
      // pixels.
      const bool inside = x >= 2 && x <= 13 && y >= 2 && y <= 13 && !((x == 2 || x == 13) && (y == 2 || y == 13));
      image.SetRGB(x, y, r, g, b);
      image.SetAlpha(x, y, inside ? 255 : 0);
    }
  }
  return wxBitmap(image);
}

wxIcon MakeProgramIcon(int size) {
  wxImage image(size, size);
  image.InitAlpha();
  // Both the centre and the disc's radius. Squared distances are compared, which saves the square
  // root. At size 16, c is 7.5: the hole reaches 2.1 from the centre and the green ring lies
  // between 4.125 and 4.875.
  const double c = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x - c, dy = y - c;
      const double d = dx * dx + dy * dy;
      const bool disc = d <= c * c;
      const bool hole = d <= (c * 0.28) * (c * 0.28);
      const bool ring = d >= (c * 0.55) * (c * 0.55) && d <= (c * 0.65) * (c * 0.65);
      image.SetRGB(x, y, ring ? 88 : 30, ring ? 250 : 34, ring ? 0 : 40);
      image.SetAlpha(x, y, disc && !hole ? 255 : 0);
    }
  }
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

wxCursor MakePlayerCursor() {
  // A green arrow with a dark outline, hot spot at its tip.
  constexpr int kSize = 16;
  wxImage image(kSize, kSize);
  image.InitAlpha();
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Row y is filled from x = 0 to y * 2 / 3 in whole numbers: row 6 up to x = 4, row 13 up to
      // x = 8. Rows 14 and 15 stay empty.
      const bool inside = x <= y * 2 / 3 && y < 14;
      const bool edge = inside && (x == 0 || x == y * 2 / 3 || y == 13);
      image.SetRGB(x, y, edge ? 0 : 88, edge ? 40 : 250, 0);
      image.SetAlpha(x, y, inside ? 255 : 0);
    }
  }
  // Set before the cursor is built, since wxCursor reads the hot spot from the image's options.
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
  return wxCursor(image);
}

}  // namespace sorvel::ui
