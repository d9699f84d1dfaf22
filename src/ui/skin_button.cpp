/*
 * Paints an owner-drawn button from a picture strip and runs its animation. Both LoadBitmaps
 * overloads fill picture_ and disabled_ through CPaletteBitmap, then hand over to Attach, which
 * derives the frame geometry and starts the timer. From then on the timer, focus changes and loads
 * only ask for a repaint; Draw reads the shared frame_, focus and enabled state and picks the part
 * of the strip to show. Draw also stops and restarts the timer as the button is disabled and
 * enabled.
 */
#include "skin_button.h"

#include <wx/dcmemory.h>

#include <algorithm>

#include "bitmap_dialog.h"
#include "skin_art.h"

namespace sorvel::ui {

// --- CPaletteBitmap -------------------------------------------------------------

bool CPaletteBitmap::LoadFromResource(int resource) { return Adopt(LoadArtDib(resource)); }

bool CPaletteBitmap::LoadFromFile(const std::filesystem::path& path) {
  CDibImage dib;
  // A failed read is emptied, so that Adopt's validity check turns it down whatever the read left
  // behind.
  if (!dib.LoadFromFile(path)) dib.Destroy();
  return Adopt(dib);
}

void CPaletteBitmap::Release() {
  bitmap_ = wxBitmap();
  loaded_ = false;
  width_ = height_ = 0;
}

// Releases the old picture first, so each refusal below leaves the object empty rather than
// showing the former picture; loaded_ is set last, once bitmap and sizes agree.
bool CPaletteBitmap::Adopt(const CDibImage& dib) {
  Release();
  // Button pictures are palette pictures: a deeper one is refused.
  if (!dib.IsValid() || !dib.HasColorTable()) return false;
  bitmap_ = BitmapOfDib(dib);
  if (!bitmap_.IsOk()) return false;
  width_ = dib.Width();
  height_ = dib.Height();
  loaded_ = true;
  return true;
}

// --- CSkinButton ----------------------------------------------------------------

CSkinButton::CSkinButton(wxWindow* parent, int id, const wxRect& rect)
    : CPictureButton(parent, id, rect, wxBitmap(), wxBitmap()), timer_(this, kAnimationTimerId) {
  Bind(wxEVT_TIMER, &CSkinButton::OnTimer, this, kAnimationTimerId);
  Bind(wxEVT_SET_FOCUS, &CSkinButton::OnFocus, this);
  Bind(wxEVT_KILL_FOCUS, &CSkinButton::OnFocus, this);
  // A button takes the focus when pressed, as a push button does; the focused row shows then.
  Bind(wxEVT_LEFT_DOWN, &CSkinButton::OnClick, this);
  Bind(wxEVT_LEFT_DCLICK, &CSkinButton::OnClick, this);
}

CSkinButton::~CSkinButton() { timer_.Stop(); }

bool CSkinButton::LoadBitmaps(int resource, int disabledResource, int framesPerSecond, int frameCount, bool stretch) {
  bool loaded = picture_.LoadFromResource(resource);
  if (disabledResource != 0) {
    // The load stands left of && so that the disabled picture is replaced even when the main one
    // failed.
    loaded = disabled_.LoadFromResource(disabledResource) && loaded;
  } else {
    disabled_.Release();
  }
  return Attach(loaded, framesPerSecond, frameCount, stretch);
}

bool CSkinButton::LoadBitmaps(const std::filesystem::path& path, const std::filesystem::path& disabledPath,
                              int framesPerSecond, int frameCount, bool stretch) {
  bool loaded = picture_.LoadFromFile(path);
  if (!disabledPath.empty()) {
    loaded = disabled_.LoadFromFile(disabledPath) && loaded;
  } else {
    disabled_.Release();
  }
  return Attach(loaded, framesPerSecond, frameCount, stretch);
}

// Common end of both loads. On failure the geometry keeps its former values, which does no harm
// since usable_ stops Draw before it reads them.
bool CSkinButton::Attach(bool loaded, int framesPerSecond, int frameCount, bool stretch) {
  timer_.Stop();
  frame_ = 0;
  usable_ = loaded;
  Refresh(false);
  if (!loaded) return false;
  if (frameCount <= 0) {
    // With frameCount 0, a 320 pixel picture and an 80 pixel disabled one give 4 frames. A picture
    // narrower than the disabled one gives 0, which the next step raises to 1.
    frameCount = disabled_.IsLoaded() && disabled_.Width() > 0 ? picture_.Width() / disabled_.Width() : 1;
  }
  frameCount_ = std::max(1, frameCount);
  framesPerSecond_ = std::max(1, framesPerSecond);
  frameWidth_ = picture_.Width() / frameCount_;
  // Three state rows: a height of 60 gives rows of 20, and a remainder is dropped.
  frameHeight_ = picture_.Height() / 3;
  stretch_ = stretch;
  // A single frame needs no timer. At 10 frames per second the interval is 100 ms.
  if (frameCount_ >= 2) timer_.Start(1000 / framesPerSecond_);
  return true;
}

void CSkinButton::OnTimer(wxTimerEvent&) {
  frame_ = frame_ + 1 < frameCount_ ? frame_ + 1 : 0;
  Refresh(false);
}

void CSkinButton::OnFocus(wxFocusEvent& event) {
  Refresh(false);
  event.Skip();
}

void CSkinButton::OnClick(wxMouseEvent& event) {
  SetFocus();
  event.Skip();
}

void CSkinButton::Draw(wxDC& dc, bool pressed) {
  const wxSize size = GetClientSize();
  // Where the picture does not cover the button, the window's background shows.
  if (auto* owner = dynamic_cast<CBitmapDialog*>(GetParent())) {
    owner->DrawBackground(dc, GetPosition(), size);
  } else {
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
  }
  // Leaves before the timer code, so a failed load cannot set the animation going again.
  if (!usable_) return;
  const bool disabled = !IsEnabled();
  // The timer follows the enabled state here, at paint time: a disabled button rests on frame 0,
  // and the first paint after enabling resumes the cycle.
  if (disabled && timer_.IsRunning()) {
    timer_.Stop();
    frame_ = 0;
  } else if (!disabled && !timer_.IsRunning() && frameCount_ >= 2) {
    timer_.Start(1000 / framesPerSecond_);
  }
  // Pressed wins over focused: with rows of 20 the source starts at 40, 20 or 0.
  const int sourceY = pressed ? 2 * frameHeight_ : (HasFocus() ? frameHeight_ : 0);
  // One pixel into the frame, so a frame's last column comes from beyond it (beyond the last
  // frame: nothing, and the button's background stays there).
  int sourceX = frame_ * frameWidth_ + 1;
  const CPaletteBitmap* picture = &picture_;
  if (disabled && disabled_.IsLoaded()) {
    picture = &disabled_;
    sourceX = 0;
  }
  if (stretch_) {
    const wxBitmap& bitmap = picture->Bitmap();
    wxMemoryDC source;
    source.SelectObjectAsSource(bitmap);
    // Keeps the blit inside the bitmap: 4 frames of 80 in 320 pixels put the last frame at 241,
    // leaving 79 columns to stretch.
    const int w = std::min(frameWidth_, bitmap.GetWidth() - sourceX);
    if (w > 0) dc.StretchBlit(0, 0, size.x, size.y, &source, sourceX, sourceY, w, frameHeight_);
    return;
  }
  // Centres the unstretched frame; a frame larger than the button gets a negative offset and loses
  // both sides evenly.
  DrawBitmapPart(dc, (size.x - frameWidth_) / 2, (size.y - frameHeight_) / 2, frameWidth_, frameHeight_,
                 picture->Bitmap(), sourceX, sourceY);
}

}  // namespace sorvel::ui
