// The S-DSP's register port: what each register write does to the derived
// state, what reads return, the DSP's reset and the rebuild of the derived
// state from a loaded register image. A voice's own start, release and end
// are in voice_lifecycle.cpp.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "dsp_internal.h"
#include "memory_map.h"

namespace sorvel {

namespace {

inline uint8_t RegisterIndex(const SoundUnit& unit) { return unit.apu.ram[0xF2] & 0x7F; }

void SetEchoVolume(SoundUnit& unit, uint8_t left, uint8_t right) {
  int16_t l = SignExtend(left);
  int16_t r = SignExtend(right);
  ApplyMonoRule(unit.dsp.stereo, l, r);
  unit.dsp.echo_volume_left = l;
  unit.dsp.echo_volume_right = r;
}

// EFB is signed; -128 is held at -127 so the feedback is symmetric.
int32_t EchoFeedbackFrom(uint8_t value) { return std::max<int32_t>(SignExtend(value), -127); }

void WriteKeyOn(SoundUnit& unit, uint8_t value) {
  // A zero write is not stored: KON accumulates the voices keyed on.
  if (value == 0) return;
  for (int v = 0; v < 8; ++v) {
    const uint8_t bit = static_cast<uint8_t>(1 << v);
    if (!(value & bit)) continue;
    unit.apu.keyedVoices |= bit;
    unit.apu.dsp[kRegKon] |= bit;
    KeyOnVoice(unit, v);
  }
}

void WriteKeyOff(SoundUnit& unit, uint8_t value) {
  for (int v = 0; v < 8; ++v) {
    const uint8_t bit = static_cast<uint8_t>(1 << v);
    if (!(value & bit) || !(unit.apu.keyedVoices & bit)) continue;
    unit.apu.keyedVoices &= static_cast<uint8_t>(~bit);
    unit.apu.dsp[kRegKon] &= static_cast<uint8_t>(~bit);
    KeyOffVoice(unit, v);
  }
  unit.apu.dsp[kRegKof] = value;
}

void WriteFlags(SoundUnit& unit, uint8_t value) {
  if (value & kFlgSoftReset) {
    unit.apu.dsp[kRegEndx] = 0xFF;
    unit.apu.dsp[kRegKof] = 0;
    unit.apu.dsp[kRegKon] = 0;
    SetEchoWritesEnabled(unit, false);
    ResetVoices(unit);
  } else {
    SetEchoWritesEnabled(unit, !(value & kFlgEchoWriteDisable));
    SetMuted(unit, (value & kFlgMute) != 0);
  }
  unit.apu.dsp[kRegFlg] = value;
}

// Registers $x0-$xE of voice v; returns after storing the value.
void WriteVoiceRegister(SoundUnit& unit, int v, uint8_t reg, uint8_t value) {
  uint8_t* regs = unit.apu.dsp + v * 16;
  VoiceState& voice = unit.dsp.voices[v];
  const bool changed = regs[reg] != value;
  switch (reg) {
    case kRegVolL:
      if (changed) SetVoiceVolume(unit, v, value, regs[kRegVolR]);
      break;
    case kRegVolR:
      if (changed) SetVoiceVolume(unit, v, regs[kRegVolL], value);
      break;
    case kRegPitchL: voice.pitch = PitchFromRegisters(value, regs[kRegPitchH]); break;
    case kRegPitchH: voice.pitch = PitchFromRegisters(regs[kRegPitchL], value); break;
    case kRegAdsr1:
      if (changed) ApplyEnvelopeRegisters(unit, v, regs[kRegGain], value, regs[kRegAdsr2]);
      break;
    case kRegAdsr2:
      if (changed) ApplyEnvelopeRegisters(unit, v, regs[kRegGain], regs[kRegAdsr1], value);
      break;
    case kRegGain:
      if (changed) ApplyEnvelopeRegisters(unit, v, value, regs[kRegAdsr1], regs[kRegAdsr2]);
      break;
    default: break;  // SRCN (taken at key-on), ENVX, OUTX and the unused registers are only stored
  }
  regs[reg] = value;
}

// The global registers in columns $xC and $xD.
void WriteGlobalRegister(SoundUnit& unit, uint8_t index, uint8_t value) {
  uint8_t* regs = unit.apu.dsp;
  DspState& dsp = unit.dsp;
  const bool changed = regs[index] != value;
  switch (index) {
    case kRegMvolL:
    case kRegMvolR:
      // The program's main volume is not used; any change restores the player's own gain.
      if (changed) {
        dsp.main_volume_left = kMainVolume;
        dsp.main_volume_right = kMainVolume;
      }
      break;
    case kRegEvolL:
      if (changed) SetEchoVolume(unit, value, regs[kRegEvolR]);
      break;
    case kRegEvolR:
      if (changed) SetEchoVolume(unit, regs[kRegEvolL], value);
      break;
    case kRegKon: WriteKeyOn(unit, value); return;
    case kRegKof: WriteKeyOff(unit, value); return;
    case kRegFlg: WriteFlags(unit, value); return;
    case kRegEndx:
      regs[kRegEndx] = 0;  // any write acknowledges every voice end
      return;
    case kRegEfb: dsp.echo_feedback = EchoFeedbackFrom(value); break;
    case kRegPmon:
      if (changed) dsp.pitch_mod_mask = value;
      break;
    case kRegNon:
      if (changed) {
        for (int v = 0; v < 8; ++v) dsp.voices[v].kind = ((value >> v) & 1) ? kKindNoise : kKindSample;
      }
      break;
    case kRegEon:
      if (changed) SetEchoChannels(unit, value);
      break;
    case kRegEdl:
      if (changed) SetEchoDelay(unit, value & 15);
      break;
    default: break;  // DIR and ESA are read when needed; $1D is unused
  }
  regs[index] = value;
}

}  // namespace

void SetVoiceVolume(SoundUnit& unit, int v, uint8_t left, uint8_t right) {
  VoiceState& voice = unit.dsp.voices[v];
  voice.volume_left = SignExtend(left);
  voice.volume_right = SignExtend(right);
  ApplyMonoRule(unit.dsp.stereo, voice.volume_left, voice.volume_right);
  RecomputeLevels(voice);
}

static_assert(kVoiceRegistersActingOnChange == ((1u << kRegVolL) | (1u << kRegVolR) | (1u << kRegSrcn) |
                                                (1u << kRegAdsr1) | (1u << kRegAdsr2) | (1u << kRegGain)),
              "the registers whose unchanged writes are skipped");

namespace {

// Kept out of line so that the test in DspWriteRegister costs no register saves.
[[gnu::noinline]] void WriteRegister(SoundUnit& unit, uint8_t index, uint8_t value) {
  const uint8_t reg = index & 0x0F;
  if (reg == kRegFir) {
    unit.dsp.fir_taps[index >> 4] = SignExtend(value);
    unit.apu.dsp[index] = value;
  } else if (reg == 0x0C || reg == 0x0D) {
    WriteGlobalRegister(unit, index, value);
  } else {
    WriteVoiceRegister(unit, index >> 4, reg, value);
  }
}

}  // namespace

void DspWriteRegister(SoundUnit& unit, uint8_t value) {
  if (DspWriteChangesNothing(unit, value)) return;
  WriteRegister(unit, RegisterIndex(unit), value);
}

uint8_t ReadDspRegister(SoundUnit& unit) {
  const uint8_t index = RegisterIndex(unit);
  if ((index & 0x0F) == kRegEnvx) {
    const int v = index >> 4;
    if (!((unit.apu.keyedVoices >> v) & 1)) return 0;
    return static_cast<uint8_t>(unit.dsp.voices[v].envelope);
  }
  if (index == kRegEndx) {
    // Reading the voice-end bits acknowledges them.
    const uint8_t ended = unit.apu.dsp[kRegEndx];
    unit.apu.dsp[kRegEndx] = 0;
    return ended;
  }
  return unit.apu.dsp[index];
}

bool SetMuted(SoundUnit& unit, bool muted) {
  const bool previous = unit.dsp.muted;
  unit.dsp.muted = muted;
  return previous;
}

void DspReset(SoundUnit& unit) {
  std::memset(unit.apu.dsp, 0, sizeof unit.apu.dsp);
  unit.apu.dsp[kRegEndx] = 0xFF;
  unit.apu.dsp[kRegKof] = 0;
  unit.apu.dsp[kRegKon] = 0;
  unit.apu.dsp[kRegFlg] = kFlgMute | kFlgEchoWriteDisable;
  unit.apu.keyedVoices = 0;
  ResetVoices(unit);
  SetEchoChannels(unit, 0);
  // Nothing of the echo a previous song left is heard in the next, so a song
  // sounds the same whatever played before it: the filter's history starts
  // empty (the delay line is cleared when the echo next comes on).
  std::fill(std::begin(unit.dsp.fir_history), std::end(unit.dsp.fir_history), 0);
  unit.dsp.fir_index = 0;
}

void DspRebuildFromRegisters(SoundUnit& unit) {
  const uint8_t* regs = unit.apu.dsp;
  DspState& dsp = unit.dsp;
  SetMuted(unit, false);

  dsp.echo_writes_enabled = (regs[kRegFlg] & kFlgEchoWriteDisable) ? 0 : 1;
  dsp.echo_channel_mask = regs[kRegEon];
  SetEchoDelay(unit, regs[kRegEdl] & 15);
  dsp.echo_feedback = EchoFeedbackFrom(regs[kRegEfb]);
  for (int k = 0; k < 8; ++k) dsp.fir_taps[k] = SignExtend(regs[k * 16 + kRegFir]);
  for (VoiceState& voice : dsp.voices) voice.needs_decode = 1;

  dsp.pitch_mod_mask = regs[kRegPmon];

  dsp.main_volume_left = kMainVolume;
  dsp.main_volume_right = kMainVolume;
  SetEchoVolume(unit, regs[kRegEvolL], regs[kRegEvolR]);

  for (int v = 0; v < 8; ++v) {
    const uint8_t* voiceRegs = regs + v * 16;
    VoiceState& voice = dsp.voices[v];
    ApplyEnvelopeRegisters(unit, v, voiceRegs[kRegGain], voiceRegs[kRegAdsr1], voiceRegs[kRegAdsr2]);
    SetVoiceVolume(unit, v, voiceRegs[kRegVolL], voiceRegs[kRegVolR]);
    voice.pitch = PitchFromRegisters(voiceRegs[kRegPitchL], voiceRegs[kRegPitchH]);
    voice.kind = ((regs[kRegNon] >> v) & 1) ? kKindNoise : kKindSample;
    if ((regs[kRegKon] >> v) & 1) {
      unit.apu.keyedVoices |= static_cast<uint8_t>(1 << v);
      KeyOnVoice(unit, v);
    }
  }
}

// Everything derived from the output format follows it, so a song loaded
// before the output was opened sounds as one loaded in that format: the
// envelope rates (steps per output sample), the mono rule on the voice and
// echo volumes, and the echo line, which is laid out by channel count (a mono
// output would otherwise keep a stereo line's doubled length).
void SetDspOutputFormat(SoundUnit& unit, int rate, bool stereo, bool sixteenBit) {
  // Rates outside the device's range would push the per-sample steps past
  // what the 32-bit position arithmetic holds.
  constexpr int kLowestRate = 8000;
  constexpr int kHighestRate = 48000;
  DspState& dsp = unit.dsp;
  const int32_t newRate = std::clamp(rate, kLowestRate, kHighestRate);
  const bool rateChanged = dsp.output_rate != newRate;
  const bool channelsChanged = dsp.stereo != stereo;
  dsp.output_rate = newRate;
  dsp.stereo = stereo;
  dsp.sixteen_bit = sixteenBit;
  if (rateChanged) {
    for (VoiceState& voice : dsp.voices) voice.envelope_rate = EnvelopeRateFor(voice.envelope_time, newRate);
  }
  if (channelsChanged) {
    const uint8_t* regs = unit.apu.dsp;
    // The volumes are set again from their registers, since the mono rule
    // cannot be undone. A pair at 0 stays there: that is a voice the tweak
    // dialog silenced at its key-on, or an echo the fade has taken away.
    for (int v = 0; v < 8; ++v) {
      const VoiceState& voice = dsp.voices[v];
      if (voice.volume_left != 0 || voice.volume_right != 0)
        SetVoiceVolume(unit, v, regs[v * 16 + kRegVolL], regs[v * 16 + kRegVolR]);
    }
    if (dsp.echo_volume_left != 0 || dsp.echo_volume_right != 0) SetEchoVolume(unit, regs[kRegEvolL], regs[kRegEvolR]);
    SetEchoDelay(unit, regs[kRegEdl] & 15);
  }
}

}  // namespace sorvel
