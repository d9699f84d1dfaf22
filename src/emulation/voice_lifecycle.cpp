// A voice's life: key-on starts it from its sample's start with a fresh
// envelope, key-off hands it to the release, and it ends when its envelope
// reaches 0 or a sample without loop runs out; a reset silences all eight.
#include "dsp_internal.h"

namespace sorvel {

void KeyOnVoice(SoundUnit& unit, int v) {
  const uint8_t* regs = unit.apu.dsp + v * 16;
  DspState& dsp = unit.dsp;
  VoiceState& voice = dsp.voices[v];
  const bool noise = (unit.apu.dsp[kRegNon] >> v) & 1;
  const uint32_t startRate = noise ? kNoiseFrequency[unit.apu.dsp[kRegFlg] & kFlgNoiseRate]
                                   : PitchFromRegisters(regs[kRegPitchL], regs[kRegPitchH]);
  voice.envelope_mode = kEnvelopeNone;
  ApplyEnvelopeRegisters(unit, v, regs[kRegGain], regs[kRegAdsr1], regs[kRegAdsr2]);

  voice.phase = kPhaseSilent;
  voice.kind = noise ? kKindNoise : kKindSample;
  voice.volume_left = SignExtend(regs[kRegVolL]);
  voice.volume_right = SignExtend(regs[kRegVolR]);
  ApplyMonoRule(dsp.stereo, voice.volume_left, voice.volume_right);
  voice.pitch = startRate;
  voice.sample_number = regs[kRegSrcn];
  voice.loop_flag = 0;
  voice.needs_decode = 1;
  voice.last_block = 0;
  voice.brr_old = 0;
  voice.brr_older = 0;

  voice.block_address = ReadRamWord(unit, DirectoryEntryAddress(unit, static_cast<uint8_t>(voice.sample_number)));
  voice.block_index = 0;
  voice.envelope_error = 0;

  // The mute flags are numbered from voice 1: "Channel 1" (flag 0)
  // governs voice 1 and "Channel 8" (flag 7) voice 0. While its flag is set
  // the mixer leaves the voice out; a note keyed on meanwhile also starts at
  // volume 0, so it stays silent after the flag is cleared until a volume
  // write or its next key-on.
  if (dsp.dialog_mute[(v + 7) & 7].load()) {
    voice.volume_left = 0;
    voice.volume_right = 0;
  }
  StartEnvelope(unit, v);
}

void KeyOffVoice(SoundUnit& unit, int v) {
  VoiceState& voice = unit.dsp.voices[v];
  if (voice.phase == kPhaseSilent) return;
  voice.phase = kPhaseRelease;
  SetEnvelopeRate(unit, v, voice.release_time, -1, 0);
  voice.envelope_mode = kEnvelopeNone;
}

void EndVoice(SoundUnit& unit, int v) {
  const uint8_t bit = static_cast<uint8_t>(1 << v);
  unit.dsp.voices[v].phase = kPhaseSilent;
  unit.apu.dsp[kRegEndx] |= bit;
  unit.apu.dsp[kRegKon] &= static_cast<uint8_t>(~bit);
  unit.apu.dsp[kRegKof] &= static_cast<uint8_t>(~bit);
  unit.apu.keyedVoices &= static_cast<uint8_t>(~bit);
}

void ResetVoices(SoundUnit& unit) {
  DspState& dsp = unit.dsp;
  for (VoiceState& voice : dsp.voices) {
    voice.phase = kPhaseSilent;
    voice.kind = kKindSample;
    voice.volume_left = voice.volume_right = 0;
    voice.pitch = 0;
    voice.position_fraction = 0;
    voice.loop_flag = 0;
    voice.envelope_target = 0;
    voice.envelope_error = 0;
    voice.envelope_rate = 0;
    voice.envelope_time = 0;
    voice.envelope = 0;
    voice.level_left = voice.level_right = 0;
    voice.envelope_direction = 0;
    voice.attack_time = voice.decay_time = voice.sustain_time = voice.release_time = 0;
    voice.sustain_level = 0;
    voice.envelope_mode = kEnvelopeNone;
  }
  dsp.echo_position = 0;
  dsp.echo_feedback = 0;
  dsp.echo_length = 1;
  dsp.muted = true;
  dsp.noise_generator = 1;
}

}  // namespace sorvel
