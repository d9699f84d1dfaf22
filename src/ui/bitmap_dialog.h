// CBitmapDialog: a frame whose background is a picture, tiled from the top-left corner,
// stretched over the client area or centred. The player window derives from it.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/frame.h>

#include <filesystem>

#include "skin/dib_image.h"

namespace sorvel::ui {

enum class DrawMode { kTile = 0, kStretch = 1, kCentre = 2 };

class CBitmapDialog : public wxFrame {
 public:
  // A built-in picture by number. Returns whether it loaded; a failed load empties the background.
  bool SetBitmap(int resource, DrawMode mode);
  // A BMP file. A file that cannot be opened keeps the background and returns false; one that
  // opens but is not a valid BMP empties it (the plain background colour then shows).
  bool SetBitmap(const std::filesystem::path& path, DrawMode mode);

  const CDibImage& BackgroundImage() const { return dib_; }
  bool HasBackgroundImage() const { return dib_.IsValid(); }

  // Paints the background over `size` of `dc`, whose origin is the point `origin` of the client
  // area (so a child can paint the part of the background that lies under it). Without a valid
  // picture it fills with the background colour.
  void DrawBackground(wxDC& dc, const wxPoint& origin, const wxSize& size) const;

 private:
  void Adopt();

  DrawMode mode_ = DrawMode::kTile;
  CDibImage dib_;
  wxBitmap bitmap_;
};

}  // namespace sorvel::ui
