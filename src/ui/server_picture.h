// ServerPicture: a picture kept by the display server, for controls that draw the same pixels
// many times a second (the level meter's two faces, the scrolling title's strip). Drawing it is
// one request to the server; a picture in our own memory is sent to the server again at each
// draw, through shared memory whose completion the server reports in one more event, which wakes
// the main loop once more each time.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/graphics.h>

typedef struct _cairo_surface cairo_surface_t;

namespace sorvel::ui {

class ServerPicture {
 public:
  ServerPicture() = default;
  // A copy of `bitmap` made for drawing on `window`, which must be on screen; when the window
  // system cannot keep it (no cairo renderer), the picture is not ok.
  ServerPicture(wxWindow* window, const wxBitmap& bitmap);
  ServerPicture(ServerPicture&& other) noexcept;
  ServerPicture& operator=(ServerPicture&& other) noexcept;
  ServerPicture(const ServerPicture&) = delete;
  ServerPicture& operator=(const ServerPicture&) = delete;
  ~ServerPicture();

  bool IsOk() const { return surface_ != nullptr; }
  int Width() const { return width_; }
  wxSize Size() const { return wxSize(width_, height_); }

  // Draws the picture with its top left corner at (x, y) of `gc`, inside `area` only.
  void Draw(wxGraphicsContext& gc, int x, int y, const wxRect& area) const;

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace sorvel::ui
