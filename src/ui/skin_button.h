// CPaletteBitmap and CSkinButton: the player window's skinned picture buttons.
//
// A button picture is a strip of frames side by side, each holding three state rows stacked
// (normal, focused, pressed). Pictures must have a colour table (at most 8 bits per pixel); a
// deeper picture, or one that cannot be read, leaves the button without a usable picture.
#pragma once

#include <wx/bitmap.h>
#include <wx/timer.h>

#include <filesystem>

#include "skin/dib_image.h"
#include "picture_button.h"

namespace sorvel::ui {

class CPaletteBitmap {
 public:
  bool LoadFromResource(int resource);
  bool LoadFromFile(const std::filesystem::path& path);
  void Release();

  bool IsLoaded() const { return loaded_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const wxBitmap& Bitmap() const { return bitmap_; }

 private:
  bool Adopt(const CDibImage& dib);

  wxBitmap bitmap_;
  bool loaded_ = false;
  int width_ = 0;
  int height_ = 0;
};

class CSkinButton : public CPictureButton {
 public:
  static constexpr int kAnimationTimerId = 512;

  CSkinButton(wxWindow* parent, int id, const wxRect& rect);
  ~CSkinButton() override;

  // Replace both pictures: the picture and the one shown while disabled (0 or an empty path for
  // none), the animation speed and frame count (0: picture width over disabled picture width),
  // whether the frame is stretched over the button. Fails, leaving the button without a usable
  // picture, when a picture does not load.
  bool LoadBitmaps(int resource, int disabledResource, int framesPerSecond, int frameCount, bool stretch);
  bool LoadBitmaps(const std::filesystem::path& path, const std::filesystem::path& disabledPath, int framesPerSecond,
                   int frameCount, bool stretch);
  bool AcceptsFocus() const override { return true; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

  int Frame() const { return frame_; }
  int FrameCount() const { return frameCount_; }

 protected:
  void Draw(wxDC& dc, bool pressed) override;

 private:
  bool Attach(bool loaded, int framesPerSecond, int frameCount, bool stretch);
  void OnTimer(wxTimerEvent& event);
  void OnFocus(wxFocusEvent& event);
  void OnClick(wxMouseEvent& event);

  CPaletteBitmap picture_;
  CPaletteBitmap disabled_;
  bool usable_ = false;
  wxTimer timer_;
  int frame_ = 0;
  int frameCount_ = 1;
  int framesPerSecond_ = 1;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  bool stretch_ = false;
};

}  // namespace sorvel::ui
