// "Lantern Waltz": the tune, its arrangement for the eight voices and the
// DSP settings they start with, written out as timed sequencer events.
//
// Form (bars of 3/4 at 120 crotchets a minute, 1.5 s each, 42 s in all):
//   intro  4 bars  pads, bass, bell arpeggio, kick and hi-hat
//   A      8 bars  the melody on the lead
//   B      8 bars  a rising answer; arpeggio back, snare on the second beat
//   A'     8 bars  the melody again with the bell a third below it
// Voices: 0 lead, 1 bell, 2 bass, 3 pad, 4 vibrato source (silent),
// 5 pad with pitch modulation from voice 4, 6 noise drums, 7 kick.
#include <cstdlib>
#include <sstream>
#include <string>

#include "demo_song.h"

namespace sorvel::demo {

namespace {

constexpr uint32_t kEighth = 10;  // ticks of 25 ms
constexpr uint32_t kBar = 6 * kEighth;
constexpr int kIntroBars = 4, kSectionBars = 8;
constexpr int kBars = kIntroBars + 3 * kSectionBars;

enum Voice { kLeadVoice, kBellVoice, kBassVoice, kPadVoice, kVibratoVoice, kShimmerVoice, kNoiseVoice, kKickVoice };

// DSP registers: per voice (voice << 4 | r) and global.
enum : uint8_t { kVolL = 0, kVolR = 1, kSrcn = 4, kAdsr1 = 5, kAdsr2 = 6, kGain = 7 };
enum : uint8_t {
  kMvolL = 0x0C,
  kMvolR = 0x1C,
  kEvolL = 0x2C,
  kEvolR = 0x3C,
  kKof = 0x5C,
  kFlg = 0x6C,
  kEfb = 0x0D,
  kPmon = 0x2D,
  kNon = 0x3D,
  kEon = 0x4D,
  kDir = 0x5D,
  kEsa = 0x6D,
  kEdl = 0x7D,
};
constexpr uint8_t kFirTap0 = 0x0F;  // taps at $0F, $1F, ... $7F

// Envelope settings. ADSR1: enable | decay << 4 | attack; ADSR2: sustain level << 5 | sustain rate.
// GAIN: bit 7 clear = direct level; $80 | r linear decrease; $A0 | r exponential decrease.
constexpr uint8_t kLeadAdsr1 = 0xCE, kLeadAdsr2 = 0x6E;  // 6 ms attack, fall to 4/8, long fade
constexpr uint8_t kBellAdsr1 = 0xDD, kBellAdsr2 = 0x52;
constexpr uint8_t kPadAdsr1 = 0x86, kPadAdsr2 = 0xE0;  // 260 ms swell, then held
constexpr uint8_t kHatAdsr1 = 0xFF, kHatAdsr2 = 0x1C;  // instant, 37 ms fall to 1/8, then gone
constexpr uint8_t kKickAdsr1 = 0x8F, kKickAdsr2 = 0xE0;
constexpr uint8_t kGainMode = 0x00;        // ADSR1 with bit 7 clear: GAIN rules
constexpr uint8_t kBassAttackGain = 0x70;  // direct
constexpr uint8_t kBassFallGain = 0x8A;    // linear decrease, about 450 ms
constexpr uint8_t kSnareGain = 0x68;       // direct
constexpr uint8_t kSnareFallGain = 0xB8;   // exponential decrease
constexpr uint8_t kVibratoGain = 0x7F;     // direct, full
// FLG: noise clock 28 in bits 0-4; echo writes on, not muted.
constexpr uint8_t kFlags = 0x1C;
// An 8-tap low-pass (windowed sinc, cut-off near a fifth of the echo rate, gain 0.86):
// each repeat of the echo comes back a little darker.
constexpr int8_t kEchoFir[8] = {-1, -1, 13, 44, 44, 13, -1, -1};
constexpr uint8_t kEchoFeedback = 0x48, kEchoVolume = 0x22, kMainVolume = 0x60;

// The pitch-modulated voice sounds at a quarter of its PITCH (see the vibrato
// sample), so it is keyed two octaves up.
constexpr int kShimmerOffset = 24;
// The vibrato source's note: one slow cycle of its sample, about 5.4 Hz.
constexpr uint8_t kVibratoNote = 5;

// D major, for harmony a diatonic third below the melody.
constexpr int kScale[7] = {2, 4, 6, 7, 9, 11, 1};

int Midi(const std::string& name) {
  static const int kLetters[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int pc = kLetters[name[0] - 'A'];
  size_t at = 1;
  if (name[at] == '#') {
    ++pc;
    ++at;
  }
  const int octave = std::atoi(name.c_str() + at);
  return (octave + 1) * 12 + pc;
}

int ThirdBelow(int note) {
  for (int degree = 0; degree < 7; ++degree) {
    if (kScale[degree] == note % 12) {
      const int target = kScale[(degree + 5) % 7];
      int below = note - 1;
      while (below % 12 != target) --below;
      return below;
    }
  }
  return note - 4;
}

struct Note {
  int midi;  // 0: a rest
  uint32_t eighths;
};

// "F#5/4 E5/1 r/2 ...": note names with lengths in eighths; bar lines '|' are ignored.
std::vector<Note> Melody(const std::string& text) {
  std::vector<Note> notes;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    if (token == "|") continue;
    const size_t slash = token.find('/');
    const std::string name = token.substr(0, slash);
    notes.push_back({name == "r" ? 0 : Midi(name), static_cast<uint32_t>(std::stoul(token.substr(slash + 1)))});
  }
  return notes;
}

const char kThemeA[] =
    "F#5/4 E5/1 D5/1 | E5/3 A4/3 | D5/2 C#5/2 B4/2 | B4/4 A4/2 | "
    "A4/2 D5/2 F#5/2 | G5/3 F#5/1 E5/2 | E5/2 G5/2 C#5/2 | D5/6";
const char kThemeB[] =
    "B5/3 A5/1 G5/2 | A5/4 E5/2 | F#5/2 A5/2 C#6/2 | B5/6 | "
    "G5/2 F#5/2 E5/2 | C#5/2 E5/2 A5/2 | F#5/3 E5/1 D5/2 | E5/4 r/2";

struct Chord {
  const char* bass;    // on the first beat
  const char* fifth;   // on the third beat
  const char* pad;     // voice 3
  const char* high;    // voice 5, sounding pitch
  const char* arp[3];  // root, third, fifth in the bell's octave
};
const Chord kD{"D2", "A2", "F#4", "A4", {"D5", "F#5", "A5"}};
const Chord kAoverCs{"C#2", "A2", "E4", "A4", {"A4", "C#5", "E5"}};
const Chord kBm{"B1", "F#2", "D4", "F#4", {"B4", "D5", "F#5"}};
const Chord kG{"G2", "D3", "D4", "G4", {"G4", "B4", "D5"}};
const Chord kEm{"E2", "B2", "E4", "G4", {"E5", "G5", "B5"}};
const Chord kA7{"A1", "E2", "C#4", "G4", {"A4", "C#5", "G5"}};
const Chord kFsm{"F#2", "C#3", "C#4", "F#4", {"F#4", "A4", "C#5"}};
const Chord kA{"A1", "E2", "C#4", "E4", {"A4", "C#5", "E5"}};

const Chord* const kChords[kBars] = {
    &kD, &kAoverCs, &kBm,  &kG,                           // intro
    &kD, &kAoverCs, &kBm,  &kG,  &kD,  &kEm, &kA7, &kD,   // A
    &kG, &kA,       &kFsm, &kBm, &kEm, &kA,  &kD,  &kA7,  // B
    &kD, &kAoverCs, &kBm,  &kG,  &kD,  &kEm, &kA7, &kD,   // A'
};

class ScoreWriter {
 public:
  explicit ScoreWriter(Score& score) : score_(score) {}

