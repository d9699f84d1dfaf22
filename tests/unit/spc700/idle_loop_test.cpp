// Idle loops: batches and chunks that skip the passes of a loop which change
// nothing end exactly where single steps end, for every shape of waiting loop
// and for the small drivers of tests/support; the loops that should be skipped
// are, and the others are not; a watched pass tells a DSP write that has no
// effect from one that has; and the timers jumped ahead over skipped steps
// agree with stepping them one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <vector>

#include "cpu_test_support.h"
#include "emulation/dsp.h"
#include "emulation/spc700_execute.h"
#include "emulation/spc700_idle.h"
#include "songfiles/spc_loader.h"
#include "support/driver_programs.h"
#include "support/scratch_folder.h"

namespace sorvel::test {
namespace {

// Programs that wait in loops of many shapes (on the timers, the in-ports, the
// DSP, or just on themselves), some whose passes the batch runner skips and
// some it must not.
struct PollingProgram {
  const char* name;
  bool skipped;  // batches of 32 find an idle loop in it
  const char* program;
};

constexpr bool kSkipped = true;
constexpr bool kNeverSkipped = false;

const std::vector<PollingProgram>& PollingPrograms() {
  static const std::vector<PollingProgram> programs = {
      {"MOV A,dp / BEQ poll with work between ticks", kSkipped, R"(
        MOV $FA,#$01
        MOV $F1,#$01
        MOV X,#$EF
        MOV SP,X
  loop: MOV A,$FD
        BEQ loop
        CALL work
        PUSH PSW
        POP A
        MOV $F2,#$0C
        MOV $F3,A
        BRA loop
  work: MOVW YA,$40
        ADDW YA,$42
        MOVW $40,YA
        INC $42
        MOV A,[$40]+Y
        MOV $10+X,A
        RET
  )"},
      {"MOV A,dp / BEQ poll with one instruction of work, so batches start on either half", kSkipped, R"(
        MOV $FA,#$03
        MOV $F1,#$01
  loop: MOV A,$FD
        BEQ loop
        INC $30
        BRA loop
  )"},
      {"MOV X,!abs / BEQ poll with two instructions of work", kSkipped, R"(
        MOV $FA,#$05
        MOV $F1,#$01
  loop: MOV X,!$00FD
        BEQ loop
        INC $30
        MOV A,$30
        BRA loop
  )"},
      // The first batch of 32 ends on the BRA, so the second starts on the BEQ
      // with A = 0 but Z clear: the branch falls through, nothing idles.
      {"a jump onto the loop's BEQ with Z clear", kSkipped, R"(
        MOV $FA,#$03
        MOV $F1,#$01
        MOV A,#$00
        MOV X,#$01
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        BRA branch
  loop: MOV A,$FD
branch: BEQ loop
        INC $30
        BRA loop
  )"},
      {"BBC self-loop on timer 2", kSkipped, R"(
        MOV $FC,#$03
        MOV $F1,#$04
  loop: BBC $FF.0,loop
        INC $30
        MOV A,$30
        BRA loop
  )"},
      {"MOV Y,!abs / BEQ poll on timer 1", kSkipped, R"(
        MOV $FB,#$02
        MOV $F1,#$02
  loop: MOV Y,!$00FE
        BEQ loop
        MOV A,Y
        INC $31
        BRA loop
  )"},
      {"MOV X,dp poll on a page-1 RAM byte that stays 0", kSkipped, R"(
        SETP
        MOV $FA,#$01
        MOV $F1,#$01
  loop: MOV X,$20
        BEQ loop
        BRA loop
  )"},
      {"BRA to itself", kSkipped, R"(
        MOV $FA,#$01
        MOV $F1,#$01
        INC $30
  park: BRA park
  )"},
      {"JMP to itself with timer 2 running", kSkipped, R"(
        MOV $FC,#$07
        MOV $F1,#$04
  park: JMP !park
  )"},
      {"in-port poll with no timer", kSkipped, R"(
        MOV $F4,#$00
  wait: MOV A,$F4
        CMP A,#$5A
        BNE wait
        INC $30
        BRA wait
  )"},
      {"command loop: a subroutine compares port 0, then the timer", kSkipped, R"(
        MOV X,#$EF
        MOV SP,X
        MOV $FA,#$03
        MOV $F1,#$01
   cmd: CALL port
        BNE cmd
        MOV A,$FD
        BEQ cmd
        INC $30
        BRA cmd
  port: MOV A,$F4
        CMP A,$21
        RET
  )"},
      {"timer poll that adds the ticks up in RAM", kSkipped, R"(
        MOV $FA,#$02
        MOV $F1,#$01
  wait: MOV A,$FD
        CLRC
        ADC A,$20
        MOV $20,A
        CMP A,#$03
        BCC wait
        MOV $20,#$00
        INC $31
        BRA wait
  )"},
      {"a pass that changes a byte and puts it back", kSkipped, R"(
        MOV $FA,#$02
        MOV $F1,#$01
  wait: MOV $40,#$01
        MOV $40,#$00
        MOV A,$FD
        BEQ wait
        INC $31
        BRA wait
  )"},
      {"PUSH/POP in the pass and an out-port written with what it holds", kSkipped, R"(
        MOV X,#$EF
        MOV SP,X
        MOV $FB,#$02
        MOV $F1,#$02
        MOV $F6,#$33
  wait: PUSH A
        MOV $F6,#$33
        POP A
        MOV Y,!$00FE
        BEQ wait
        INC $32
        BRA wait
  )"},
      {"a counter read through a [dp]+Y pointer that lies on the counters", kSkipped, R"(
        MOV $FA,#$01
        MOV $F1,#$01
        MOV Y,#$00
  wait: MOV A,[$FC]+Y
        CMP A,#$00
        BRA wait
  )"},
      {"ENDX polled through the DSP port", kSkipped, R"(
        MOV $F2,#$7C
  wait: MOV A,$F3
        BEQ wait
        BRA wait
  )"},
      {"a loop whose pass is longer than a batch", kNeverSkipped, R"(
        MOV $FA,#$04
        MOV $F1,#$01
  wait: NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        NOP
        MOV A,$FD
        BEQ wait
        INC $30
        BRA wait
  )"},
      {"a wait that points $F2 at KOF and KON in turn and writes 0 to both", kSkipped, R"(
        MOV $FA,#$02
        MOV $F1,#$01
        MOV $F2,#$5D          // DIR: the directory at $2000
        MOV $F3,#$20
        MOV $F2,#$4C          // voice 0 keyed on
        MOV $F3,#$01
  wait: MOV $F2,#$5C
        MOV $F3,#$00
        MOV $F2,#$4C
        MOV $F3,#$00
        MOV A,$FD
        BEQ wait
        INC $30
        BRA wait
  )"},
      {"a wait that calls two subroutines, whose return addresses share a stack slot", kSkipped, R"(
        MOV X,#$EF
        MOV SP,X
        MOV $FB,#$03
        MOV $F1,#$02
  wait: CALL one
        CALL two
        MOV A,$FE
        BEQ wait
        INC $30
        BRA wait
   one: MOV A,$21
        RET
   two: PUSH A
        POP Y
        RET
  )"},
      {"a scratch byte saved on the stack, used, and put back", kSkipped, R"(
        MOV X,#$EF
        MOV SP,X
        MOV $FA,#$03
        MOV $F1,#$01
        MOV $40,#$07
  wait: MOV A,$40
        PUSH A
        MOV $40,#$55
        MOV A,$40
        POP A
        MOV $40,A
        MOV A,$FD
        BEQ wait
        INC $31
        BRA wait
  )"},
      {"an out-port set to a value and back", kSkipped, R"(
        MOV $FA,#$02
        MOV $F1,#$01
        MOV $F7,#$10
  wait: MOV $F7,#$99
        MOV A,$F7
        MOV $F7,#$10
        MOV A,$FD
        BEQ wait
        INC $32
        BRA wait
  )"},
      {"a pass that leaves a RAM byte changed", kNeverSkipped, R"(
        MOV $FA,#$02
        MOV $F1,#$01
  wait: INC $40
        MOV A,$FD
        BEQ wait
        BRA wait
  )"},
      {"a pass that writes a DSP register with a value it did not hold", kNeverSkipped, R"(
        MOV $FA,#$02
        MOV $F1,#$01
  wait: MOV $F2,#$00          // voice 0's VOLL, $10 and then $20 on every pass
        MOV $F3,#$10
        MOV $F3,#$20
        MOV A,$FD
        BEQ wait
        BRA wait
  )"},
      {"a pass that keys a voice on", kNeverSkipped, R"(
        MOV $FA,#$02
        MOV $F1,#$01
        MOV $F2,#$5D
        MOV $F3,#$20
  wait: MOV $F2,#$4C
        MOV $F3,#$01
        MOV A,$FD
        BEQ wait
        BRA wait
  )"},
      // 18 bytes changed and put back are more than a watched pass notes: the
      // loop runs on as real work, with the same outcome.
      {"a pass that changes many bytes and puts them all back", kNeverSkipped, R"(
        MOV $FA,#$02
        MOV $F1,#$01
        MOV A,#$00
        MOV Y,#$00
        MOVW $60,YA
  wait: MOV A,#$01
        MOV Y,A
        MOVW $40,YA
        MOVW $42,YA
        MOVW $44,YA
        MOVW $46,YA
        MOVW $48,YA
        MOVW $4A,YA
        MOVW $4C,YA
        MOVW $4E,YA
        MOVW $50,YA
        MOVW YA,$60
        MOVW $40,YA
        MOVW $42,YA
        MOVW $44,YA
        MOVW $46,YA
        MOVW $48,YA
        MOVW $4A,YA
        MOVW $4C,YA
        MOVW $4E,YA
        MOVW $50,YA
        MOV A,$FD
        BEQ wait
        BRA wait
  )"},
      {"BBC on a bit that is never clear (no idle loop)", kNeverSkipped, R"(
        MOV $40,#$FF
  loop: BBC $40.3,loop
        INC $41
        BRA loop
  )"},
  };
  return programs;
}

// A run of instructions in one batch ends exactly where as many single steps do,
// also when the batch skips the idle passes of a loop.
TEST(Spc700Execute, BatchMatchesSingleSteps) {
  for (const PollingProgram& c : PollingPrograms()) {
    SCOPED_TRACE(c.name);
    auto single = FreshUnit();
    auto batch = FreshUnit();
    LoadProgram(*single, c.program);
    LoadProgram(*batch, c.program);
    // Odd batch lengths as well as the driver's 32, so a skip never rounds a pair wrongly.
    for (int count : {32, 7, 1, 32, 13}) {
      for (int step = 0; step < 500; ++step) {
        Step(*single, count);
        AdvanceTimers(single->apu);
        ExecuteInstructions(*batch, count);
        AdvanceTimers(batch->apu);
        // Idle loops converge again later, so compare after every batch, not only at the end.
        ASSERT_EQ(single->apu.pc, batch->apu.pc) << "after a batch of " << count << ", step " << step;
        ASSERT_EQ(Status(*single), Status(*batch)) << "after a batch of " << count << ", step " << step;
      }
    }
    EXPECT_EQ(single->apu.pc, batch->apu.pc);
    EXPECT_EQ(Status(*single), Status(*batch));
    EXPECT_EQ(single->apu.a, batch->apu.a);
    EXPECT_EQ(single->apu.x, batch->apu.x);
    EXPECT_EQ(single->apu.y, batch->apu.y);
    EXPECT_EQ(single->apu.sp, batch->apu.sp);
    EXPECT_TRUE(std::equal(std::begin(single->apu.ram), std::end(single->apu.ram), std::begin(batch->apu.ram)));
    EXPECT_TRUE(std::equal(std::begin(single->apu.dsp), std::end(single->apu.dsp), std::begin(batch->apu.dsp)));
    EXPECT_TRUE(
        std::equal(std::begin(single->apu.outPorts), std::end(single->apu.outPorts), std::begin(batch->apu.outPorts)));
  }
}

// The loops that wait without changing anything are found idle (so their
// passes are skipped); those whose passes change something are not.
TEST(Spc700Execute, IdleLoopsAreFoundWhereThePassesChangeNothing) {
  for (const PollingProgram& c : PollingPrograms()) {
    SCOPED_TRACE(c.name);
    auto unit = FreshUnit();
    LoadProgram(*unit, c.program);
    IdleLoop loop;
    bool idled = false;
    for (int step = 0; step < 500; ++step) {
      idled = ExecuteInstructions(*unit, 32, loop) || idled;
      AdvanceTimers(unit->apu);
    }
    EXPECT_EQ(c.skipped, idled);
  }
}

// One watched pass, from the head of a loop in a unit that a setup program has
// prepared: the DSP writes it makes either have no effect (the pass is idle)
// or do something (it is not). The setup leaves $F2 where the loop leaves it.
struct WatchedPassCase {
  const char* name;
  const char* setup;
  void (*adjust)(SoundUnit&);  // a change the setup cannot make, or nullptr
  const char* loop;
  PassResult expected;
};

// Keys voice 0 on, with the sample directory at $2000 (RAM of the fresh unit).
#define KEY_ON_VOICE_0 "MOV $F2,#$5D\n MOV $F3,#$20\n MOV $F2,#$4C\n MOV $F3,#$01\n"

const std::vector<WatchedPassCase>& WatchedPassCases() {
  static const std::vector<WatchedPassCase> cases = {
      {"KON written with 0 while a voice plays", KEY_ON_VOICE_0, nullptr, R"(
  loop: MOV $F3,#$00
        BRA loop
  )",
       PassResult::kIdle},
      {"KOF written with the voices it holds, none of them keyed on", KEY_ON_VOICE_0 R"(
        MOV $F2,#$5C
        MOV $F3,#$06
  )",
       nullptr, R"(
  loop: MOV $F3,#$06
        BRA loop
  )",
       PassResult::kIdle},
      {"ENDX written while it is 0", R"(
        MOV $F2,#$7C
        MOV $F3,#$00
  )",
       nullptr, R"(
  loop: MOV $F3,#$5A
        BRA loop
  )",
       PassResult::kIdle},
      {"FLG written with the value it holds", R"(
        MOV $F2,#$4D          // EON: echo on voices 0 and 1
        MOV $F3,#$03
        MOV $F2,#$6C
        MOV $F3,#$00
  )",
       nullptr, R"(
  loop: MOV $F3,#$00
        BRA loop
  )",
       PassResult::kIdle},
      {"voice and global registers rewritten with the values they hold", R"(
        MOV $F2,#$10          // voice 1: volumes, pitch, SRCN, envelope, ENVX, OUTX
        MOV $F3,#$40
        MOV $F2,#$12
        MOV $F3,#$34
        MOV $F2,#$13
        MOV $F3,#$12
        MOV $F2,#$17
        MOV $F3,#$9F
        MOV $F2,#$18
        MOV $F3,#$05
        MOV $F2,#$3F          // FIR tap 3
        MOV $F3,#$E0
        MOV $F2,#$0D          // EFB
        MOV $F3,#$80
        MOV $F2,#$1C          // MVOL right
        MOV $F3,#$50
        MOV $F2,#$3C          // EVOL right
        MOV $F3,#$C0
        MOV $F2,#$2D          // PMON
        MOV $F3,#$04
        MOV $F2,#$3D          // NON
        MOV $F3,#$02
        MOV $F2,#$4D          // EON
        MOV $F3,#$01
        MOV $F2,#$5D          // DIR
        MOV $F3,#$30
        MOV $F2,#$6D          // ESA
        MOV $F3,#$60
        MOV $F2,#$7D          // EDL
        MOV $F3,#$02
  )",
       nullptr, R"(
  loop: MOV $F2,#$10
        MOV $F3,#$40
        MOV $F2,#$12
        MOV $F3,#$34
        MOV $F2,#$13
        MOV $F3,#$12
        MOV $F2,#$17
        MOV $F3,#$9F
        MOV $F2,#$18
        MOV $F3,#$05
        MOV $F2,#$3F
        MOV $F3,#$E0
        MOV $F2,#$0D
        MOV $F3,#$80
        MOV $F2,#$1C
        MOV $F3,#$50
        MOV $F2,#$3C
        MOV $F3,#$C0
        MOV $F2,#$2D
        MOV $F3,#$04
        MOV $F2,#$3D
        MOV $F3,#$02
        MOV $F2,#$4D
        MOV $F3,#$01
        MOV $F2,#$5D
        MOV $F3,#$30
        MOV $F2,#$6D
        MOV $F3,#$60
        MOV $F2,#$7D
        MOV $F3,#$02
        BRA loop
  )",
       PassResult::kIdle},
      {"a DSP address with bit 7 set, rewriting what the register holds", R"(
        MOV $F2,#$00
        MOV $F3,#$22
        MOV $F2,#$80
  )",
       nullptr, R"(
  loop: MOV $F3,#$22
        BRA loop
  )",
       PassResult::kIdle},
      {"a DSP register written with a new value", R"(
        MOV $F2,#$00
        MOV $F3,#$22
  )",
       nullptr, R"(
  loop: MOV $F3,#$23
        BRA loop
  )",
       PassResult::kChanged},
      {"KON written with a voice", KEY_ON_VOICE_0, nullptr, R"(
  loop: MOV $F3,#$01
        BRA loop
  )",
       PassResult::kChanged},
      {"KOF written with the value it holds, which keys a playing voice off", KEY_ON_VOICE_0 R"(
        MOV $F2,#$5C
  )",
       [](SoundUnit& unit) { unit.apu.dsp[0x5C] = 0x01; }, R"(
  loop: MOV $F3,#$01
        BRA loop
  )",
       PassResult::kChanged},
      {"ENDX written while a voice end is flagged", R"(
        MOV $F2,#$6C          // the soft reset sets every end bit
        MOV $F3,#$80
        MOV $F3,#$20
        MOV $F2,#$7C
  )",
       nullptr, R"(
  loop: MOV $F3,#$00
        BRA loop
  )",
       PassResult::kChanged},
      {"FLG written with the soft-reset bit it holds", R"(
        MOV $F2,#$6C
        MOV $F3,#$A0
  )",
       nullptr, R"(
  loop: MOV $F3,#$A0
        BRA loop
  )",
       PassResult::kChanged},
      // A song loaded with FLG's mute bit set plays unmuted until FLG is written.
      {"FLG written with the mute bit it holds while the sound is on", R"(
        MOV $F2,#$6C
        MOV $F3,#$60
  )",
       [](SoundUnit& unit) { SetMuted(unit, false); }, R"(
  loop: MOV $F3,#$60
        BRA loop
  )",
       PassResult::kChanged},
      // A noise voice keyed on runs at the noise rate, not at its pitch registers.
      {"a noise voice's pitch rewritten with the value it holds", R"(
        MOV $F2,#$3D
        MOV $F3,#$01
        MOV $F2,#$02
        MOV $F3,#$00
        MOV $F2,#$03
        MOV $F3,#$10
        MOV $F2,#$4C
        MOV $F3,#$01
        MOV $F2,#$03
  )",
       nullptr, R"(
  loop: MOV $F3,#$10
        BRA loop
  )",
       PassResult::kChanged},
      {"the control register rewritten with the value it holds", R"(
        MOV $F1,#$01
  )",
       nullptr, R"(
  loop: MOV $F1,#$01
        BRA loop
  )",
       PassResult::kChanged},
  };
  return cases;
}

