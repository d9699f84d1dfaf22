#include "led_display.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

#include <cstdarg>
#include <cstdio>

#include "skin_art.h"

namespace sorvel::ui {

namespace {

// A template from the artwork, or the same drawing made from the segment table when the file
// is missing or not the template's size.
RgbImage TemplateOf(int bitmap, int width, RgbImage (*drawn)()) {
  const CDibImage dib = LoadArtDib(bitmap);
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
  if (model_.SetText(text)) Refresh(false);
}

void CLedDisplay::SetSegmentColors(RgbColor unlit, RgbColor lit) { model_.SetSegmentColors(unlit, lit); }

void CLedDisplay::SetBackgroundColor(RgbColor background) {
  if (model_.SetBackgroundColor(background)) Refresh(false);
}

void CLedDisplay::ApplyScheme(const LedColorScheme& scheme) {
  SetSegmentColors(scheme.unlit, scheme.lit);
  SetBackgroundColor(RgbColor{0, 0, 0});
  Refresh(false);
  Update();
}

void CLedDisplay::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  const RgbColor background = model_.Colors().background;
  dc.SetBackground(wxBrush(wxColour(background.r, background.g, background.b)));
  if (model_.Text().empty()) {
    dc.Clear();
    return;
  }
  // A fresh glyph picture for every cell of every paint; only the sizes are kept.
  for (const LedCell& cell : LayOutLedCells(model_.Text(), size.x, size.y)) {
    const wxBitmap glyph(ImageOfRgb(BuildGlyphImage(templates_, cell.glyph, model_.Colors())));
    wxMemoryDC source;
    source.SelectObjectAsSource(glyph);
    dc.StretchBlit(cell.left, 0, cell.width, cell.height, &source, 0, 0, glyph.GetWidth(), glyph.GetHeight());
  }
}

void DDX_LedText(bool saveAndValidate, wxWindow* dialog, int id, const char* format, ...) {
  if (saveAndValidate || dialog == nullptr) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (auto* display = dynamic_cast<CLedDisplay*>(dialog->FindWindow(id))) display->SetText(text);
}

}  // namespace sorvel::ui
