// A look at the X display before GTK opens it: GTK fails on a display it cannot
// open with a page of warnings, where the user needs one line naming the display.
#pragma once

namespace sorvel::ui {

// Whether the X display that DISPLAY names can be opened.
bool XDisplayOpens();

}  // namespace sorvel::ui
