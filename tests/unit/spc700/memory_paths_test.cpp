// Which memory path each addressing mode takes: direct-page I/O at $F0-$FF only
// in page 0, absolute I/O always, the boot ROM area, the indirect pointers read
// from plain RAM, and stores that never read their destination first.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "cpu_test_support.h"
#include "emulation/memory_map.h"
#include "emulation/spc700_execute.h"

namespace sorvel::test {
namespace {

// Runs very short SPC700 programs on fresh sound units and checks which store each access reached:
// RAM, an I/O register, the DSP, an out-port or the boot ROM area. A table row holds the source, a
// setup that plants telling values, and a check on the result. RunCases steps one unit to the
// program's end, counts the steps, and gives that count to a second unit as one batch. Both must
// pass the check, then they are compared with each other. The last test places its bytes by hand
// and uses single steps alone.
struct PathCase {
  const char* name;
  const char* source;
  // Runs after the program is in RAM, so bytes planted here win over the code where the two
  // overlap.
  std::function<void(ApuState&)> setup;
  std::function<void(const SoundUnit&)> check;
  // Lets a row move its program out of the way of its own data: the row that plants bytes at $0200
  // and $0300 starts at $0400.
  uint16_t origin = kProgramStart;
};

// Each case runs one instruction at a time and again as one batch of as many
// instructions: the batch loop has memory paths of its own, and both must
// pass the check and leave the same unit.
void RunCases(const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto unit = FreshUnit();
    auto batch = FreshUnit();
    const uint16_t end = LoadProgram(*unit, c.source, c.origin);
    LoadProgram(*batch, c.source, c.origin);
    c.setup(unit->apu);
    c.setup(batch->apu);
    int steps = 0;
    // The step count sizes the batch below: "SETP; MOV A,$FD" gives 2. The limit of 1000 ends the
    // loop for a program whose pc never lands on the end address.
    while (steps < 1000 && unit->apu.pc != end) {
      Step(*unit);
      ++steps;
    }
    // Without reaching the end the count means nothing for the batch. A failed ASSERT returns from
    // RunCases, so the rows after this one do not run.
    ASSERT_EQ(unit->apu.pc, end) << c.source;
    c.check(*unit);

    SCOPED_TRACE("in one batch");
    ExecuteInstructions(*batch, steps);
    ASSERT_EQ(batch->apu.pc, end);
    c.check(*batch);
    // A row's check looks at a few places. Comparing the rest of the state also catches a batch
    // that gets the expected result but changes something else on the way.
    EXPECT_EQ(Status(*batch), Status(*unit));
    EXPECT_EQ(batch->apu.a, unit->apu.a);
    EXPECT_EQ(batch->apu.x, unit->apu.x);
    EXPECT_EQ(batch->apu.y, unit->apu.y);
    EXPECT_EQ(batch->apu.sp, unit->apu.sp);
    EXPECT_EQ(batch->apu.directPage, unit->apu.directPage);
    // Comparing through std::equal keeps a failure to one true-or-false line instead of a dump of
    // the array, so it does not tell which address differs.
    EXPECT_TRUE(std::equal(std::begin(batch->apu.ram), std::end(batch->apu.ram), std::begin(unit->apu.ram)));
    EXPECT_TRUE(std::equal(std::begin(batch->apu.dsp), std::end(batch->apu.dsp), std::begin(unit->apu.dsp)));
    EXPECT_TRUE(
        std::equal(std::begin(batch->apu.outPorts), std::end(batch->apu.outPorts), std::begin(unit->apu.outPorts)));
    // Stores to $FFC0-$FFFF land here and not in ram, so the RAM comparison above would miss a
    // difference in them.
    EXPECT_TRUE(
        std::equal(std::begin(batch->apu.extraRam), std::end(batch->apu.extraRam), std::begin(unit->apu.extraRam)));
  }
}

// The counters at $FD-$FF serve as probes: a read through the I/O path returns the value and
// leaves 0, while a plain RAM access leaves it alone. Rows for page 1 plant different values at
// the same offset in both pages, so the result shows which page was used.
TEST(Spc700MemoryPaths, DirectPageIoOnlyInPageZero) {
  RunCases({
      {"dp read of $FD returns the counter and clears it", "MOV A,$FD", [](ApuState& apu) { apu.ram[0xFD] = 5; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.a, 5);
         EXPECT_EQ(u.apu.ram[0xFD], 0);
       }},
      {"page 1 dp read of $FD is plain RAM", "SETP; MOV A,$FD",
       [](ApuState& apu) { apu.ram[0xFD] = 5, apu.ram[0x1FD] = 9; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.a, 9);
         EXPECT_EQ(u.apu.ram[0xFD], 5);
       }},
      {"page 1 dp read of $F3 is plain RAM", "SETP; MOV A,$F3",
       [](ApuState& apu) { apu.ram[0xF2] = 0x0C, apu.dsp[0x0C] = 0x11, apu.ram[0x1F3] = 0x66; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, 0x66); }},
      {"absolute read of $00FD clears the counter in page 1 too", "SETP; MOV A,!$00FD",
       [](ApuState& apu) { apu.ram[0xFD] = 5; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.a, 5);
         EXPECT_EQ(u.apu.ram[0xFD], 0);
       }},
      {"dp write to $F4 goes to the out-port, not RAM", "MOV A,#$42; MOV $F4,A",
       [](ApuState& apu) { apu.ram[0xF4] = 0x11; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.outPorts[0], 0x42);
         EXPECT_EQ(u.apu.ram[0xF4], 0x11);
       }},
      {"page 1 dp write to $F4 is plain RAM", "SETP; MOV A,#$42; MOV $F4,A", [](ApuState&) {},
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.ram[0x1F4], 0x42);
         EXPECT_EQ(u.apu.outPorts[0], 0);
       }},
      {"absolute write to $00F5 goes to out-port 1", "SETP; MOV A,#$42; MOV !$00F5,A", [](ApuState&) {},
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.outPorts[1], 0x42); }},
      {"$F2/$F3 reach the DSP registers", "MOV $F2,#$0C; MOV $F3,#$55; MOV A,#0; MOV A,$F3", [](ApuState&) {},
       [](const SoundUnit& u) {
         // The first MOV selects register 0x0C and the second writes it. A is set to 0 before the
         // read back, so 0x55 can only have come from $F3.
         EXPECT_EQ(u.apu.dsp[0x0C], 0x55);
         EXPECT_EQ(u.apu.a, 0x55);
       }},
      {"dp+X keeps the offset in the page", "MOV A,$F0+X",
       [](ApuState& apu) { apu.x = 0x20, apu.ram[0x10] = 0x5A, apu.ram[0x110] = 0xA5; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, 0x5A); }},
      {"dp+X in page 1", "SETP; MOV A,$F0+X",
       [](ApuState& apu) { apu.x = 0x20, apu.ram[0x10] = 0x5A, apu.ram[0x110] = 0xA5; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, 0xA5); }},
      {"(X) reads the counter through the I/O path", "MOV A,(X)",
       [](ApuState& apu) { apu.x = 0xFE, apu.ram[0xFE] = 7; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.a, 7);
         EXPECT_EQ(u.apu.ram[0xFE], 0);
       }},
      {"dp,dp reads its source through the I/O path", "MOV $20,$FD", [](ApuState& apu) { apu.ram[0xFD] = 5; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.ram[0x20], 5);
         EXPECT_EQ(u.apu.ram[0xFD], 0);
       }},
      {"MOVW YA,$FF reads $00FF then $0000", "MOVW YA,$FF",
       [](ApuState& apu) { apu.ram[0xFF] = 0x34, apu.ram[0x00] = 0x12, apu.ram[0x100] = 0x99; },
       [](const SoundUnit& u) {
         // The second byte's address wraps inside page 0, from $FF to $00. The 0x99 at $0100 would
         // turn up in Y if the address carried into the next page.
         EXPECT_EQ(u.apu.a, 0x34);
         EXPECT_EQ(u.apu.y, 0x12);
         EXPECT_EQ(u.apu.ram[0xFF], 0) << "the timer-2 counter is read through the I/O path";
       }},
      {"MOVW $FF,YA in page 1 writes $01FF then $0100", "SETP; MOVW $FF,YA",
       [](ApuState& apu) { apu.a = 0x34, apu.y = 0x12; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.ram[0x1FF], 0x34);
         EXPECT_EQ(u.apu.ram[0x100], 0x12);
       }},
      {"INCW $FE reads both counters and its writes are ignored", "INCW $FE",
       [](ApuState& apu) { apu.ram[0xFE] = 3, apu.ram[0xFF] = 5; },
       [](const SoundUnit& u) {
         // The word read is $0503 and the result $0504. The reads clear both counters; had the
         // writes landed, 4 and 5 would stand here.
         EXPECT_EQ(u.apu.ram[0xFE], 0);
         EXPECT_EQ(u.apu.ram[0xFF], 0);
         EXPECT_EQ(u.apu.zeroSign, 0x05) << "N from $0504, Z clear";
       }},
      {"MOVW YA,$FC takes its high byte from the counter", "MOVW YA,$FC",
       [](ApuState& apu) { apu.ram[0xFC] = 0x40, apu.ram[0xFD] = 7; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.a, 0x40);
         EXPECT_EQ(u.apu.y, 7);
         EXPECT_EQ(u.apu.ram[0xFD], 0);
       }},
      {"MOVW $EF,YA writes RAM, then the test register", "MOVW $EF,YA",
       [](ApuState& apu) { apu.a = 0x34, apu.y = 0x0A; },
       [](const SoundUnit& u) {
         // The word straddles the edge of the I/O area, so each byte needs its own path choice:
         // $EF is ordinary RAM and $F0 a register.
         EXPECT_EQ(u.apu.ram[0xEF], 0x34);
         EXPECT_EQ(u.apu.ram[0xF0], 0x0A);
       }},
      {"MOVW $F4,YA writes out-ports 0 and 1", "MOVW $F4,YA",
       [](ApuState& apu) { apu.a = 0x34, apu.y = 0x12, apu.ram[0xF4] = 0x55, apu.ram[0xF5] = 0x66; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.outPorts[0], 0x34);
         EXPECT_EQ(u.apu.outPorts[1], 0x12);
         EXPECT_EQ(u.apu.ram[0xF4], 0x55);
         EXPECT_EQ(u.apu.ram[0xF5], 0x66);
       }},
      {"DECW $EE stays in RAM", "DECW $EE", [](ApuState& apu) { apu.ram[0xEE] = 0x00, apu.ram[0xEF] = 0x01; },
       [](const SoundUnit& u) {
         // $0100 - 1 = $00FF. Both bytes lie below $F0, so unlike the counters they keep what is
         // written.
         EXPECT_EQ(u.apu.ram[0xEE], 0xFF);
         EXPECT_EQ(u.apu.ram[0xEF], 0x00);
       }},
      {"page 1 INCW $FF wraps within the page", "SETP; INCW $FF",
       [](ApuState& apu) { apu.ram[0x1FF] = 0xFF, apu.ram[0x100] = 0x12; },
       [](const SoundUnit& u) {
         // $12FF + 1 = $1300, with the high byte at $0100 and not at $0200.
         EXPECT_EQ(u.apu.ram[0x1FF], 0x00);
         EXPECT_EQ(u.apu.ram[0x100], 0x13);
       }},
      {"page 1 ADDW YA,$FE is plain RAM", "SETP; ADDW YA,$FE",
       [](ApuState& apu) { apu.a = 1, apu.y = 0, apu.ram[0x1FE] = 0xFF, apu.ram[0x1FF] = 0x10, apu.ram[0xFE] = 9; },
       [](const SoundUnit& u) {
         // $0001 + $10FF = $1100. The 9 at $00FE is a decoy that must neither be added nor
         // cleared.
         EXPECT_EQ(u.apu.a, 0x00);
         EXPECT_EQ(u.apu.y, 0x11);
         EXPECT_EQ(u.apu.ram[0xFE], 9);
       }},
  });
}

