/*
 * Loads a background picture and paints it. Both SetBitmap forms store the mode, fill dib_ and
 * call Adopt, which remakes bitmap_, the form that DrawBackground paints from.
 */
#include "bitmap_dialog.h"

#include <wx/dcmemory.h>

#include "skin_art.h"

namespace sorvel::ui {

bool CBitmapDialog::SetBitmap(int resource, DrawMode mode) {
  mode_ = mode;
  dib_ = LoadArtDib(resource);
  Adopt();
  return dib_.IsValid();
}

bool CBitmapDialog::SetBitmap(const std::filesystem::path& path, DrawMode mode) {
  mode_ = mode;
  const bool loaded = dib_.LoadFromFile(path);
  Adopt();
  return loaded;
}

void CBitmapDialog::Adopt() { bitmap_ = BitmapOfDib(dib_); }

void CBitmapDialog::DrawBackground(wxDC& dc, const wxPoint& origin, const wxSize& size) const {
  // Set ahead of the test because the centred mode clears with it too.
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  if (!bitmap_.IsOk()) {
    dc.Clear();
    return;
  }
  const wxSize client = GetClientSize();
  const int w = bitmap_.GetWidth(), h = bitmap_.GetHeight();
  switch (mode_) {
    case DrawMode::kStretch: {
      wxMemoryDC source;
      source.SelectObjectAsSource(bitmap_);
      // Stretches over the whole client area, shifted by the origin, so a child's part lines up
      // with its surroundings.
      dc.StretchBlit(-origin.x, -origin.y, client.x, client.y, &source, 0, 0, w, h);
      break;
    }
    case DrawMode::kCentre:
      dc.Clear();
      dc.DrawBitmap(bitmap_, (client.x - w) / 2 - origin.x, (client.y - h) / 2 - origin.y);
      break;
    case DrawMode::kTile:
      // Only the tiles that meet the painted part, from the client area's top-left corner.
      for (int y = (origin.y / h) * h; y < client.y && y < origin.y + size.y; y += h) {
        for (int x = (origin.x / w) * w; x < client.x && x < origin.x + size.x; x += w) {
          dc.DrawBitmap(bitmap_, x - origin.x, y - origin.y);
        }
      }
      break;
  }
}

}  // namespace sorvel::ui
