// The demo song's player: a small SPC700 program that counts timer-0 ticks and
// works through a byte stream of waits, key-ons, key-offs and DSP register
// writes, and the encoder that turns the score's timed events into that stream.
#include <algorithm>
#include <cstdio>
#include <string>

#include "demo_song.h"
#include "tools/spc700_assembler.h"

namespace sorvel::demo {

namespace {

// Direct-page variables: ptr (2 bytes) is the next event, wait the ticks left
// before it, ticks the timer ticks being worked off, keyoff the KOF bits in
// force (a voice keyed on again has its bit cleared first, since a set KOF bit
// holds a voice in release on the hardware).
constexpr char kSequencerSource[] = R"(
ptr = $00
wait = $02
ticks = $03
keyoff = $04
DSPADDR = $F2
DSPDATA = $F3
CONTROL = $F1
T0TARGET = $FA
T0OUT = $FD
KON = $4C
KOF = $5C

start:
  MOV X,#$EF
  MOV SP,X
  MOV ptr,#<EVENTS
  MOV ptr+1,#>EVENTS
  MOV wait,#1
  MOV keyoff,#0
  MOV T0TARGET,#DIVIDER
  MOV CONTROL,#$01          // timer 0 on, the others off, boot ROM hidden

main:
  MOV A,T0OUT               // ticks since the last read (reading clears it)
  BEQ main
  MOV ticks,A
tick:
  DEC wait
  BNE tick_done
  CALL events
tick_done:
  DEC ticks
  BNE tick
  BRA main

// Runs events until a wait; leaves its length in wait.
events:
  MOV Y,#0
  MOV A,[ptr]+Y
  INCW ptr
  CMP A,#0
  BEQ song_end
  CMP A,#$80
  BCS command
  MOV wait,A
  RET
song_end:
  MOV ptr,#<LOOP
  MOV ptr+1,#>LOOP
  BRA events
command:
  CMP A,#$A0
  BCS dsp_write
  CMP A,#$90
  BCS key_off

key_on:                     // $80 | voice, pitch table index
  AND A,#$07
  MOV X,A
  MOV A,[ptr]+Y
  INCW ptr
  ASL A
  MOV Y,A
  MOV A,X
  XCN A
  OR A,#$02                 // the voice's PITCHL
  MOV DSPADDR,A
  MOV A,!PITCHES+Y
  MOV DSPDATA,A
  INC DSPADDR               // PITCHH
  MOV A,!PITCHES+1+Y
  MOV DSPDATA,A
  MOV A,!voice_bits+X
  EOR A,#$FF
  AND A,keyoff
  MOV keyoff,A
  MOV DSPADDR,#KOF
  MOV DSPDATA,A
  MOV A,!voice_bits+X
  MOV DSPADDR,#KON
  MOV DSPDATA,A
  BRA events

key_off:                    // $90 | voice
  AND A,#$07
  MOV X,A
  MOV A,!voice_bits+X
  OR A,keyoff
  MOV keyoff,A
  MOV DSPADDR,#KOF
  MOV DSPDATA,A
  BRA events

dsp_write:                  // $A0, register, value
  MOV A,[ptr]+Y
  MOV DSPADDR,A
  INCW ptr
  MOV A,[ptr]+Y
  MOV DSPDATA,A
  INCW ptr
  BRA events

voice_bits:
  .db $01,$02,$04,$08,$10,$20,$40,$80
)";

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", value);
  return text;
}

void AppendWait(std::vector<uint8_t>& out, uint32_t ticks) {
  while (ticks > 0) {
    const uint32_t part = std::min<uint32_t>(ticks, kEventMaxWait);
    out.push_back(static_cast<uint8_t>(part));
    ticks -= part;
  }
}

std::vector<TimedEvent> Sorted(std::vector<TimedEvent> events) {
  std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  return events;
}

}  // namespace

std::vector<uint8_t> EncodeEvents(const Score& score, uint16_t& loopOffset) {
  std::vector<uint8_t> out;
  for (const TimedEvent& e : Sorted(score.setup)) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  loopOffset = static_cast<uint16_t>(out.size());
  uint32_t now = 0;
  for (const TimedEvent& e : Sorted(score.events)) {
    AppendWait(out, e.tick - now);
    now = e.tick;
    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  }
  AppendWait(out, score.loopTicks - now);
  out.push_back(kEventLoop);
  return out;
}

std::vector<uint8_t> AssembleSequencer(uint16_t loopOffset) {
  const std::string constants = "EVENTS = " + Hex(kEventAddress) + "\nLOOP = " + Hex(kEventAddress + loopOffset) +
                                "\nPITCHES = " + Hex(kPitchTableAddress) +
                                "\nDIVIDER = " + std::to_string(kTimerDivider) + "\n";
  return test::Assemble(constants + kSequencerSource, kProgramAddress);
}

}  // namespace sorvel::demo