  void Setup(uint8_t reg, uint8_t value) { score_.setup.push_back({0, 1, {kEventDspWrite, reg, value}}); }
  void SetupVoice(int v, uint8_t volL, uint8_t volR, uint8_t srcn, uint8_t adsr1, uint8_t adsr2, uint8_t gain) {
    const uint8_t base = static_cast<uint8_t>(v << 4);
    for (auto [reg, value] :
         {std::pair{kVolL, volL}, {kVolR, volR}, {kSrcn, srcn}, {kAdsr1, adsr1}, {kAdsr2, adsr2}, {kGain, gain}})
      Setup(static_cast<uint8_t>(base | reg), value);
  }

  void Write(uint32_t tick, int v, uint8_t reg, uint8_t value) {
    score_.events.push_back({tick, 1, {kEventDspWrite, static_cast<uint8_t>(v << 4 | reg), value}});
  }

  // Keyed on at tick, keyed off one tick before its length runs out, so a
  // following note on the same voice starts from a released one.
  void Play(int v, uint32_t tick, uint32_t ticks, int pitchIndex) {
    score_.events.push_back({tick, 2, {static_cast<uint8_t>(kEventKeyOn | v), static_cast<uint8_t>(pitchIndex)}});
    const uint32_t off = tick + (ticks > 1 ? ticks - 1 : 1);
    score_.events.push_back({off, 0, {static_cast<uint8_t>(kEventKeyOff | v)}});
  }

  void Line(int v, uint32_t tick, const std::vector<Note>& notes, int transpose = 0, bool harmonise = false) {
    for (const Note& n : notes) {
      if (n.midi != 0) Play(v, tick, n.eighths * kEighth, (harmonise ? ThirdBelow(n.midi) : n.midi) + transpose);
      tick += n.eighths * kEighth;
    }
  }

