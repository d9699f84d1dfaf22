/*
 * Paints a line of text as LED cells and keeps the result in two caches, so that an unchanged text
 * costs one bitmap copy. Text and colours live in the model. The setters change it and drop what
 * has gone stale, and Face rebuilds the picture when Redraw or a paint event next asks for it.
 * DDX_LedText is the printf-style way in for a dialog that knows a display by its id.
 */
#include "led_display.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <memory>

#include <cstdarg>
#include <cstdio>

#include "skin_art.h"

namespace sorvel::ui {

namespace {

// A template from the artwork, or the same drawing made from the segment table when the file
// is missing or not the template's size.
RgbImage TemplateOf(int bitmap, int width, RgbImage (*drawn)()) {
  const CDibImage dib = LoadArtDib(bitmap);
  // The size has to match because the cells are cut for these dimensions; artwork of another size
  // gives way to the drawn template.
  if (dib.IsValid() && dib.Width() == width && dib.Height() == kCellHeight) return dib.ToRgb();
  return drawn();
}

}  // namespace

CLedDisplay::CLedDisplay(wxWindow* parent, int id, const wxRect& rect)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  templates_.segments = TemplateOf(kSegmentTemplateBitmap, kSegmentCellWidth, DrawSegmentTemplate);
  templates_.dot = TemplateOf(kDotTemplateBitmap, kNarrowCellWidth, DrawDotTemplate);
  templates_.colon = TemplateOf(kColonTemplateBitmap, kNarrowCellWidth, DrawColonTemplate);
  // The paint covers the whole control: nothing is erased first, so nothing flickers.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CLedDisplay::OnPaint, this);
}

void CLedDisplay::SetText(std::string_view text) {
  if (model_.SetText(text)) Redraw();
}

// The face must go along with the glyph pictures: Face compares size and text, not colours, and
// would return the old one.
void CLedDisplay::SetSegmentColors(RgbColor unlit, RgbColor lit) {
  model_.SetSegmentColors(unlit, lit);
  cellPictures_.clear();
  face_ = wxBitmap();
}

void CLedDisplay::SetBackgroundColor(RgbColor background) {
  if (!model_.SetBackgroundColor(background)) return;
  cellPictures_.clear();
  face_ = wxBitmap();
  Redraw();
}

// Redraws even when the background was black already, since the segment colours may have changed.
void CLedDisplay::ApplyScheme(const LedColorScheme& scheme) {
  SetSegmentColors(scheme.unlit, scheme.lit);  // drops the pictures of the old colours
  model_.SetBackgroundColor(RgbColor{0, 0, 0});
  Redraw();
}

void CLedDisplay::Redraw() {
  if (!IsShownOnScreen()) return;
  const wxBitmap& face = Face();
  if (!face.IsOk()) return;
  const std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(this));
  if (gc) gc->DrawBitmap(face, 0, 0, face.GetWidth(), face.GetHeight());
}

const wxBitmap& CLedDisplay::Face() {
  const wxSize size = GetClientSize();
  // Whoever changes the colours has to reset face_, as this test does not see them.
  if (face_.IsOk() && face_.GetSize() == size && faceText_ == model_.Text()) return face_;
  face_ = wxBitmap();
  if (size.x <= 0 || size.y <= 0) return face_;
  wxBitmap face(size);
  {
    // The inner block ends the memory DC, which releases the bitmap before it is kept and drawn
    // elsewhere.
    wxMemoryDC dc(face);
    const RgbColor background = model_.Colors().background;
    dc.SetBackground(wxBrush(wxColour(background.r, background.g, background.b)));
    dc.Clear();
    for (const LedCell& cell : LayOutLedCells(model_.Text(), size.x, size.y)) {
      // Equal glyphs in cells of equal size share one picture: "11" stretches its digit once if
      // both cells are equally wide.
      wxBitmap& picture = cellPictures_[{cell.glyph, cell.width, cell.height}];
      if (!picture.IsOk()) {
        const wxBitmap glyph(ImageOfRgb(BuildGlyphImage(templates_, cell.glyph, model_.Colors())));
        picture = wxBitmap(cell.width, cell.height);
        wxMemoryDC stretched(picture);
        wxMemoryDC source;
        source.SelectObjectAsSource(glyph);
        stretched.StretchBlit(0, 0, cell.width, cell.height, &source, 0, 0, glyph.GetWidth(), glyph.GetHeight());
      }
      dc.DrawBitmap(picture, cell.left, 0);
    }
  }
  face_ = face;
  faceText_ = model_.Text();
  return face_;
}

void CLedDisplay::OnPaint(wxPaintEvent&) {
  // The window system draws paints into a buffer of its own: nothing flickers.
  wxPaintDC dc(this);
  const wxBitmap& face = Face();
  if (face.IsOk()) dc.DrawBitmap(face, 0, 0);
}

void DDX_LedText(bool saveAndValidate, wxWindow* dialog, int id, const char* format, ...) {
  if (saveAndValidate || dialog == nullptr) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // An id that is missing or belongs to another kind of control is passed over silently.
  if (auto* display = dynamic_cast<CLedDisplay*>(dialog->FindWindow(id))) display->SetText(text);
}

}  // namespace sorvel::ui
