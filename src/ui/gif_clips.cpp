/*
 * Draws the frames of two looping animations and packs them into GIF clips held in memory. Each
 * frame depends only on its index and the size, so frames can be made in any order. The clip
 * makers draw kClipFrames of them and pass them to a shared encoder, which reduces the colours,
 * writes a GIF stream and loads it back as an animation.
 */
#include "gif_clips.h"

#include <wx/anidecod.h>
#include <wx/dcmemory.h>
#include <wx/imaggif.h>
#include <wx/mstream.h>
#include <wx/quantize.h>

#include <cmath>

namespace sorvel::ui {

namespace {

const wxColour kGreen(88, 250, 0);

}  // namespace

wxImage LogoFrame(int index, const wxSize& size) {
  wxBitmap bitmap(size);
  {
    // The inner block ends the DC's hold on the bitmap before the bitmap is converted to an image.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // The largest bold type that fits the strip.
    wxSize text;
    // If even 5 points is too wide, the loop ends with that size and the text is centred with its
    // ends cut off.
    for (int points = size.GetHeight(); points >= 5; --points) {
      dc.SetFont(wxFontInfo(points).Family(wxFONTFAMILY_SWISS).Bold());
      text = dc.GetTextExtent("SORVEL");
      if (text.GetWidth() <= size.GetWidth() - 2 && text.GetHeight() <= size.GetHeight()) break;
    }
    const int x0 = (size.GetWidth() - text.GetWidth()) / 2;
    const int y0 = (size.GetHeight() - text.GetHeight()) / 2;
    dc.SetTextForeground(kGreen);
    dc.DrawText("SORVEL", x0, y0);
  }
  wxImage image = bitmap.ConvertToImage();
  // The band of light: brightens the letters around a column that sweeps left to right.
  const double centre = -8.0 + (size.GetWidth() + 16.0) * index / kClipFrames;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      // Dark pixels are background and stay black; only the letters catch the light.
      if (image.GetGreen(x, y) < 64) continue;
      // The band leans like a slash and fades to nothing 6 pixels from its centre. At 3 pixels the
      // light is 0.5, which lifts a red of 88 to 171.
      const double light = std::max(0.0, 1.0 - std::abs(x - centre + (y - size.GetHeight() / 2) * 0.5) / 6.0);
      auto lift = [&](unsigned char c) { return static_cast<unsigned char>(c + (255 - c) * light); };
      image.SetRGB(x, y, lift(image.GetRed(x, y)), lift(image.GetGreen(x, y)), lift(image.GetBlue(x, y)));
    }
  }
  return image;
}

wxImage BusyFrame(int index, const wxSize& size) {
  wxBitmap bitmap(size);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    constexpr int kDots = 12;
    const double cx = size.GetWidth() / 2.0, cy = size.GetHeight() / 2.0;
    const double radius = std::min(cx, cy) - 4;
    // Two frames per dot: the bright dot takes 24 frames to go round once.
    const int lead = index / 2;
    for (int dot = 0; dot < kDots; ++dot) {
      // At index 6 the lead is 3: dot 3 has age 0, dot 2 age 1 and dot 4 age 11. Adding kDots
      // keeps the remainder from going negative.
      const int age = (lead - dot + kDots) % kDots;  // 0: the bright one
      // Ages 0 to 5 give 250, 210, 170, 130, 90 and 50; older dots stay at 40, so the whole ring
      // remains visible.
      const int level = std::max(40, 250 - age * 40);
      dc.SetBrush(wxBrush(wxColour(level * 88 / 250, level, 0)));
      const double angle = 2 * M_PI * dot / kDots - M_PI / 2;
      dc.DrawCircle(static_cast<int>(std::lround(cx + radius * std::cos(angle))),
                    static_cast<int>(std::lround(cy + radius * std::sin(angle))), age == 0 ? 3 : 2);
    }
  }
  return bitmap.ConvertToImage();
}

wxAnimation MakeGifClip(const std::vector<wxImage>& frames) {
  wxImageArray images;
  for (const wxImage& frame : frames) {
    wxImage quantized;
    // GIF frames need a palette of at most 256 colours, so each is reduced first.
    if (!wxQuantize::Quantize(frame, quantized, 236)) return wxAnimation();
    images.Add(quantized);
  }
  wxMemoryOutputStream out;
  wxGIFHandler handler;
  if (!handler.SaveAnimation(images, &out, false, kClipFrameMilliseconds)) return wxAnimation();
  wxMemoryInputStream in(out);
  wxAnimation clip;
  clip.Load(in, wxANIMATION_TYPE_GIF);
  return clip;
}

wxAnimation MakeLogoClip(const wxSize& size) {
  std::vector<wxImage> frames;
  for (int i = 0; i < kClipFrames; ++i) frames.push_back(LogoFrame(i, size));
  return MakeGifClip(frames);
}

wxAnimation MakeBusyClip(const wxSize& size) {
  std::vector<wxImage> frames;
  for (int i = 0; i < kClipFrames; ++i) frames.push_back(BusyFrame(i, size));
  return MakeGifClip(frames);
}

}  // namespace sorvel::ui
