#include "support/driver_programs.h"

#include <cmath>

#include "tools/brr_encoder.h"
#include "tools/spc700_assembler.h"
#include "tools/spc_image_builder.h"

namespace sorvel::test {
namespace {

constexpr uint16_t kOrigin = 0x0200;
constexpr uint8_t kDirectoryPage = 0x20;
constexpr uint16_t kSampleStart = 0x3000;

// Sets up all eight voices on sample 0 with an ADSR envelope, turns the echo
// on (four taps, some feedback), starts timer 0 at 200 Hz and keys every voice on.
constexpr char kInit[] = R"(
        MOV X,#$EF
        MOV SP,X
        MOV $F2,#$5D          // DIR
        MOV $F3,#$20
        MOV X,#$00
setup:  MOV A,X               // X = voice * 16
        MOV $F2,A
        MOV $F3,#$28          // VOLL
        INC A
        MOV $F2,A
        MOV $F3,#$20          // VOLR
        INC A
        MOV $F2,A
        MOV $F3,#$00          // PITCHL
        INC A
        MOV $F2,A
        MOV $F3,#$08          // PITCHH
        INC A
        MOV $F2,A
        MOV $F3,#$00          // SRCN
        INC A
        MOV $F2,A
        MOV $F3,#$8F          // ADSR1
        INC A
        MOV $F2,A
        MOV $F3,#$F0          // ADSR2
        MOV A,X
        CLRC
        ADC A,#$10
        MOV X,A
        CMP X,#$80
        BNE setup
        MOV $F2,#$0F          // FIR taps 0-3
        MOV $F3,#$40
        MOV $F2,#$1F
        MOV $F3,#$20
        MOV $F2,#$2F
        MOV $F3,#$10
        MOV $F2,#$3F
        MOV $F3,#$08
        MOV $F2,#$0D          // EFB
        MOV $F3,#$40
        MOV $F2,#$2C          // EVOL
        MOV $F3,#$30
        MOV $F2,#$3C
        MOV $F3,#$30
        MOV $F2,#$6D          // ESA: the echo buffer at $6000-$77FF, clear of code and samples
        MOV $F3,#$60
        MOV $F2,#$7D          // EDL
        MOV $F3,#$03
        MOV $F2,#$4D          // EON
        MOV $F3,#$FF
        MOV $F2,#$6C          // FLG: sound on, echo writes on
        MOV $F3,#$00
        MOV $F2,#$4C          // KON
        MOV $F3,#$FF
        MOV $FA,#$28          // timer 0: 8000 / 40 = 200 ticks a second
        MOV $F1,#$01
)";

// One tick of the sequencer: every voice steps through a 16-note table and
// gets the note's pitch; every eighth tick keys them all on again.
constexpr char kTick[] = R"(
tick:   MOV X,#$00
tv:     MOV A,$30+X           // the voice's place in the sequence
        INC A
        AND A,#$0F
        MOV $30+X,A
        MOV Y,A
        MOV A,!notes+Y
        MOV $08,A
        MOV A,X
        XCN A                 // the voice's register base
        OR A,#$03             // PITCHH
        MOV $F2,A
        MOV A,$08
        MOV $F3,A
        INC X
        CMP X,#$08
        BNE tv
        INC $0A
        MOV A,$0A
        AND A,#$07
        BNE keyed
        MOV $F2,#$4C
        MOV $F3,#$FF
keyed:  RET
notes:  .db $04,$05,$06,$08,$04,$05,$06,$08,$03,$04,$05,$06,$07,$08,$09,$0A
)";

std::string Program(const char* body) { return std::string(kInit) + body + kTick; }

}  // namespace