// A store that read its destination first would clear the counter, so the planted value must
// survive. For INC, ASL and SET1 the read does clear it, and the result must not be written back:
// INC of 3 leaves 0, not 4.
TEST(Spc700MemoryPaths, StoresDoNotReadAndModifiesUseOnePath) {
  RunCases({
      {"MOV dp,A leaves the counter it overwrites", "MOV $FD,A", [](ApuState& apu) { apu.ram[0xFD] = 5; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.ram[0xFD], 5); }},
      {"MOV dp,#imm leaves the counter", "MOV $FE,#$01", [](ApuState& apu) { apu.ram[0xFE] = 3; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.ram[0xFE], 3); }},
      {"MOV !abs,X leaves the counter", "MOV !$00FF,X", [](ApuState& apu) { apu.ram[0xFF] = 3; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.ram[0xFF], 3); }},
      {"INC dp on a counter clears it and the write is ignored", "INC $FD", [](ApuState& apu) { apu.ram[0xFD] = 3; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.ram[0xFD], 0); }},
      {"ASL !abs on a counter", "ASL !$00FE", [](ApuState& apu) { apu.ram[0xFE] = 3; },
       [](const SoundUnit& u) {
         // 3 shifted left is 6, which shows in the flags although the write is dropped.
         EXPECT_EQ(u.apu.ram[0xFE], 0);
         EXPECT_EQ(u.apu.zeroSign, 6) << "the flags follow the value read";
       }},
      {"SET1 on a counter", "SET1 $FF.7", [](ApuState& apu) { apu.ram[0xFF] = 3; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.ram[0xFF], 0); }},
      {"MOV1 C,mem.bit reads through the absolute path", "MOV1 C,$00FD.0", [](ApuState& apu) { apu.ram[0xFD] = 1; },
       [](const SoundUnit& u) {
         // Testing a single bit still reads the whole byte, so the counter is cleared.
         EXPECT_EQ(u.apu.carry, 1);
         EXPECT_EQ(u.apu.ram[0xFD], 0);
       }},
  });
}

