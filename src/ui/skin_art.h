// The program's built-in pictures and the wx side of drawing them.
//
// Built-in pictures are the BMP files of the artwork folder, named by their resource number or
// name ("148.bmp", "TitleBar.bmp"), with the icons and the cursor beside them. The folder is
// looked for beside the program (<exe dir>/art, the build tree), then in the installed data
// folder, then in the source tree the program was built from.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/region.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/dib_image.h"
#include "skin/region_file.h"
#include "skin/rgb_image.h"

namespace sorvel::ui {

// The artwork folder (holding bitmaps/, icons/ and cursors/); empty when none is found.
std::filesystem::path ArtFolder();
// bitmaps/<number>.bmp and bitmaps/<name>.bmp of the artwork folder.
std::filesystem::path ArtBitmapPath(int number);
std::filesystem::path ArtBitmapPath(std::string_view name);

// Reads a built-in picture; an empty picture when it is missing or damaged.
CDibImage LoadArtDib(int number);
CDibImage LoadArtDib(std::string_view name);

wxImage ImageOfRgb(const RgbImage& image);
RgbImage RgbOfImage(const wxImage& image);
// The picture as a screen bitmap; an invalid bitmap for an empty picture.
wxBitmap BitmapOfDib(const CDibImage& dib);
// A built-in picture as a bitmap (invalid when missing).
wxBitmap ArtBitmap(std::string_view name);

// A 16 x 16 menu picture (140, 141, ...), its magenta key colour transparent.
wxBitmap MakeMenuPicture(int resource);
// Icon 128 at size x size pixels.
wxIcon MakeProgramIcon(int size);
// Cursor 261.
wxCursor MakePlayerCursor();

// Draws the w x h part of `bitmap` at (sx, sy) to (x, y) of `target` so that pixels of `key`
// leave the target unchanged, as do source pixels beyond the bitmap's edge.
void DrawTransparentBitmap(wxDC& target, int x, int y, int w, int h, const wxBitmap& bitmap, int sx, int sy,
                           const wxColour& key);

// The same without a key colour: only the part beyond the bitmap's edge leaves the target.
void DrawBitmapPart(wxDC& target, int x, int y, int w, int h, const wxBitmap& bitmap, int sx, int sy);

// A region of the outline's rectangles.
wxRegion RegionOfRects(const std::vector<RegionRect>& rects);

}  // namespace sorvel::ui
