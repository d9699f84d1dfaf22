// The volume (1025) and balance (1026) sliders bound to the program's own
// PulseAudio stream: moving a slider sets the stream's volume or balance, and
// the sliders follow changes made elsewhere (a desktop mixer, pactl), as the
// mixer announces them. Without
// a stream (nothing plays) or without a server, the sliders are disabled.
#pragma once

#include <wx/event.h>

#include <memory>

#include "extras/stream_mixer.h"

namespace sorvel::ui {

class CPlainSlider;

class CMixerSliders : public wxEvtHandler {
 public:
  CMixerSliders(wxWindow* owner, CPlainSlider* volume, CPlainSlider* balance, bool meterMonitor);
  ~CMixerSliders() override;

  // The sink monitor's peak since the last call, or -1.
  int32_t TakeMonitorPeak() { return mixer_.TakeMonitorPeak(); }
  // Runs or pauses the sink monitor (nothing to meter while the player is idle).
  void SetMetering(bool on) { mixer_.SetMetering(on); }

 private:
  void OnSlider(wxCommandEvent& event);
  void Follow();

  wxWindow* owner_;
  CPlainSlider* volume_;
  CPlainSlider* balance_;
  StreamMixer mixer_;
  uint64_t seen_ = ~uint64_t{0};
  bool enabled_ = true;
};

}  // namespace sorvel::ui