#undef KEY_ON_VOICE_0

// The watched pass runs the loop as single steps do, to the same unit, and
// finds it idle only where its DSP writes had no effect.
TEST(Spc700Execute, WatchedPassTellsDspWritesWithoutEffect) {
  constexpr uint16_t kSetupStart = 0x0400;
  for (const WatchedPassCase& c : WatchedPassCases()) {
    SCOPED_TRACE(c.name);
    auto watched = FreshUnit();
    auto single = FreshUnit();
    for (SoundUnit* unit : {watched.get(), single.get()}) {
      const uint16_t end = LoadProgram(*unit, c.setup, kSetupStart);
      ASSERT_TRUE(RunTo(*unit, end));
      if (c.adjust) c.adjust(*unit);
      LoadProgram(*unit, c.loop);
    }
    int ran = 0;
    uint8_t counters = 0;
    EXPECT_EQ(c.expected, RunWatchedPass(*watched, 200, ran, counters));
    Step(*single, ran);
    EXPECT_EQ(kProgramStart, watched->apu.pc);
    EXPECT_EQ(single->apu.pc, watched->apu.pc);
    EXPECT_EQ(Status(*single), Status(*watched));
    EXPECT_TRUE(std::equal(std::begin(single->apu.ram), std::end(single->apu.ram), std::begin(watched->apu.ram)));
    EXPECT_TRUE(std::equal(std::begin(single->apu.dsp), std::end(single->apu.dsp), std::begin(watched->apu.dsp)));
    EXPECT_EQ(single->apu.keyedVoices, watched->apu.keyedVoices);
  }
}