const std::vector<DriverProgram>& DriverPrograms() {
  static const std::vector<DriverProgram> programs = {
      // Starts its notes and parks; the tick routine is never called.
      {"branch-to-self", Program(R"(
park:   BRA park
)")},
      // Counts timer ticks into RAM between polls and runs the sequencer every
      // second tick: while it waits, each pass rewrites $20 with the value it holds.
      {"timer-poll-with-work", Program(R"(
main:   MOV A,$FD
        CLRC
        ADC A,$20
        MOV $20,A
        CMP A,#$02
        BCC main
        MOV $20,#$00
        CALL tick
        BRA main
)")},
      // A command loop: asks a subroutine whether the S-CPU sent a new command
      // on port 0, and otherwise checks the timer.
      {"port-command-loop", Program(R"(
cmd:    CALL port
        BNE new
        MOV A,$FD
        BEQ cmd
        CALL tick
        BRA cmd
new:    MOV $21,A
        MOV $F5,A             // echo the command back to the S-CPU
        BRA cmd
port:   MOV A,$F4
        CMP A,$21
        RET
)")},
      // Refreshes the DSP while it waits, as many drivers do: every pass
      // points $F2 at KOF and writes 0, then rewrites voice 0's left volume
      // with the value it holds, and polls the timer.
      {"dsp-refresh-wait", Program(R"(
main:   MOV $F2,#$5C          // KOF
        MOV $F3,#$00
        MOV $F2,#$00          // voice 0's VOLL, as set up
        MOV $F3,#$28
        MOV A,$FD
        BEQ main
        CALL tick
        BRA main
)")},
      // Never idles: every pass of its main loop counts itself in a 16-bit
      // word and refreshes voice 0's volume, so no two passes are alike.
      {"never-idle", Program(R"(
main:   INCW $50
        MOV $F2,#$00
        MOV A,$51
        AND A,#$1F
        OR A,#$20
        MOV $F3,A
        MOV A,$FD
        BEQ main
        CALL tick
        BRA main
)")},
      // Never idles either, counting its passes in a register: it comes back
      // to its loop with other registers every time, and the volume it writes
      // follows the count.
      {"register-count", Program(R"(
main:   INC Y
        MOV $F2,#$00
        MOV A,Y
        LSR A
        LSR A
        LSR A
        AND A,#$1F
        OR A,#$20
        MOV $F3,A
        MOV A,$FD
        BEQ main
        CALL tick
        BRA main
)")},
      // Waits for the timer, then works through every voice on each tick: an
      // inner loop over a table and a multiply per voice, the kind of work a
      // driver's envelope and vibrato code does between its waits.
      {"busy-tick", Program(R"(
main:   MOV A,$FD
        BEQ main
        CALL tick
        MOV X,#$00
voice:  MOV Y,#$10
        MOV A,$40+X
inner:  CLRC
        ADC A,!notes+Y
        XCN A
        MOV $60,A
        EOR A,$61
        DBNZ Y,inner
        MOV $40+X,A
        CALL scale
        INC X
        CMP X,#$08
        BNE voice
        BRA main
scale:  MOV Y,A
        MOV A,#$40
        MUL YA
        MOV $61,Y
        RET
)")},
      // A tracker-module driver's main loop: a chain of calls, each asking one
      // thing and returning at once when nothing is new. TCALL 0 shifts in-port
      // 0 into out-port 0 (a carry out would restart the driver); the others
      // compare in-ports 1 and 2 with the last commands, read timer counters 1
      // and 0, copy two RAM bytes to out-ports 2 and 3, and acknowledge the
      // voices' end bits into a RAM byte. Every return lands below its routine,
      // so one pass goes backward eleven times. On a tick the sequencer
      // dispatches through two jumps whose operands it patches first.
      {"tracker-call-chain", Program(R"(
        MOV A,#<tport         // TCALL 0's vector, in the RAM under the boot ROM
        MOV !$FFDE,A
        MOV A,#>tport
        MOV !$FFDF,A
        MOV $27,#$FF          // the end bits kept: all of them
main:   TCALL 0
        CALL cport1
        TCALL 0
        CALL timer
        TCALL 0
        CALL outs
        TCALL 0
        CALL endx
        TCALL 0
        CALL cport2
        BRA main
tport:  ASL $F4
        BCS restart
        RET
restart: JMP !$0200
cport1: MOV A,$F5
        CMP A,$22
        BNE new1
        RET
new1:   MOV $22,A
        RET
timer:  MOV A,$FE
        MOV A,$FD
        BEQ tdone
        CALL seq
tdone:  RET
outs:   MOV $F6,$24
        MOV $F7,$25
        RET
endx:   MOV $F2,#$7C
        MOV A,$F3
        MOV $F3,A
        EOR A,$26
        AND A,$27
        MOV $26,A
        RET
cport2: MOV A,$F6
        CMP A,$23
        BNE new2
        RET
new2:   MOV $23,A
        RET
seq:    INC $0B
        MOV A,$0B
        AND A,#$03
        ASL A
        MOV Y,A
        MOV A,!jt1+Y
        MOV !site1+1,A
        INC Y
        MOV A,!jt1+Y
        MOV !site1+2,A
        NOP
site1:  JMP !s1a
s1a:    MOV $24,#$11
        JMP !next1
s1b:    MOV $24,#$22
        JMP !next1
s1c:    MOV $24,#$33
        JMP !next1
s1d:    MOV $24,#$44
next1:  MOV A,$0B
        AND A,#$02
        MOV Y,A
        MOV A,!jt2+Y
        MOV !site2+1,A
        INC Y
        MOV A,!jt2+Y
        MOV !site2+2,A
        NOP
site2:  JMP !s2a
s2a:    INC $25
        JMP !next2
s2b:    DEC $25
next2:  CALL tick
        RET
jt1:    .dw s1a,s1b,s1c,s1d
jt2:    .dw s2a,s2b
)")},
  };
  return programs;
}

std::vector<uint8_t> DriverSongImage(const DriverProgram& program) {
  // One period of a soft square-ish wave, 64 samples, looping.
  std::vector<int16_t> wave(64);
  for (size_t i = 0; i < wave.size(); ++i)
    wave[i] = static_cast<int16_t>(9000 * std::sin(2 * 3.14159265358979 * i / 64) +
                                   3000 * std::sin(6 * 3.14159265358979 * i / 64));
  const std::vector<uint8_t> brr = EncodeBrr(wave, true, 0);
  const uint8_t directory[4] = {kSampleStart & 0xFF, kSampleStart >> 8, kSampleStart & 0xFF, kSampleStart >> 8};
  SpcImageBuilder image;
  image.Ram(kOrigin, Assemble(program.source, kOrigin))
      .Ram(kDirectoryPage * 0x100, directory)
      .Ram(kSampleStart, brr)
      .SongTitle(program.name);
  return image.Bytes();
}

}  // namespace sorvel::test
