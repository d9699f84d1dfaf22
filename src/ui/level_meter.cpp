#include "level_meter.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <algorithm>

#include "settings/settings_store.h"

namespace sorvel::ui {

namespace {
constexpr int kPeriodMilliseconds = 50;

bool EqualsOne(const std::string& text) { return text == "1"; }

wxColour ColourOf(const PaletteEntry& c) { return wxColour(c.red, c.green, c.blue); }

// The meter's face: a framed dark well with every bar slot shown unlit (its own colour, dim), so
// the meter reads as one before any sound; the lit bars of `picture` are drawn over it.
void DrawMeterFace(wxDC& dc, const wxSize& size, const wxColour& background, const LevelPicture* picture) {
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  dc.SetPen(wxPen(wxColour(44, 54, 74)));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
  dc.SetPen(*wxTRANSPARENT_PEN);
  // The bars keep their rows; a frame and a one-pixel gap on either side leave them inset.
  const int left = 2, width = size.GetWidth() - 4;
  if (width <= 0) return;
  const int slot = size.GetHeight() / kLevelBarSlots;
  for (int i = 0; i < kLevelBarSlots; ++i) {
    const wxColour lit = ColourOf(BarColour(i));
    const wxColour unlit(lit.Red() / 5, lit.Green() / 5, lit.Blue() / 5);
    dc.SetBrush(wxBrush(unlit));
    dc.DrawRectangle(left, (kLevelBarSlots - i) * slot, width, std::max(slot - 1, 1));
  }
  if (!picture) return;
  for (const LevelBar& bar : picture->bars) {
    dc.SetBrush(wxBrush(ColourOf(bar.colour)));
    dc.DrawRectangle(left, bar.top, width, bar.height);
  }
}

}  // namespace

CLevelMeter::CLevelMeter(wxWindow* parent, int id, const wxRect& rect, const SettingsStore& settings, Reader reader)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE),
      settings_(settings),
      reader_(std::move(reader)),
      timer_([this] { OnTimer(); }) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxBLACK);
  Bind(wxEVT_PAINT, &CLevelMeter::OnPaint, this);
}

void CLevelMeter::Start() {
  // Read only here, so a change of "NewSB" takes effect at the next Start; "LedVis" is read at
  // each drawing.
  sinkMonitor_ = EqualsOne(settings_.GetProfileString(kSettingsSection, "NewSB", "1"));
  timer_.Start(kPeriodMilliseconds);  // a running timer is restarted, never doubled
}

void CLevelMeter::Stop() {
  const bool lit = timer_.IsRunning() || shownLit_ > 0;
  timer_.Stop();
  if (lights_) lights_->Restore();  // the keyboard's lights are the user's again
  level_ = 0;
  shownLit_ = -1;
  if (lit) Refresh(false);
}

void CLevelMeter::OnTimer() {
  if (!reader_) return;
  const int32_t reading = reader_(sinkMonitor_);
  if (reading < 0) return;  // no meter: the display keeps what it shows
  level_ = reading;
  Draw();
}

void CLevelMeter::Draw() {
  // Lights that no longer show the level (the option turned off, the display hidden) go back to
  // what they were.
  const bool ledVis = EqualsOne(settings_.GetProfileString(kSettingsSection, "LedVis", "0"));
  if (lights_ && (!IsShownOnScreen() || !ledVis)) lights_->Restore();
  if (level_ == 0 || !IsShownOnScreen()) return;  // a zero reading changes nothing
  const wxSize size = GetClientSize();
  const std::optional<LevelPicture> picture = PlanLevelPicture(level_, size.GetHeight());
  if (!picture || size.GetWidth() <= 0 || size.GetHeight() <= 0) return;

  if (ledVis) {
    if (!lights_) lights_ = std::make_unique<KeyboardLightsX11>();
    lights_->Set(LightsOfLitBars(picture->lit));
  }
  // Most readings light as many bars as the one before: the screen shows them already.
  if (picture->lit == shownLit_ && FacesAreCurrent()) return;
  shownLit_ = picture->lit;
  // Straight onto the control, outside a paint: only its own pixels change. A graphics context
  // of the window is the window system's drawing context and no more; a client DC would set up
  // fonts, pens and scaling for each of the twenty readings a second as well.
  const std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(this));
  if (gc) Paint(*gc);
}

bool CLevelMeter::FacesAreCurrent() const {
  return darkPicture_.IsOk() && litPicture_.IsOk() && darkPicture_.Size() == GetClientSize() &&
         facesBackground_ == GetBackgroundColour();
}

// The meter drawn twice, once dark and once with every bar lit: a reading shows the lit face in
// the rows of its lit bars and the dark face above them, two copies instead of twenty-one shapes.
void CLevelMeter::DrawFaces() {
  const wxSize size = GetClientSize();
  facesBackground_ = GetBackgroundColour();
  wxBitmap dark(size), lit(size);
  LevelPicture all;
  const int slot = size.GetHeight() / kLevelBarSlots;
  for (int i = 0; i < kLevelBarSlots; ++i) all.bars.push_back({(kLevelBarSlots - i) * slot, slot - 1, BarColour(i)});
  {
    wxMemoryDC dc(dark);
    DrawMeterFace(dc, size, facesBackground_, nullptr);
  }
  {
    wxMemoryDC dc(lit);
    DrawMeterFace(dc, size, facesBackground_, &all);
  }
  darkPicture_ = ServerPicture(this, dark);
  litPicture_ = ServerPicture(this, lit);
}

void CLevelMeter::Paint(wxGraphicsContext& gc) {
  const wxSize size = GetClientSize();
  if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
  if (!FacesAreCurrent()) DrawFaces();
  // Bar i's top edge lies (20 - i) slots down: the lit bars fill the rows from the top of the
  // highest one to the bottom.
  const int slot = size.GetHeight() / kLevelBarSlots;
  const int litTop = shownLit_ > 0 ? (kLevelBarSlots - shownLit_ + 1) * slot : size.GetHeight();
  darkPicture_.Draw(gc, 0, 0, wxRect(0, 0, size.GetWidth(), litTop));
  litPicture_.Draw(gc, 0, 0, wxRect(0, litTop, size.GetWidth(), size.GetHeight() - litTop));
}

void CLevelMeter::OnPaint(wxPaintEvent&) {
  // The window system draws paints into a buffer of its own: nothing flickers.
  wxPaintDC dc(this);
  const std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (gc) Paint(*gc);
}

}  // namespace sorvel::ui