// A chunk skips whole idle batches between timer steps; sound and state stay
// exactly those of running every instruction.
TEST(Spc700Execute, ChunksMatchSingleSteps) {
  constexpr int kSpeed = 640;
  constexpr int kSamples = 640;
  for (const PollingProgram& c : PollingPrograms()) {
    SCOPED_TRACE(c.name);
    auto chunked = FreshUnit();
    auto single = FreshUnit();
    LoadProgram(*chunked, c.program);
    LoadProgram(*single, c.program);
    std::vector<int16_t> chunkSound(kSamples), singleSound(kSamples);
    for (int chunk = 0; chunk < 40; ++chunk) {
      RunChunk(*chunked, chunkSound.data(), kSamples, kSpeed);
      RunChunkBySingleSteps(*single, kSpeed, singleSound.data(), kSamples);
      ASSERT_EQ(single->apu.pc, chunked->apu.pc) << "chunk " << chunk;
      ASSERT_EQ(Status(*single), Status(*chunked)) << "chunk " << chunk;
      ASSERT_EQ(singleSound, chunkSound) << "chunk " << chunk;
    }
    EXPECT_EQ(single->apu.a, chunked->apu.a);
    EXPECT_EQ(single->apu.x, chunked->apu.x);
    EXPECT_EQ(single->apu.y, chunked->apu.y);
    EXPECT_TRUE(std::equal(std::begin(single->apu.ram), std::end(single->apu.ram), std::begin(chunked->apu.ram)));
    EXPECT_TRUE(std::equal(std::begin(single->apu.timerCount), std::end(single->apu.timerCount),
                           std::begin(chunked->apu.timerCount)));
    EXPECT_TRUE(std::equal(std::begin(single->apu.dsp), std::end(single->apu.dsp), std::begin(chunked->apu.dsp)));
    EXPECT_TRUE(std::equal(std::begin(single->apu.outPorts), std::end(single->apu.outPorts),
                           std::begin(chunked->apu.outPorts)));
  }
}

