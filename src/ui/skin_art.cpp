/*
 * Locates the art folder and turns its files into the wx bitmaps, icons and cursor that get drawn,
 * with helpers for drawing part of a bitmap and for building a region from rectangles. A numbered
 * or named bitmap goes from its path into a CDibImage, then through packed RGB pixels into a
 * wxImage and a wxBitmap. A file that fails to load is not reported: the icon falls back to a
 * plain square and the cursor to the arrow.
 */
#include "skin_art.h"

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace sorvel::ui {

namespace fs = std::filesystem;

// The search runs on the first call and its result is kept for the whole run, so a folder that
// appears later is not noticed. The first candidate holding a "bitmaps" directory wins, which lets
// art beside the program override the installed and source copies.
fs::path ArtFolder() {
  static const fs::path folder = [] {
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    const fs::path exeDir(std::string(program.GetPath().utf8_str()));
    const fs::path candidates[] = {exeDir / "art", fs::path(SORVEL_INSTALL_ART_DIR), fs::path(SORVEL_SOURCE_ART_DIR)};
    for (const fs::path& candidate : candidates) {
      std::error_code error;
      if (fs::is_directory(candidate / "bitmaps", error)) return candidate;
    }
    // With an empty folder the paths built from it are relative, so they resolve against the
    // working directory.
    return fs::path();
  }();
  return folder;
}

fs::path ArtBitmapPath(int number) { return ArtBitmapPath(std::to_string(number)); }

fs::path ArtBitmapPath(std::string_view name) { return ArtFolder() / "bitmaps" / (std::string(name) + ".bmp"); }

CDibImage LoadArtDib(int number) { return LoadArtDib(std::to_string(number)); }

CDibImage LoadArtDib(std::string_view name) {
  CDibImage dib;
  if (!dib.LoadFromFile(ArtBitmapPath(name))) dib.Destroy();
  return dib;
}

wxImage ImageOfRgb(const RgbImage& image) {
  if (image.Empty()) return wxImage();
  // The pixels are left uncleared because the copy below overwrites them; RgbBytes has to give
  // three bytes per pixel, in wxImage's red, green, blue order.
  wxImage result(image.width, image.height, false);
  const std::vector<uint8_t> bytes = RgbBytes(image);
  std::memcpy(result.GetData(), bytes.data(), bytes.size());
  return result;
}

RgbImage RgbOfImage(const wxImage& image) {
  if (!image.IsOk()) return RgbImage();
  RgbImage result(image.GetWidth(), image.GetHeight());
  const unsigned char* data = image.GetData();
  for (size_t i = 0; i < result.pixels.size(); ++i) {
    // Packs as 0xRRGGBB: the bytes 255, 128, 0 become 0xFF8000. Alpha and mask are not carried
    // over.
    result.pixels[i] = (uint32_t{data[3 * i]} << 16) | (uint32_t{data[3 * i + 1]} << 8) | data[3 * i + 2];
  }
  return result;
}

wxBitmap BitmapOfDib(const CDibImage& dib) {
  if (!dib.IsValid()) return wxBitmap();
  return wxBitmap(ImageOfRgb(dib.ToRgb()));
}

wxBitmap ArtBitmap(std::string_view name) { return BitmapOfDib(LoadArtDib(name)); }

wxBitmap MakeMenuPicture(int resource) {
  wxImage image = ImageOfRgb(LoadArtDib(resource).ToRgb());
  if (!image.IsOk()) return wxBitmap();
  image.SetMaskColour(255, 0, 255);
  return wxBitmap(image);
}

wxIcon MakeProgramIcon(int size) {
  // The nearest drawn size at or above the one asked for, scaled down smoothly.
  const int drawn = size > 32 ? 48 : 32;
  wxImage image;
  const fs::path file = ArtFolder() / "icons" / ("128-" + std::to_string(drawn) + ".png");
  if (!image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) {
    // Already the requested size, so the rescale below is skipped.
    image = wxImage(size, size);
  }
  if (image.GetWidth() != size) image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

wxCursor MakePlayerCursor() {
  const fs::path file = ArtFolder() / "cursors" / "261.cur";
  wxCursor cursor(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_CUR);
  return cursor.IsOk() ? cursor : wxCursor(wxCURSOR_ARROW);
}

namespace {
void DrawPart(wxDC& target, int x, int y, int w, int h, const wxBitmap& bitmap, int sx, int sy, const wxColour* key) {
  if (!bitmap.IsOk()) return;
  // Only the part that lies within the bitmap is drawn; beyond its edge the target stays.
  const int left = std::max(sx, 0), top = std::max(sy, 0);
  // With sx = -5, w = 20 and a bitmap 10 wide, left is 0 and right is 10, so ten columns are
  // drawn, starting at x + 5.
  const int right = std::min(sx + w, bitmap.GetWidth()), bottom = std::min(sy + h, bitmap.GetHeight());
  if (right <= left || bottom <= top) return;
  wxBitmap work = bitmap.GetSubBitmap(wxRect(left, top, right - left, bottom - top));
  // The bitmap takes ownership of the mask, so it must not be deleted here.
  if (key) work.SetMask(new wxMask(work, *key));
  target.DrawBitmap(work, x + (left - sx), y + (top - sy), key != nullptr);
}
}  // namespace

void DrawTransparentBitmap(wxDC& target, int x, int y, int w, int h, const wxBitmap& bitmap, int sx, int sy,
                           const wxColour& key) {
  DrawPart(target, x, y, w, h, bitmap, sx, sy, &key);
}

void DrawBitmapPart(wxDC& target, int x, int y, int w, int h, const wxBitmap& bitmap, int sx, int sy) {
  DrawPart(target, x, y, w, h, bitmap, sx, sy, nullptr);
}

wxRegion RegionOfRects(const std::vector<RegionRect>& rects) {
  // Uniting one rectangle at a time costs, for each, time in proportion to the region built so
  // far; uniting neighbours pairwise, then the pairs, keeps the whole to n log n.
  std::vector<wxRegion> parts;
  parts.reserve(rects.size());
  for (const RegionRect& r : rects) {
    if (r.right > r.left && r.bottom > r.top) parts.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  while (parts.size() > 1) {
    size_t kept = 0;
    for (size_t i = 0; i < parts.size(); i += 2) {
      wxRegion merged = parts[i];
      if (i + 1 < parts.size()) merged.Union(parts[i + 1]);
      // Merging in place is sound because kept is i / 2 here, never past the pair just read. An
      // odd last part moves down unmerged: 5 parts become 3, then 2, then 1.
      parts[kept++] = merged;
    }
    parts.resize(kept);
  }
  return parts.empty() ? wxRegion() : parts.front();
}

}  // namespace sorvel::ui
