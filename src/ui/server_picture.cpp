#include "server_picture.h"

#include <cairo.h>

#include <memory>
#include <utility>

namespace sorvel::ui {

namespace {

// The window system's cairo context of `gc`, when its renderer is cairo's.
cairo_t* CairoOf(wxGraphicsContext& gc) {
  if (gc.GetRenderer() != wxGraphicsRenderer::GetCairoRenderer()) return nullptr;
  return static_cast<cairo_t*>(gc.GetNativeContext());
}

}  // namespace

ServerPicture::ServerPicture(wxWindow* window, const wxBitmap& bitmap) {
  if (!bitmap.IsOk() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return;
  const std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(window));
  cairo_t* windowCairo = gc ? CairoOf(*gc) : nullptr;
  if (!windowCairo) return;
  const wxGraphicsBitmap pixels = gc->CreateBitmap(bitmap);
  auto* source = static_cast<cairo_surface_t*>(pixels.GetNativeBitmap());
  if (!source) return;
  // A surface like the window's is a pixmap on the server (with the window's scale); one too
  // large for the server comes back as one in our memory, which still draws.
  cairo_surface_t* surface = cairo_surface_create_similar(cairo_get_target(windowCairo), CAIRO_CONTENT_COLOR,
                                                          bitmap.GetWidth(), bitmap.GetHeight());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  cairo_t* fill = cairo_create(surface);
  cairo_set_source_surface(fill, source, 0, 0);
  cairo_set_operator(fill, CAIRO_OPERATOR_SOURCE);
  cairo_paint(fill);
  cairo_destroy(fill);
  cairo_surface_flush(surface);
  surface_ = surface;
  width_ = bitmap.GetWidth();
  height_ = bitmap.GetHeight();
}

ServerPicture::ServerPicture(ServerPicture&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), width_(other.width_), height_(other.height_) {}

ServerPicture& ServerPicture::operator=(ServerPicture&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
    width_ = other.width_;
    height_ = other.height_;
  }
  return *this;
}

ServerPicture::~ServerPicture() {
  if (surface_) cairo_surface_destroy(surface_);
}

void ServerPicture::Draw(wxGraphicsContext& gc, int x, int y, const wxRect& area) const {
  cairo_t* cr = CairoOf(gc);
  if (!surface_ || !cr || area.IsEmpty()) return;
  cairo_save(cr);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_clip(cr);
  cairo_set_source_surface(cr, surface_, x, y);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace sorvel::ui