// The timer counters are RAM that code can sit in (a restore keeps running
// timers, and their counters then hold the image's bytes). A polling loop whose
// own bytes lie there is rewritten by the next timer step, so it must not be
// taken as idle across steps.
TEST(Spc700Execute, AnIdleLoopOnTheTimerCountersIsNotSkippedAcrossSteps) {
  auto chunked = FreshUnit();
  auto single = FreshUnit();
  for (SoundUnit* unit : {chunked.get(), single.get()}) {
    // $00FB: MOV A,$40 / $00FD: BEQ $00FB, with $40 = 0; timer 0 steps its
    // counter at $FD (the BEQ opcode) every eighth step.
    PlaceCode(*unit, {0xE4, 0x40, 0xF0, 0xFC}, 0x00FB);
    unit->apu.ram[0x40] = 0;
    unit->apu.timerEnabled[0] = true;
    unit->apu.timerTarget[0] = 1;
  }
  std::vector<int16_t> sound(640);
  RunChunk(*chunked, sound.data(), 640, 640);
  RunChunkBySingleSteps(*single, 640);
  EXPECT_EQ(single->apu.pc, chunked->apu.pc);
  EXPECT_EQ(Status(*single), Status(*chunked));
  EXPECT_TRUE(std::equal(std::begin(single->apu.ram), std::end(single->apu.ram), std::begin(chunked->apu.ram)));
}

