#include "level_meter.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "settings/settings_store.h"

namespace sorvel::ui {

namespace {
constexpr int kMeterTimer = 1;
constexpr int kPeriodMilliseconds = 50;

bool EqualsOne(const std::string& text) { return text == "1"; }
}  // namespace

CLevelMeter::CLevelMeter(wxWindow* parent, int id, const wxRect& rect, const SettingsStore& settings, Reader reader)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE),
      settings_(settings),
      reader_(std::move(reader)),
      timer_(this, kMeterTimer) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxBLACK);
  Bind(wxEVT_TIMER, &CLevelMeter::OnTimer, this, kMeterTimer);
  Bind(wxEVT_PAINT, &CLevelMeter::OnPaint, this);
}

void CLevelMeter::Start() {
  sinkMonitor_ = EqualsOne(settings_.GetProfileString(kSettingsSection, "NewSB", "1"));
  timer_.Start(kPeriodMilliseconds);  // a running timer is restarted, never doubled
}

void CLevelMeter::Stop() {
  const bool lit = timer_.IsRunning() || shown_.IsOk();
  timer_.Stop();
  level_ = 0;
  shown_ = wxBitmap();
  if (lit) Refresh(false);
}

void CLevelMeter::OnTimer(wxTimerEvent&) {
  if (!reader_) return;
  const int32_t reading = reader_(sinkMonitor_);
  if (reading < 0) return;  // no meter: the display keeps what it shows
  level_ = reading;
  Draw();
}

void CLevelMeter::Draw() {
  if (level_ == 0 || !IsShownOnScreen()) return;  // a zero reading changes nothing
  const wxSize size = GetClientSize();
  const std::optional<LevelPicture> picture = PlanLevelPicture(level_, size.GetHeight());
  if (!picture || size.GetWidth() <= 0 || size.GetHeight() <= 0) return;

  wxBitmap bitmap(size);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (const LevelBar& bar : picture->bars) {
      dc.SetBrush(wxBrush(wxColour(bar.colour.red, bar.colour.green, bar.colour.blue)));
      dc.DrawRectangle(0, bar.top, size.GetWidth(), bar.height);
    }
  }
  shown_ = bitmap;

  if (EqualsOne(settings_.GetProfileString(kSettingsSection, "LedVis", "0"))) {
    if (!lights_) lights_ = std::make_unique<KeyboardLightsX11>();
    lights_->Set(LightsOfLitBars(picture->lit));
  }
  wxClientDC dc(this);
  Paint(dc);
}

void CLevelMeter::Paint(wxDC& dc) {
  if (shown_.IsOk()) {
    dc.DrawBitmap(shown_, 0, 0);
  } else {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
  }
}

void CLevelMeter::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Paint(dc);
}

}  // namespace sorvel::ui