// extraRam is indexed from $FFC0, so $FFC5 is entry 5, as it is in IplRom. Bit 7 of $F1 shows the
// ROM, and writing $00 hides it. In the last row the base $FFBF lies just below the area and Y
// carries it to $FFC0: the path must be chosen by the final address, not by the base.
TEST(Spc700MemoryPaths, BootRomArea) {
  RunCases({
      {"absolute read of $FFC5 shows the ROM while it is visible", "MOV A,!$FFC5",
       [](ApuState& apu) { apu.extraRam[5] = 0x77; }, [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, IplRom[5]); }},
      {"absolute read of $FFC5 shows the RAM under a hidden ROM", "MOV $F1,#$00; MOV A,!$FFC5",
       [](ApuState& apu) { apu.extraRam[5] = 0x77; }, [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, 0x77); }},
      {"absolute write to $FFC5 lands under the ROM only", "MOV A,#$42; MOV !$FFC5,A", [](ApuState&) {},
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.extraRam[5], 0x42);
         // The ROM image sits in ram itself, so a store that reached ram would damage what later
         // reads see.
         EXPECT_EQ(u.apu.ram[0xFFC5], IplRom[5]);
       }},
      {"!abs+Y into the ROM area", "MOV A,!$FFBF+Y", [](ApuState& apu) { apu.y = 1; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, IplRom[0]); }},
  });
}