// Runs two units loaded from the same file, one chunk by chunk as the player
// does and one an instruction at a time, and expects the same sound byte for
// byte and the same unit after every chunk.
void ExpectChunksMatchSingleSteps(const std::string& file, int speed, int chunks) {
  auto chunked = std::make_unique<SoundUnit>();
  auto single = std::make_unique<SoundUnit>();
  for (SoundUnit* unit : {chunked.get(), single.get()}) {
    ASSERT_TRUE(LoadSpcFile(*unit, file));
    SetDspOutputFormat(*unit, 32000, true, true);
  }
  constexpr int kSamples = 640;
  std::vector<int16_t> chunkSound(kSamples), singleSound(kSamples);
  for (int chunk = 0; chunk < chunks; ++chunk) {
    RunChunk(*chunked, chunkSound.data(), kSamples, speed);
    RunChunkBySingleSteps(*single, speed, singleSound.data(), kSamples);
    ASSERT_EQ(singleSound, chunkSound) << "chunk " << chunk;
    ASSERT_EQ(FirstDifference(*single, *chunked), "") << "chunk " << chunk;
  }
}

// Real songs (the fixtures, dumped from games) and the demo song: their drivers
// wait in loops of their own, which the chunks skip.
TEST(Spc700Execute, RealSongsMatchSingleSteps) {
  std::vector<std::filesystem::path> songs;
  if (const char* build = std::getenv("SORVEL_BUILD_DIR"))
    songs.push_back(std::filesystem::path(build) / "resources" / "demo" / "sorvel-demo.spc");
  if (const char* fixtures = std::getenv("SORVEL_FIXTURES_DIR"))
    for (const char* name : {"Twinkle.spc", "ItaloTest.spc"})
      songs.push_back(std::filesystem::path(fixtures) / "spc" / name);
  int played = 0;
  for (const auto& song : songs) {
    if (!std::filesystem::exists(song)) continue;
    SCOPED_TRACE(song.filename().string());
    ++played;
    ExpectChunksMatchSingleSteps(song.string(), 640, 300);
  }
  if (played == 0) GTEST_SKIP() << "neither the demo song nor the fixture songs are there";
}

