#include "scrolling_title.h"

#include <wx/dcbuffer.h>

#include <chrono>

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
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE), shown_(kNoFileScrollText) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CScrollingTitle::OnPaint, this);
}

CScrollingTitle::~CScrollingTitle() {
  // The worker must be gone before the control it hands texts to.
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
  // Queued for the user-interface thread, which alone touches the control. Events still queued
  // when the control is destroyed are dropped with it.
  CallAfter([this, text = VisiblePart(text_.Tick())] { ShowText(text); });
}

void CScrollingTitle::ShowText(const std::string& text) {
  if (text == shown_) return;
  shown_ = text;
  Refresh(false);
}

void CScrollingTitle::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  const wxString text = wxString::FromUTF8(shown_.c_str());
  const int height = dc.GetCharHeight();
  dc.DrawText(text, 0, (GetClientSize().y - height) / 2);
}

}  // namespace sorvel::ui