// Sums of 16 bits wrap: $FFF0 + $20 gives $0010. A dp+X sum wraps in its page, $F0 + $20 giving
// $10, but the pointer's high byte comes from the next address without that wrap. So [$FF+X] reads
// $00FF and $0100 and reaches $0300; the 0x04 at $0000 would lead to $0400 instead. Rows that
// leave X or Y unset count on a fresh unit having 0 there.
TEST(Spc700MemoryPaths, IndexedAndIndirectAddresses) {
  RunCases({
      {"!abs+X wraps at $FFFF", "MOV A,!$FFF0+X", [](ApuState& apu) { apu.x = 0x20, apu.ram[0x10] = 0x5A; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, 0x5A); }},
      {"[dp]+Y wraps at $FFFF", "MOV A,[$30]+Y",
       [](ApuState& apu) { apu.y = 0x20, apu.ram[0x30] = 0xF0, apu.ram[0x31] = 0xFF, apu.ram[0x10] = 0x5A; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, 0x5A); }},
      {"[dp+X] at $FF takes its high byte from $0100", "MOV A,[$FF+X]",
       [](ApuState& apu) { apu.ram[0xFF] = 0x00, apu.ram[0x100] = 0x03, apu.ram[0x00] = 0x04, apu.ram[0x300] = 0x5A; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, 0x5A); }},
      {"[dp+X] keeps the sum in the page", "MOV A,[$F0+X]",
       [](ApuState& apu) { apu.x = 0x20, apu.ram[0x10] = 0x00, apu.ram[0x11] = 0x03, apu.ram[0x300] = 0x5A; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, 0x5A); }},
      {"[dp]+Y in page 1 at $FF takes its high byte from $0200", "SETP; MOV A,[$FF]+Y",
       [](ApuState& apu) { apu.ram[0x1FF] = 0x00, apu.ram[0x200] = 0x03, apu.ram[0x300] = 0x5A; },
       [](const SoundUnit& u) { EXPECT_EQ(u.apu.a, 0x5A); }, 0x0400},
      {"pointer bytes are plain RAM, not the counters", "MOV A,[$FD+X]",
       [](ApuState& apu) { apu.ram[0xFD] = 0x00, apu.ram[0xFE] = 0x03, apu.ram[0x300] = 0x5A; },
       [](const SoundUnit& u) {
         EXPECT_EQ(u.apu.a, 0x5A);
         EXPECT_EQ(u.apu.ram[0xFD], 0x00);
         // This is the telling byte: a pointer fetch through the I/O path would have cleared the
         // 3. $FD holds 0 either way.
         EXPECT_EQ(u.apu.ram[0xFE], 0x03);
       }},
      {"the pointed-to byte goes through the absolute path", "MOV A,[$30+X]",
       [](ApuState& apu) { apu.ram[0x30] = 0xFD, apu.ram[0x31] = 0x00, apu.ram[0xFD] = 6; },
       [](const SoundUnit& u) {
         // The pointer is $00FD, so the data read, unlike the pointer fetch, returns the counter
         // and clears it.
         EXPECT_EQ(u.apu.a, 6);
         EXPECT_EQ(u.apu.ram[0xFD], 0);
       }},
      {"MOV [dp]+Y,A into the ROM area writes the RAM under it", "MOV [$30]+Y,A",
       [](ApuState& apu) { apu.a = 0x42, apu.y = 1, apu.ram[0x30] = 0xC0, apu.ram[0x31] = 0xFF; },
       [](const SoundUnit& u) {
         // $FFC0 + 1 = $FFC1, entry 1 of the RAM under the ROM.
         EXPECT_EQ(u.apu.extraRam[1], 0x42);
         EXPECT_EQ(u.apu.ram[0xFFC1], IplRom[1]);
       }},
  });
}

TEST(Spc700MemoryPaths, FetchesReadRamAndWrapAtTheTop) {
  // An instruction at $FFFF takes its operand from $0000.
  auto unit = FreshUnit();
  unit->apu.ram[0xFFFF] = 0xE8;  // MOV A,#imm
  unit->apu.ram[0x0000] = 0x42;
  unit->apu.pc = 0xFFFF;
  Step(*unit);
  EXPECT_EQ(unit->apu.a, 0x42);
  // Two bytes on from $FFFF, pc wraps to $0001.
  EXPECT_EQ(unit->apu.pc, 0x0001);

  // Code in the boot ROM area runs from RAM, whatever the absolute path shows.
  unit = FreshUnit();
  PlaceCode(*unit, Assemble("MOV A,#$77", 0xFFC5), 0xFFC5);
  // Puts a NOP under the ROM at the same address. If the fetch came from there, A would not become
  // 0x77 and pc would stop at $FFC6 instead of $FFC7.
  unit->apu.extraRam[5] = 0x00;
  Step(*unit);
  EXPECT_EQ(unit->apu.a, 0x77);
  EXPECT_EQ(unit->apu.pc, 0xFFC7);
}

}  // namespace
}  // namespace sorvel::test