// The drivers as the player runs them, chunk by chunk, against the same song
// run one instruction at a time: the same sound, byte for byte, and the same
// unit after every chunk. Two paces, so batches meet the loops at other points.
TEST(Spc700Execute, DriverSongsMatchSingleSteps) {
  ScratchFolder folder;
  for (const DriverProgram& program : DriverPrograms()) {
    for (int speed : {640, 517}) {
      SCOPED_TRACE(std::string(program.name) + " at speed " + std::to_string(speed));
      const std::vector<uint8_t> image = DriverSongImage(program);
      const auto file = folder / (std::string(program.name) + ".spc");
      ASSERT_TRUE(WriteText(file, std::string_view(reinterpret_cast<const char*>(image.data()), image.size())));
      ExpectChunksMatchSingleSteps(file.string(), speed, 60);
    }
  }
}

// Every driver that waits is found idle by the timer steps of a chunk, the
// tracker's chain of calls too: its pass is longer than a batch and goes
// backward at every return, and only the branch that closes it is its head.
TEST(Spc700Execute, DriversThatWaitAreFoundIdle) {
  ScratchFolder folder;
  for (const DriverProgram& program : DriverPrograms()) {
    const std::string name = program.name;
    if (name == "never-idle" || name == "register-count") continue;
    SCOPED_TRACE(name);
    const std::vector<uint8_t> image = DriverSongImage(program);
    const auto file = folder / (name + ".spc");
    ASSERT_TRUE(WriteText(file, std::string_view(reinterpret_cast<const char*>(image.data()), image.size())));
    auto unit = std::make_unique<SoundUnit>();
    ASSERT_TRUE(LoadSpcFile(*unit, file.string()));
    IdleLoop loop;
    bool idled = false;
    for (int step = 0; step < 20000 && !idled; step += RunTimerSteps(*unit, 640, 32, loop)) idled = loop.active;
    EXPECT_TRUE(idled);
  }
}

}  // namespace
}  // namespace sorvel::test
