#include "mixer_sliders.h"

#include "plain_slider.h"

namespace sorvel::ui {

CMixerSliders::CMixerSliders(wxWindow* owner, CPlainSlider* volume, CPlainSlider* balance, bool meterMonitor)
    : owner_(owner),
      volume_(volume),
      balance_(balance),
      // A change seen on the mixer's thread is followed on this one; nothing polls.
      mixer_(meterMonitor, [this] { CallAfter([this] { Follow(); }); }) {
  owner_->Bind(wxEVT_SLIDER, &CMixerSliders::OnSlider, this, volume_->GetId());
  owner_->Bind(wxEVT_SLIDER, &CMixerSliders::OnSlider, this, balance_->GetId());
  Follow();
}

CMixerSliders::~CMixerSliders() {
  owner_->Unbind(wxEVT_SLIDER, &CMixerSliders::OnSlider, this, volume_->GetId());
  owner_->Unbind(wxEVT_SLIDER, &CMixerSliders::OnSlider, this, balance_->GetId());
}

void CMixerSliders::OnSlider(wxCommandEvent&) { mixer_.SetVolume({volume_->GetValue(), balance_->GetValue()}); }

void CMixerSliders::Follow() {
  const std::optional<StreamVolume> volume = mixer_.Volume();
  const bool enable = volume.has_value();
  if (enable != enabled_) {
    enabled_ = enable;
    volume_->Enable(enable);
    balance_->Enable(enable);
    volume_->Refresh();
    balance_->Refresh();
  }
  const uint64_t changes = mixer_.Changes();
  if (!volume || changes == seen_) return;
  // A slider the user holds keeps its place; once released it sets the
  // stream, whose change is followed then.
  if (volume_->HasCapture() || balance_->HasCapture()) return;
  // Stored only after the capture check, so a change that arrives during a drag is still picked up
  // after it.
  seen_ = changes;
  // SetValue sends no slider event, so following does not write back to the mixer.
  if (volume_->GetValue() != volume->volume) volume_->SetValue(volume->volume);
  // A mono stream has no balance: the slider stays where it is.
  if (balance_->GetValue() != volume->balance) balance_->SetValue(volume->balance);
}

}  // namespace sorvel::ui
