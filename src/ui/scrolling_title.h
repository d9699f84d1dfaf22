// CIntervalThread and CScrollingTitle: the song title running as a marquee.
//
// The worker thread steps the scroll text every interval; the text to show is handed to the
// user-interface thread (a MainLoopSignal), which alone touches the control. The scroll text, the last
// title and the position live in one ScrollingTitleText under one lock.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/window.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "main_loop_source.h"
#include "server_picture.h"
#include "skin/scroll_text.h"

namespace sorvel::ui {

class CIntervalThread {
 public:
  CIntervalThread() = default;
  CIntervalThread(const CIntervalThread&) = delete;
  CIntervalThread& operator=(const CIntervalThread&) = delete;
  virtual ~CIntervalThread();

  void SetInterval(int milliseconds) { interval_ = milliseconds; }
  // Starts the worker when none runs.
  void Start();
  // Asks the worker to finish and waits for it (a sleeping worker wakes at once).
  void Stop();
  bool Running() const { return !stop_; }

 protected:
  // Called on the worker thread once per interval.
  virtual void OnTick() = 0;

 private:
  void Run();

  int interval_ = -1;
  std::atomic<bool> stop_{true};
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread worker_;
};

// A static text of its own drawing: only its own pixels change ten times a second.
class CScrollingTitle : public wxWindow, public CIntervalThread {
 public:
  CScrollingTitle(wxWindow* parent, int id, const wxRect& rect);
  ~CScrollingTitle() override;

  // The player window's once-a-second offer of the plain title (see ScrollingTitleText).
  // Standing still (stopped or paused), a new title is shown at once, from its start.
  bool OfferTitle(std::string_view titleUtf8, std::string_view label, std::string_view spcLength);
  uint32_t Position() const { return text_.Position(); }
  // The text shown now (UTF-8).
  const std::string& ShownText() const { return shown_; }
  bool AcceptsFocus() const override { return false; }

 protected:
  void OnTick() override;

 private:
  void ShowText(const std::string& text);
  void OnPaint(wxPaintEvent& event);
  void DrawPlainText(wxDC& dc, const wxString& text, int height) const;
  bool DrawFromStrip(wxGraphicsContext& gc);
  // The same through a context of its own, false without one; the context is destroyed on return.
  bool DrawFromStrip(std::unique_ptr<wxGraphicsContext> gc);
  // The shown text drawn step by step, when there is no strip for it.
  void DrawShownPlain(wxDC& dc) const;
  bool StripIsCurrent(const wxSize& size) const;
  void BuildStrip(const wxSize& size);

  // The scroll text drawn once in the control's font and colours (user-interface thread only).
  struct Strip {
    std::string text;
    std::vector<int> xOfByte;  // the x of the character that starts at each byte; -1 inside one
    ServerPicture picture;
    wxFont font;
    wxColour foreground, background;
    int height = 0;
  };

  ScrollingTitleText text_;
  std::string shown_;  // user-interface thread only
  // The worker's latest step, waiting for the user-interface thread; a step that finds the one
  // before still waiting takes its place, so a busy window shows the newest text, not a queue.
  std::mutex nextLock_;
  std::optional<std::string> next_;
  MainLoopSignal nextArrived_;
  Strip strip_;
};

}  // namespace sorvel::ui
