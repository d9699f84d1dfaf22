// Operations on the S-DSP's derived state (voices, envelopes, echo settings).
// The register port itself (DspWriteRegister, ReadDspRegister, DspReset,
// DspRebuildFromRegisters) and MixSamples are declared in sound_unit.h.
#pragma once

#include <cstdint>

#include "emulation/sound_unit.h"

namespace sorvel {

// Silences and clears all eight voices and puts the echo position, feedback
// and length back to their idle values; mutes the output.
void ResetVoices(SoundUnit& unit);

// Starts voice v (0-7) from the start of its sample, or releases it.
void KeyOnVoice(SoundUnit& unit, int v);
void KeyOffVoice(SoundUnit& unit, int v);

// Sets the output mute flag; returns the flag it replaced.
bool SetMuted(SoundUnit& unit, bool muted);

// Apply EON, FLG bit 5 (as "writes enabled") and EDL (0-15).
void SetEchoChannels(SoundUnit& unit, uint8_t mask);
void SetEchoWritesEnabled(SoundUnit& unit, bool enabled);
void SetEchoDelay(SoundUnit& unit, int steps);

// Envelope settings chosen from the GAIN, ADSR1 and ADSR2 bytes of voice v.
void ApplyEnvelopeRegisters(SoundUnit& unit, int v, uint8_t gain, uint8_t adsr1, uint8_t adsr2);
// The envelope's first phase at key-on.
void StartEnvelope(SoundUnit& unit, int v);
// time in milliseconds, or kEnvelopeNever; direction -1, 0 or +1.
void SetEnvelopeRate(SoundUnit& unit, int v, uint32_t time, int32_t direction, int16_t target);
// Returns the mode in force after the request (EnvelopeMode values).
int32_t SetEnvelopeMode(SoundUnit& unit, int v, int32_t requested);

// Decodes the BRR block at the voice's block_address into its decoded[16].
void DecodeBrrBlock(SoundUnit& unit, int v);

// Adds every voice's output for count interleaved samples into mix_main and
// mix_echo (count at most kMaxMixSamples).
void MixVoicesStereo(SoundUnit& unit, int count);
void MixVoicesMono(SoundUnit& unit, int count);

// The output format the mixer renders: rate in Hz (8000, 16000, 23900, 32000,
// 44100 or 48000), two or one channels, 16-bit signed or 8-bit unsigned
// samples. Called while no mix runs, when an output is opened.
void SetDspOutputFormat(SoundUnit& unit, int rate, bool stereo, bool sixteenBit);

}  // namespace sorvel