 private:
  Score& score_;
};

void WriteSetup(ScoreWriter& w) {
  w.Setup(kFlg, 0x20 | kFlags);  // echo writes off while the echo is set up
  w.Setup(kDir, kDirectoryPage);
  w.Setup(kEsa, kEchoPage);
  w.Setup(kEdl, kEchoDelay);
  for (int tap = 0; tap < 8; ++tap)
    w.Setup(static_cast<uint8_t>(kFirTap0 + (tap << 4)), static_cast<uint8_t>(kEchoFir[tap]));
  w.Setup(kEfb, kEchoFeedback);
  w.Setup(kEvolL, kEchoVolume);
  w.Setup(kEvolR, kEchoVolume);
  w.Setup(kMvolL, kMainVolume);
  w.Setup(kMvolR, kMainVolume);
  w.Setup(kNon, 1 << kNoiseVoice);
  w.Setup(kPmon, 1 << kShimmerVoice);
  w.Setup(kEon, (1 << kLeadVoice) | (1 << kBellVoice) | (1 << kPadVoice) | (1 << kShimmerVoice));
  w.Setup(kKof, 0);
  w.SetupVoice(kLeadVoice, 0x28, 0x20, kLead, kLeadAdsr1, kLeadAdsr2, 0);
  w.SetupVoice(kBellVoice, 0x0F, 0x13, kBell, kBellAdsr1, kBellAdsr2, 0);
  w.SetupVoice(kBassVoice, 0x1A, 0x1A, kBass, kGainMode, 0, kBassAttackGain);
  w.SetupVoice(kPadVoice, 0x0F, 0x09, kPad, kPadAdsr1, kPadAdsr2, 0);
  w.SetupVoice(kVibratoVoice, 0, 0, kVibrato, kGainMode, 0, kVibratoGain);
  w.SetupVoice(kShimmerVoice, 0x07, 0x0C, kPad, kPadAdsr1, kPadAdsr2, 0);
  w.SetupVoice(kNoiseVoice, 0x12, 0x16, kNoiseBed, kHatAdsr1, kHatAdsr2, 0);
  w.SetupVoice(kKickVoice, 0x1C, 0x1C, kKick, kKickAdsr1, kKickAdsr2, 0);
  w.Setup(kFlg, kFlags);
}

void Hat(ScoreWriter& w, uint32_t tick) {
  w.Write(tick, kNoiseVoice, kAdsr1, kHatAdsr1);
  w.Play(kNoiseVoice, tick, 5, kOwnRate);
}

void Snare(ScoreWriter& w, uint32_t tick) {
  w.Write(tick, kNoiseVoice, kAdsr1, kGainMode);
  w.Write(tick, kNoiseVoice, kGain, kSnareGain);
  w.Play(kNoiseVoice, tick, 9, kOwnRate);
  w.Write(tick + 2, kNoiseVoice, kGain, kSnareFallGain);
}

void BassNote(ScoreWriter& w, uint32_t tick, uint32_t ticks, const char* name) {
  w.Write(tick, kBassVoice, kGain, kBassAttackGain);
  w.Play(kBassVoice, tick, ticks, Midi(name));
  w.Write(tick + kEighth, kBassVoice, kGain, kBassFallGain);
}

void WriteBar(ScoreWriter& w, int bar) {
  const uint32_t t = static_cast<uint32_t>(bar) * kBar;
  const Chord& c = *kChords[bar];
  const bool intro = bar < kIntroBars;
  const bool sectionB = bar >= kIntroBars + kSectionBars && bar < kIntroBars + 2 * kSectionBars;
  const bool lastA = bar >= kIntroBars + 2 * kSectionBars;

  BassNote(w, t, 3 * kEighth, c.bass);
  BassNote(w, t + 4 * kEighth, 2 * kEighth, c.fifth);
  w.Play(kPadVoice, t, kBar, Midi(c.pad));
  w.Play(kShimmerVoice, t, kBar, Midi(c.high) + kShimmerOffset);

  if (intro || sectionB) {
    static const int kPattern[6] = {0, 1, 2, 0, 2, 1};  // root third fifth root+8 fifth third
    for (int e = 0; e < 6; ++e) {
      const int note = Midi(c.arp[kPattern[e]]) + (e == 3 ? 12 : 0);
      w.Play(kBellVoice, t + static_cast<uint32_t>(e) * kEighth, kEighth, note);
    }
  }

  w.Play(kKickVoice, t, 2 * kEighth, kOwnRate);
  if (sectionB || lastA)
    Snare(w, t + 2 * kEighth);
  else
    Hat(w, t + 2 * kEighth);
  Hat(w, t + 4 * kEighth);
  if (bar % 4 == 3) Hat(w, t + 5 * kEighth);
}

}  // namespace

Score MakeScore() {
  Score score;
  ScoreWriter w(score);
  WriteSetup(w);
  for (int bar = 0; bar < kBars; ++bar) WriteBar(w, bar);

  const uint32_t a = kIntroBars * kBar;
  const uint32_t b = a + kSectionBars * kBar;
  const uint32_t a2 = b + kSectionBars * kBar;
  w.Line(kLeadVoice, a, Melody(kThemeA));
  w.Line(kLeadVoice, b, Melody(kThemeB));
  w.Line(kLeadVoice, a2, Melody(kThemeA));
  w.Line(kBellVoice, a2, Melody(kThemeA), 0, true);

  score.loopTicks = kBars * kBar;
  // The vibrato source runs through the whole loop.
  w.Play(kVibratoVoice, 0, score.loopTicks, kVibratoNote);
  return score;
}

}  // namespace sorvel::demo
