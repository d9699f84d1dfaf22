/*
 * Answers by making a real connection and closing it at once.
 */
#include "x_display.h"

#include <X11/Xlib.h>

namespace sorvel::ui {

bool XDisplayOpens() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace sorvel::ui
