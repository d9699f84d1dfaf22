// The program's two animation clips, drawn in code and kept as GIF animations
// (24 frames at 10 frames a second): the About box's logo strip and the web
// browser's busy animation.
#pragma once

#include <wx/animate.h>
#include <wx/image.h>

#include <vector>

namespace sorvel::ui {

inline constexpr int kClipFrames = 24;
inline constexpr int kClipFrameMilliseconds = 100;

// Frame i of the logo strip: "SORVEL" with a band of light sweeping across it.
wxImage LogoFrame(int index, const wxSize& size);
// Frame i of the busy animation: a ring of dots with one bright dot going round.
wxImage BusyFrame(int index, const wxSize& size);

// The frames as one GIF clip; an empty animation when it cannot be encoded.
wxAnimation MakeGifClip(const std::vector<wxImage>& frames);
wxAnimation MakeLogoClip(const wxSize& size);
wxAnimation MakeBusyClip(const wxSize& size);

}  // namespace sorvel::ui
