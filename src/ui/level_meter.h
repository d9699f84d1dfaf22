// The output level display (control 1027): 20 bars fed every 50 ms with a
// peak reading and redrawn when the lit bars change, and, when "LedVis" is on,
// the keyboard lights as a three-step indicator. The reading comes from the sink's monitor ("NewSB" "1", the
// default) or from the program's own output ("NewSB" otherwise).
#pragma once

#include <wx/bitmap.h>
#include <wx/graphics.h>
#include <wx/window.h>

#include <functional>
#include <memory>

#include "extras/keyboard_lights.h"
#include "extras/level_bars.h"
#include "main_loop_source.h"
#include "server_picture.h"

namespace sorvel {
class SettingsStore;
}

namespace sorvel::ui {

class CLevelMeter : public wxWindow {
 public:
  // Given which meter to read (true: the sink's monitor), it answers a peak, or -1 when it has none.
  using Reader = std::function<int32_t(bool sinkMonitor)>;

  CLevelMeter(wxWindow* parent, int id, const wxRect& rect, const SettingsStore& settings, Reader reader);

  // Reads "NewSB" and (re)starts the 50 ms timer.
  void Start();
  // Stops the timer and drops the display to dark (nothing plays).
  void Stop();
  bool Running() const { return timer_.IsRunning(); }
  // Redraws from the last reading.
  void Draw();
  int32_t Level() const { return level_; }

 private:
  void OnTimer();
  void OnPaint(wxPaintEvent& event);
  void Paint(wxGraphicsContext& gc);

  const SettingsStore& settings_;
  Reader reader_;
  MainLoopTimer timer_;
  bool sinkMonitor_ = true;
  int32_t level_ = 0;
  bool FacesAreCurrent() const;
  void DrawFaces();

  // The meter with no bar lit and with every bar lit, kept by the display server.
  ServerPicture darkPicture_, litPicture_;
  wxColour facesBackground_;  // the background they were drawn on (a new skin brings another)
  int32_t shownLit_ = -1;     // bars lit on screen; -1 or 0: the dark face (nothing plays)
  std::unique_ptr<KeyboardLightsX11> lights_;
};

}  // namespace sorvel::ui
