// Plain pictures drawn in code for the player window until skins supply their
// own: the background and the window shape cut from it, the button faces, the
// title bar in its active and inactive forms, the menu pictures, the program
// icon and the mouse cursor.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/icon.h>
#include <wx/region.h>

namespace sorvel::ui {

// The default background, kWindowWidth x kWindowHeight.
wxBitmap MakeBackgroundBitmap();
// The window outline: the background's rectangle with rounded corners.
wxRegion MakeWindowShape();
// The face of button `id` (a control id of template 102) at `size`, raised or pressed.
wxBitmap MakeButtonPicture(int id, const wxSize& size, bool pressed);
// The title-bar picture: "TitleBar" when the window is active, "TitleBar1" when not.
wxBitmap MakeTitleBarPicture(const wxSize& size, bool active);
// A 16 x 16 menu picture for bitmap resource `resource` (140, 141, ...).
wxBitmap MakeMenuPicture(int resource);
// Icon 128 at size x size pixels.
wxIcon MakeProgramIcon(int size);
// Cursor 261.
wxCursor MakePlayerCursor();

}  // namespace sorvel::ui
