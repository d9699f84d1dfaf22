#include "ui/scrolling_title.h"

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
    : wxStaticText(parent, id, wxString::FromUTF8(kNoFileScrollText.data(), kNoFileScrollText.size()),
                   rect.GetPosition(), rect.GetSize(), wxST_NO_AUTORESIZE) {}

CScrollingTitle::~CScrollingTitle() {
  // The worker must be gone before the control it hands texts to.
  Stop();
}

void CScrollingTitle::OnTick() {
  std::string text = text_.Tick();
  std::lock_guard<std::mutex> hold(pendingLock_);
  pending_ = std::move(text);
  if (handing_) return;
  handing_ = true;
  // Queued for the user-interface thread; the control is touched there only. Events still
  // queued when the control is destroyed are dropped with it.
  CallAfter([this] {
    std::string latest;
    {
      std::lock_guard<std::mutex> again(pendingLock_);
      latest.swap(pending_);
      handing_ = false;
    }
    ShowText(latest);
  });
}

void CScrollingTitle::ShowText(const std::string& text) {
  if (text == shown_) return;
  shown_ = text;
  SetLabel(wxControl::EscapeMnemonics(wxString::FromUTF8(text.c_str())));
}

}  // namespace sorvel::ui
