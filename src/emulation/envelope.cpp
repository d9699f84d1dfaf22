// The volume envelope: its modes and phase times chosen from ADSR1, ADSR2 and
// GAIN, the rate of each phase at the output rate, and the per-frame step
// that moves the envelope toward its target and on through the phases.
#include "dsp_internal.h"

namespace sorvel {

namespace {

// Phase durations in milliseconds for the full 127-step span of the envelope.
// clang-format off
constexpr uint32_t kAttackTime[16] = {4100, 2600, 1500, 1000, 640, 380, 260, 160,
                                      96,   64,   40,   24,   16,   10,  6,   0};
constexpr uint32_t kDecayTime[8] = {1200, 740, 440, 290, 180, 110, 74, 37};
// Sustain rates (ADSR2 bits 0-4) and GAIN's exponential decrease.
constexpr uint32_t kSustainTime[32] = {
    kEnvelopeNever, 38000, 28000, 24000, 19000, 14000, 12000, 9400, 7100, 5900, 4700,
    3500,           2900,  2400,  1800,  1500,  1200,  880,   740,  590,  440,  370,
    290,            220,   180,   150,   110,   92,    74,    55,   37,   18};
// GAIN's increase and linear decrease.
constexpr uint32_t kLinearTime[32] = {kEnvelopeNever, 4100, 3100, 2600, 2000, 1500, 1300, 1000, 770, 640, 510,
                                      380,            320,  260,  190,  160,  130,  96,   80,   64,  48,  40,
                                      32,             24,   20,   16,   12,   10,   8,    6,    4,   2};
// clang-format on

// A key-off releases over 8 ms whatever the registers hold.
constexpr uint32_t kReleaseTime = 8;
constexpr int32_t kEnvelopeTop = 127;
constexpr uint32_t kHighestSustainLevel = 7;

// The envelope height at which decay gives way to sustain: 15, 31, ... 127.
int16_t SustainTarget(uint32_t sustainLevel) { return static_cast<int16_t>((sustainLevel + 1) * 127 >> 3); }

void SetEnvelopeTimes(VoiceState& voice, uint32_t attack, uint32_t decay, uint32_t sustain, uint32_t level) {
  voice.attack_time = attack;
  voice.decay_time = decay;
  voice.sustain_time = sustain;
  voice.sustain_level = level;
  voice.release_time = kReleaseTime;
}

// A voice that sounded under direct gain takes up its ADSR from the current
// height: the attack climbs from there, and with the attack skipped (index 15)
// the envelope goes on as from a key-on.
void ResumeEnvelopeAsAdsr(SoundUnit& unit, int v) {
  VoiceState& voice = unit.dsp.voices[v];
  if (voice.attack_time == 0) {
    StartEnvelope(unit, v);
    return;
  }
  SetEnvelopeRate(unit, v, voice.attack_time, +1, kEnvelopeTop);
  voice.phase = kPhaseAttack;
}

}  // namespace

void SetEnvelopeRate(SoundUnit& unit, int v, uint32_t time, int32_t direction, int16_t target) {
  VoiceState& voice = unit.dsp.voices[v];
  voice.envelope_target = target;
  if (time == kEnvelopeNever) {
    voice.envelope_direction = 0;
    time = 0;
  } else {
    voice.envelope_direction = direction;
  }
  voice.envelope_time = time;
  voice.envelope_rate = EnvelopeRateFor(time, unit.dsp.output_rate);
}

uint32_t EnvelopeRateFor(uint32_t time, int32_t rate) {
  if (time == 0 || rate == 0) return 0;
  // 127 steps in time milliseconds, as 1/16384 steps per output sample.
  const double stepsPerSecond = 1 / ((time / 1000.0) / 127);
  return static_cast<uint32_t>(stepsPerSecond * 16384.0 / rate);
}

int32_t SetEnvelopeMode(SoundUnit& unit, int v, int32_t requested) {
  int32_t& mode = unit.dsp.voices[v].envelope_mode;
  switch (requested) {
    case kEnvelopeAdsr:
      // Also from direct gain: a driver may key a voice on under GAIN and
      // switch ADSR on a few instructions later (see ApplyEnvelopeRegisters).
      if (mode == kEnvelopeNone || mode == kEnvelopeDirectGain) mode = kEnvelopeAdsr;
      break;
    case kEnvelopeIncrease:
      if (mode == kEnvelopeNone || mode == kEnvelopeDecrease) mode = kEnvelopeIncrease;
      break;
    default:
      mode = requested;  // none, direct gain and decrease are taken from any mode
      break;
  }
  return mode;
}

void ApplyEnvelopeRegisters(SoundUnit& unit, int v, uint8_t gain, uint8_t adsr1, uint8_t adsr2) {
  VoiceState& voice = unit.dsp.voices[v];
  if (adsr1 & 0x80) {
    const bool fromDirectGain = voice.envelope_mode == kEnvelopeDirectGain;
    if (SetEnvelopeMode(unit, v, kEnvelopeAdsr) == kEnvelopeAdsr) {
      SetEnvelopeTimes(voice, kAttackTime[adsr1 & 15], kDecayTime[(adsr1 >> 4) & 7], kSustainTime[adsr2 & 31],
                       (adsr2 >> 5) & 7);
      // The chip reads the envelope registers on every sample, and a key-on
      // leaves its ADSR in the attack whatever GAIN holds. So a voice keyed
      // on under direct gain (many drivers key on with GAIN 0, or cut a note
      // with ADSR1 bit 7 clear and GAIN 0) runs its ADSR from the height the
      // gain left as soon as ADSR1 bit 7 is set; a direct-gain voice would
      // otherwise hold that height, often 0, until its next key-on.
      //
      // A voice not yet mixed since its key-on (its first block still to be
      // decoded) has not made a sample: the chip would meet its first sample
      // with the registers as they stand now. So each ADSR write until then
      // sets its envelope up again, as if written before the key-on. Drivers
      // that take a note over write ADSR1 and then ADSR2 a few instructions
      // apart; without this the phase set up at the ADSR1 write would run on
      // the previous ADSR2 (its sustain level, its decay target) and a note
      // meant to sustain for seconds would decay within a few.
      const bool sounding = voice.phase != kPhaseSilent && voice.phase != kPhaseRelease;
      if (sounding && (fromDirectGain || voice.needs_decode)) ResumeEnvelopeAsAdsr(unit, v);
    }
  } else if (!(gain & 0x80)) {
    // Direct gain: the envelope is the register's low seven bits, held.
    if (SetEnvelopeMode(unit, v, kEnvelopeDirectGain) == kEnvelopeDirectGain) {
      SetEnvelopeTimes(voice, 0, 0, kEnvelopeNever, kHighestSustainLevel);
      SetEnvelopeRate(unit, v, kEnvelopeNever, 0, 0);
      voice.envelope = gain & 0x7F;
      RecomputeLevels(voice);
    }
  } else if (gain & 0x40) {
    // Increase; bit 5 (linear or bent line) makes no difference here.
    if (SetEnvelopeMode(unit, v, kEnvelopeIncrease) == kEnvelopeIncrease)
      SetEnvelopeTimes(voice, kLinearTime[gain & 31], kEnvelopeNever, kEnvelopeNever, kHighestSustainLevel);
  } else {
    // Decrease, exponential with bit 5 set, else linear; acts on a sounding voice at once.
    if (SetEnvelopeMode(unit, v, kEnvelopeDecrease) == kEnvelopeDecrease) {
      const uint32_t decay = (gain & 0x20) ? kSustainTime[gain & 31] : kLinearTime[gain & 31];
      SetEnvelopeTimes(voice, 0, decay, kEnvelopeNever, kHighestSustainLevel);
      if (voice.phase != kPhaseSilent) {
        SetEnvelopeRate(unit, v, voice.decay_time, -1, 0);
        voice.phase = kPhaseDecay;
      }
    }
  }
}

void StartEnvelope(SoundUnit& unit, int v) {
  VoiceState& voice = unit.dsp.voices[v];
  if (voice.attack_time == 0 && (voice.decay_time == 0 || voice.sustain_level == kHighestSustainLevel)) {
    // No attack and no decay to speak of: straight to sustain. Direct gain
    // keeps the height its register set.
    if (voice.envelope_mode != kEnvelopeDirectGain) voice.envelope = SustainTarget(voice.sustain_level);
    RecomputeLevels(voice);
    SetEnvelopeRate(unit, v, voice.sustain_time, -1, 0);
    voice.phase = kPhaseSustain;
  } else if (voice.attack_time == 0) {
    voice.envelope = kEnvelopeTop;
    RecomputeLevels(voice);
    SetEnvelopeRate(unit, v, voice.decay_time, -1, SustainTarget(voice.sustain_level));
    voice.phase = kPhaseDecay;
  } else {
    voice.envelope = 0;
    voice.level_left = voice.level_right = 0;
    SetEnvelopeRate(unit, v, voice.attack_time, +1, kEnvelopeTop);
    voice.phase = kPhaseAttack;
  }
}

bool AdvanceEnvelope(SoundUnit& unit, int v) {
  VoiceState& voice = unit.dsp.voices[v];
  // One crossing moves (envelope_error >> 14) steps: all but the last are
  // held at the target, the last is the ordinary step below.
  const int32_t extra = static_cast<int32_t>(voice.envelope_error >> 14) - 1;
  if (extra != 0) {
    const int32_t target = voice.envelope_target;
    const int32_t before = voice.envelope;
    if (voice.envelope_direction < 0) {
      voice.envelope -= extra;
      if (before >= target && voice.envelope < target) voice.envelope = target;
    } else {
      voice.envelope += extra;
      if (before <= target && voice.envelope > target) voice.envelope = target;
    }
    voice.envelope_error &= kEnvelopeStep - 1;
  } else {
    voice.envelope_error -= kEnvelopeStep;
  }

  if (voice.envelope == voice.envelope_target || voice.envelope < 0) {
    if (voice.envelope <= 0) {
      EndVoice(unit, v);
      return false;
    }
    ++voice.phase;
    switch (voice.phase) {
      case kPhaseDecay:
        if (voice.sustain_level == kHighestSustainLevel) {
          voice.phase = kPhaseSustain;
          SetEnvelopeRate(unit, v, voice.sustain_time, -1, 0);
        } else {
          SetEnvelopeRate(unit, v, voice.decay_time, -1, SustainTarget(voice.sustain_level));
        }
        break;
      case kPhaseSustain: SetEnvelopeRate(unit, v, voice.sustain_time, -1, 0); break;
      case kPhaseRelease: SetEnvelopeRate(unit, v, voice.release_time, -1, 0); break;
      default:
        EndVoice(unit, v);  // past release
        return false;
    }
  } else {
    voice.envelope += voice.envelope_direction;
  }
  RecomputeLevels(voice);
  return true;
}

}  // namespace sorvel
