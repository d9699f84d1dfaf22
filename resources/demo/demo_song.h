// "Lantern Waltz", Sorvel's own demo song: a 28-bar waltz in D major for the
// eight S-DSP voices, generated as an SPC file at build time. The pieces:
// synthesised instruments (demo_instruments.cpp), the tune as timed events
// (demo_score.cpp), the SPC700 sequencer that plays them (demo_sequencer.cpp)
// and the sound-RAM layout with the ID666 tag (sorvel_demo_gen.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvel::demo {

// Sound-RAM layout.
inline constexpr uint16_t kProgramAddress = 0x0200;
inline constexpr uint8_t kDirectoryPage = 0x04;         // DIR: sample directory at $0400
inline constexpr uint16_t kPitchTableAddress = 0x0500;  // 128 little-endian PITCH values
inline constexpr uint16_t kSampleAddress = 0x0800;
inline constexpr uint16_t kEventAddress = 0x2000;
inline constexpr uint8_t kEchoPage = 0xD0;  // ESA: echo buffer from $D000
inline constexpr uint8_t kEchoDelay = 4;    // EDL: 4 x 16 ms, 8 KiB of buffer

// The sequencer's clock: timer 0 (8 kHz) divided by 200, one tick per 25 ms.
inline constexpr uint8_t kTimerDivider = 200;
inline constexpr uint32_t kTicksPerSecond = 8000 / kTimerDivider;

// Sample numbers (SRCN) of the instruments.
enum Instrument : uint8_t {
  kLead = 0,      // bright pulse, plucked by its ADSR
  kBass = 1,      // round sine with two overtones
  kPad = 2,       // soft sawtooth
  kVibrato = 3,   // slow sine near half scale: the pitch modulator's source
  kKick = 4,      // one-shot falling sine
  kNoiseBed = 5,  // a silent loop that noise voices walk through
  kBell = 6,      // triangle with an octave overtone, for arpeggios
  kInstrumentCount
};

struct SampleData {
  std::vector<uint8_t> brr;
  uint16_t loopOffset = 0;  // from the sample's start, for the directory
};

// BRR data of every instrument, indexed by Instrument.
std::vector<SampleData> MakeInstruments();

// Pitch table entries: index 0 plays a sample at its own rate (one-shots
// recorded at 32 kHz); index n > 0 is MIDI note n for the looped instruments,
// whose cycle is kCycleSamples long (kVibrato's is twice that).
inline constexpr int kCycleSamples = 64;
inline constexpr uint8_t kOwnRate = 0;
std::vector<uint8_t> MakePitchTable();

// The sequencer's event stream: commands in RAM that the SPC700 program reads.
inline constexpr uint8_t kEventLoop = 0x00;      // back to the loop point
inline constexpr uint8_t kEventMaxWait = 0x7F;   // 1-127: wait that many ticks
inline constexpr uint8_t kEventKeyOn = 0x80;     // | voice, then a pitch table index
inline constexpr uint8_t kEventKeyOff = 0x90;    // | voice
inline constexpr uint8_t kEventDspWrite = 0xA0;  // then register, value

struct TimedEvent {
  uint32_t tick;
  int order;  // within a tick: key-offs, then register writes, then key-ons
  std::vector<uint8_t> bytes;
};

struct Score {
  std::vector<TimedEvent> setup;   // register writes played once, before the loop
  std::vector<TimedEvent> events;  // the loop, ticks from its start
  uint32_t loopTicks = 0;
};

Score MakeScore();

// Events in order with the waits between them; loopOffset receives where the
// loop starts inside the stream.
std::vector<uint8_t> EncodeEvents(const Score& score, uint16_t& loopOffset);

// The SPC700 sequencer, assembled for kProgramAddress, playing the stream at
// kEventAddress and looping to kEventAddress + loopOffset.
std::vector<uint8_t> AssembleSequencer(uint16_t loopOffset);

}  // namespace sorvel::demo
