#include "scrolling_title.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace sorvel::ui {

// --- CIntervalThread -------------------------------------------------------------

CIntervalThread::~CIntervalThread() { Stop(); }

void CIntervalThread::Start() {
  if (!stop_) return;
  if (worker_.joinable()) worker_.join();
  stop_ = false;
  worker_ = std::thread([this] { Run(); });
}

void CIntervalThread::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void CIntervalThread::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop_) {
    const auto interval = std::chrono::milliseconds(interval_ < 0 ? 0 : interval_);
    if (wake_.wait_for(hold, interval, [this] { return stop_.load(); })) break;
    hold.unlock();
    OnTick();
    hold.lock();
  }
}

// --- CScrollingTitle -------------------------------------------------------------

CScrollingTitle::CScrollingTitle(wxWindow* parent, int id, const wxRect& rect)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE),
      shown_(kNoFileScrollText),
      nextArrived_([this] {
        std::optional<std::string> text;
        {
          std::lock_guard<std::mutex> hold(nextLock_);
          text.swap(next_);
        }
        // An arrival can find the step already taken by the one before it: the worker stored
        // it, that arrival ran, then the worker's post came.
        if (text) ShowText(*text);
      }) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CScrollingTitle::OnPaint, this);
}

CScrollingTitle::~CScrollingTitle() {
  // The worker must be gone before the control it hands texts to; a text still waiting is
  // dropped with the signal.
  Stop();
}

namespace {

// The control shows far fewer characters than the eight copies the scroll text holds; laying
// out only the ones that can be seen keeps ten updates a second cheap.
constexpr size_t kShownCharacters = 120;

std::string VisiblePart(const std::string& text) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a UTF-8 sequence starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == kShownCharacters) {
      return text.substr(0, i);
    }
  }
  return text;
}

}  // namespace

bool CScrollingTitle::OfferTitle(std::string_view titleUtf8, std::string_view label, std::string_view spcLength) {
  const bool rebuilt = text_.OfferTitle(titleUtf8, label, spcLength);
  // The worker alone steps the text while it runs; stopped, one step here shows the new title.
  if (rebuilt && !Running()) ShowText(VisiblePart(text_.Tick()));
  return rebuilt;
}

void CScrollingTitle::OnTick() {
  // Handed to the user-interface thread, which alone touches the control.
  std::string text = VisiblePart(text_.Tick());
  {
    std::lock_guard<std::mutex> hold(nextLock_);
    next_ = std::move(text);
  }
  nextArrived_.Post();
}

void CScrollingTitle::ShowText(const std::string& text) {
  if (text == shown_) return;
  shown_ = text;
  // Ten steps a second drawn straight onto the control: a Refresh would have the window system
  // repaint the player window's whole face beneath it each time. Off screen there is nothing to
  // draw; the next paint shows the text.
  if (!IsShownOnScreen()) return;
  // The window system's drawing context and no more: a client DC would set up fonts, pens and
  // scaling at every step as well.
  if (DrawFromStrip(std::unique_ptr<wxGraphicsContext>(wxGraphicsContext::Create(this)))) return;
  wxClientDC dc(this);
  DrawShownPlain(dc);
}

namespace {

// Widest strip kept: beyond it (a title of hundreds of characters) each step lays its text out.
constexpr int kMaxStripWidth = 32000;

}  // namespace

bool CScrollingTitle::StripIsCurrent(const wxSize& size) const {
  return strip_.height == size.y && strip_.font == GetFont() && strip_.foreground == GetForegroundColour() &&
         strip_.background == GetBackgroundColour();
}

void CScrollingTitle::BuildStrip(const wxSize& size) {
  strip_ = Strip();
  strip_.height = size.y;
  strip_.font = GetFont();
  strip_.foreground = GetForegroundColour();
  strip_.background = GetBackgroundColour();
  // Every step's text is a part of the scroll text; a text shown without one (the words shown
  // before any song) is its own strip.
  strip_.text = text_.ScrollTextUtf8();
  if (strip_.text.find(shown_) == std::string::npos) strip_.text = shown_;

  const wxString text = wxString::FromUTF8(strip_.text.data(), strip_.text.size());
  wxMemoryDC measure;
  measure.SetFont(strip_.font);
  wxArrayInt ends;  // ends[i]: the width of the first i + 1 characters
  if (!text.empty() && !measure.GetPartialTextExtents(text, ends)) return;
  const int width = ends.empty() ? 1 : ends.back();
  if (width <= 0 || width > kMaxStripWidth) return;
  // The x of each character's first byte. wxString holds one code point per character here; a
  // text it read otherwise (not UTF-8 after all) is drawn step by step instead.
  size_t characters = 0;
  for (const char byte : strip_.text) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  if (characters != ends.size()) return;
  strip_.xOfByte.assign(strip_.text.size() + 1, -1);
  size_t character = 0;
  for (size_t i = 0; i < strip_.text.size(); ++i) {
    if ((static_cast<unsigned char>(strip_.text[i]) & 0xC0) == 0x80) continue;
    strip_.xOfByte[i] = character == 0 ? 0 : ends[character - 1];
    ++character;
  }
  strip_.xOfByte.back() = width;

  wxBitmap picture(width, size.y);
  {
    wxMemoryDC dc(picture);
    DrawPlainText(dc, text, size.y);
  }
  strip_.picture = ServerPicture(this, picture);
}

// The scroll text is laid out and drawn once, into a strip; a step shows the strip from the x of
// its first character. The text repeats, so the first place it occurs looks the same as any.
bool CScrollingTitle::DrawFromStrip(wxGraphicsContext& gc) {
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return true;
  size_t at = StripIsCurrent(size) ? strip_.text.find(shown_) : std::string::npos;
  if (at == std::string::npos) {
    BuildStrip(size);
    at = strip_.text.find(shown_);
  }
  // A text too wide for one strip is drawn step by step; it is measured once, not at each step.
  if (!strip_.picture.IsOk() || at == std::string::npos) return false;
  const int x = strip_.xOfByte[at];
  if (x < 0) return false;
  const int right = strip_.picture.Width() - x;
  strip_.picture.Draw(gc, -x, 0, wxRect(0, 0, std::min(right, size.x), size.y));
  if (right < size.x) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(strip_.background));
    gc.DrawRectangle(right, 0, size.x - right, size.y);
  }
  return true;
}

bool CScrollingTitle::DrawFromStrip(std::unique_ptr<wxGraphicsContext> gc) { return gc && DrawFromStrip(*gc); }

void CScrollingTitle::DrawShownPlain(wxDC& dc) const {
  DrawPlainText(dc, wxString::FromUTF8(shown_.data(), shown_.size()), GetClientSize().y);
}

// The text on the control's background, in its font and colour, centred on a height of `height`.
void CScrollingTitle::DrawPlainText(wxDC& dc, const wxString& text, int height) const {
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  dc.DrawText(text, 0, (height - dc.GetCharHeight()) / 2);
}

void CScrollingTitle::OnPaint(wxPaintEvent&) {
  // The window system draws paints into a buffer of its own: nothing flickers.
  wxPaintDC dc(this);
  // The graphics context is gone again before the plain text draws on the DC beneath it.
  if (!DrawFromStrip(std::unique_ptr<wxGraphicsContext>(wxGraphicsContext::Create(dc)))) DrawShownPlain(dc);
}

}  // namespace sorvel::ui
