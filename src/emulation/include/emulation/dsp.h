// What the audio driver and the renderer ask of the S-DSP beyond its register
// port: the output format it renders and the output mute. The register port
// itself (DspWriteRegister, ReadDspRegister, DspReset, DspRebuildFromRegisters)
// and MixSamples are declared in sound_unit.h; the operations the DSP's own
// files share are in dsp_internal.h.
#pragma once

#include "emulation/sound_unit.h"

namespace sorvel {

// The output format the mixer renders: rate in Hz (8000, 16000, 23900, 32000,
// 44100 or 48000), two or one channels, 16-bit signed or 8-bit unsigned
// samples. Called while no mix runs, when an output is opened; a song already
// loaded then sounds exactly as one loaded in this format.
void SetDspOutputFormat(SoundUnit& unit, int rate, bool stereo, bool sixteenBit);

// Sets the output mute flag; returns the flag it replaced.
bool SetMuted(SoundUnit& unit, bool muted);

}  // namespace sorvel
