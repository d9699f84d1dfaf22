// Translated code against the opcode map one instruction at a time: the
// instruction lengths the translation walks by, and the cases where the code
// it was made from changes under it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpu_test_support.h"
#include "emulation/spc700_execute.h"
#include "emulation/spc700_shapes.h"
#include "emulation/spc700_translator.h"

namespace sorvel::test {
namespace {

// The same program in two units: one runs batches, the other single steps.
struct Pair {
  std::unique_ptr<SoundUnit> batched = FreshUnit();
  std::unique_ptr<SoundUnit> stepped = FreshUnit();

  void Load(std::string_view source, uint16_t origin = kProgramStart) {
    LoadProgram(*batched, source, origin);
    LoadProgram(*stepped, source, origin);
  }
  void Poke(uint16_t address, uint8_t value) {
    batched->apu.ram[address] = value;
    stepped->apu.ram[address] = value;
  }
  // One batch that does not look for idle loops, so translated code runs all of it.
  void Run(int count) {
    IdleLoop noTries;
    noTries.retryAt = UINT32_MAX;
    ExecuteInstructions(*batched, count, noTries);
    Step(*stepped, count);
  }
  void Chunks(int chunks, int speed) {
    for (int c = 0; c < chunks; ++c) {
      RunChunk(*batched, nullptr, 0, speed);
      RunChunkBySingleSteps(*stepped, speed);
    }
  }
  std::string Difference() const { return FirstDifference(*stepped, *batched); }
};

// The length the translation steps over is the one the opcode map runs:
// checked with every displacement 0, so a branch lands after itself either way.
TEST(TranslatedCode, InstructionLengthsAreTheOpcodeMapsLengths) {
  // Transfers whose next pc is not after themselves.
  const std::pair<uint8_t, int> kTransfers[] = {{0x0F, 1}, {0x1F, 3}, {0x3F, 3}, {0x4F, 2},
                                                {0x5F, 3}, {0x6F, 1}, {0x7F, 1}};
  for (const auto& [opcode, length] : kTransfers) EXPECT_EQ(InstructionLength(opcode), length) << int(opcode);
  for (int opcode = 0; opcode < 256; ++opcode) {
    if ((opcode & 0x0F) == 0x01) {
      EXPECT_EQ(InstructionLength(static_cast<uint8_t>(opcode)), 1) << "TCALL " << (opcode >> 4);
      continue;
    }
    bool transfer = false;
    for (const auto& entry : kTransfers) transfer |= entry.first == opcode;
    if (transfer) continue;
    auto unit = FreshUnit();
    std::memset(unit->apu.ram + 0x1000, 0, 4);
    unit->apu.ram[0x1000] = static_cast<uint8_t>(opcode);
    unit->apu.x = 0x10;  // DIV by a nonzero X; (X) on plain RAM
    const uint16_t next = ExecuteInstructionAt(*unit, 0x1000);
    EXPECT_EQ(next - 0x1000, InstructionLength(static_cast<uint8_t>(opcode))) << "opcode " << opcode;
  }
}

// The shapes the translation reads from the opcode map name where each
// instruction stores: run on two fills of RAM, an instruction that stores at a
// fixed address changes that byte (two for the word operations) and nothing
// else outside the stack, one that only reads changes nothing.
TEST(TranslatedCode, ShapesNameWhereEachInstructionStores) {
  using spc700::shapes::Access;
  using spc700::shapes::Address;
  for (int opcode = 0; opcode < 256; ++opcode) {
    const spc700::shapes::Shape& shape = spc700::ShapeOf(static_cast<uint8_t>(opcode));
    if (shape.address == Address::kNone || shape.address == Address::kComputed) continue;
    constexpr uint8_t kOp1 = 0x30, kOp2 = 0x40;
    const uint16_t word = kOp1 | (kOp2 << 8);
    const bool stores = shape.access == Access::kWrite || shape.access == Access::kModify;
    int target = -1;
    if (stores) {
      target = shape.address == Address::kDirect1    ? kOp1
               : shape.address == Address::kDirect2  ? kOp2
               : shape.address == Address::kAbsolute ? word
                                                     : word & 0x1FFF;
    }
    std::vector<bool> changed(kRamSize, false);
    for (const uint8_t fill : {0x00, 0xFF}) {
      auto unit = FreshUnit();
      std::memset(unit->apu.ram, fill, kRamSize);
      const uint8_t code[] = {static_cast<uint8_t>(opcode), kOp1, kOp2};
      std::memcpy(unit->apu.ram + 0x1000, code, sizeof code);
      if (shape.readsDirect1) unit->apu.ram[kOp1] = 0x5A;  // a source unlike the fill
      unit->apu.a = 0x5A, unit->apu.y = 0x3C, unit->apu.x = 0x10, unit->apu.carry = 1;
      auto before = FreshUnit();
      std::memcpy(before->apu.ram, unit->apu.ram, kRamSize);
      ExecuteInstructionAt(*unit, 0x1000);
      for (uint32_t at = 0; at < kRamSize; ++at) changed[at] = changed[at] || unit->apu.ram[at] != before->apu.ram[at];
    }
    for (uint32_t at = 0; at < kRamSize; ++at) {
      if (at >= 0x0100 && at < 0x0200) continue;  // the stack
      const bool expected = target >= 0 && (at == static_cast<uint32_t>(target) ||
                                            (shape.bytes == 2 && at == static_cast<uint32_t>(target + 1)));
      EXPECT_EQ(expected, changed[at]) << "opcode " << opcode << " at " << at;
    }
  }
}

// The ALU operations in translated code, built from the same descriptions as
// the opcode map's, against the opcode map on every pair of operands: A and the
// direct-page byte each go through all 256 values (the carry in following
// their lowest bits; for the word operations YA and the word are made of the
// two), and the result with Y and the status word is folded into a checksum,
// so a flag that differs once stays different.
TEST(TranslatedCode, OperationsGiveTheOpcodeMapsResultsOnEveryOperandPair) {
  for (const char* operation :
       {"OR A,$10", "AND A,$10", "EOR A,$10", "CMP A,$10", "ADC A,$10", "SBC A,$10", "MOV A,$10", "ASL A", "ROL A",
        "LSR A", "ROR A", "INC A", "DEC A", "CMP $10,$11", "ADC $11,#$5B", "MOV Y,$10\n ADDW YA,$10",
        "MOV Y,$10\n SUBW YA,$10", "MOV Y,$10\n CMPW YA,$10"}) {
    SCOPED_TRACE(operation);
    Pair pair;
    pair.Load(std::string(R"(
        MOV $10,#$00
        MOV $11,#$00
        MOV $20,#$00
loop:   MOV A,$10
        EOR A,$11
        LSR A                 // the carry in
        MOV A,$11
        )") + operation +
              R"(
        PUSH PSW
        EOR A,$20
        MOV $20,A
        MOV A,Y
        EOR A,$20
        MOV $20,A
        POP A
        CLRC
        ADC A,$20
        XCN A
        MOV $20,A
        INC $10
        BNE loop
        INC $11
        BRA loop
)");
    for (int done = 0; done < 65536 * 21; done += 4096) {
      pair.Run(4096);
      ASSERT_EQ(pair.Difference(), "") << "after " << done + 4096 << " instructions";
    }
  }
}

struct ChangeCase {
  const char* name;
  const char* source;
  int instructions;
  uint16_t origin = kProgramStart;
};

// Programs whose code changes while they run, each run in one long batch and
// in chunks against single steps.
TEST(TranslatedCode, CodeThatRewritesItselfRunsAsSingleSteps) {
  const ChangeCase kCases[] = {
      // Rewrites the immediate of an instruction further on in the same stretch.
      {"operand ahead", R"(
        MOV X,#$00
loop:   INC X
        MOV A,X
        MOV !patch+1,A
        NOP
patch:  MOV Y,#$00
        MOV !$0400+Y,A
        BRA loop
)",
       3000},
      // Turns a NOP ahead into INC A (through a pointer), then back.
      {"opcode ahead through a pointer", R"(
        MOV $10,#<patch
        MOV $11,#>patch
        MOV Y,#$00
loop:   MOV A,#$BC
        MOV [$10]+Y,A
patch:  NOP
        MOV A,#$00
        MOV [$10]+Y,A
        INC $20
        BRA loop
)",
       3000},
      // The stack runs into code below it: pushes rewrite the loop's own bytes.
      {"stack over code", R"(
        MOV X,#$40
        MOV SP,X
        MOV A,#$00
loop:   INC A
        PUSH A
        BNE loop
        MOV X,#$40
        MOV SP,X
        BRA loop
)",
       4000, 0x0120},
      // Code in page 1 runs with page 0 selected, then SETP makes page 1 the direct page.
      {"direct page switch", R"(
        MOV X,#$00
loop:   INC X
        MOV $30,X
        SETP
        MOV $30,X
        INC $30
        CLRP
        MOV A,$30
        MOV !$0500+X,A
        BRA loop
)",
       3000},
      // A dispatch through a jump whose target the loop patches on every pass,
      // with a store into the jump's operand just before it.
      {"jump target patched", R"(
        MOV X,#$00
loop:   INC X
        MOV A,X
        AND A,#$02
        MOV Y,A
        MOV A,!table+Y
        MOV !site+1,A
        INC Y
        MOV A,!table+Y
        MOV !site+2,A
        MOV A,#$00
        MOV !patch+1,A
patch:  MOV A,#$00
site:   JMP !one
one:    INC $20
        MOV A,X
        MOV !patch+1,A
        BRA loop
two:    DEC $21
        BRA loop
table:  .dw one,two
)",
       6000},
      // DBNZ whose direct-page byte is its own displacement: it branches by
      // the decremented byte ($7E, to $0082), not the one it was fetched with.
      {"DBNZ on its own displacement", R"(
        .db $6E,$03,$7F       // DBNZ $03,rel at $0001
        .org $0082
        MOV $03,#$7F
        JMP !$0001
)",
       3000, 0x0001},
  };
  for (const ChangeCase& c : kCases) {
    for (int batch : {1, 7, 32, 1000}) {
      Pair pair;
      pair.Load(c.source, c.origin);
      for (int done = 0; done < c.instructions; done += batch) pair.Run(batch);
      EXPECT_EQ(pair.Difference(), "") << c.name << ", batches of " << batch;
    }
    Pair chunks;
    chunks.Load(c.source, c.origin);
    chunks.Chunks(20, 37);
    EXPECT_EQ(chunks.Difference(), "") << c.name << ", in chunks";
  }
}

// Code changed from outside between runs (a new song, the echo writing over a
// buffer that held code) is translated again, not run from the old translation.
TEST(TranslatedCode, CodeChangedBetweenRunsIsRunAsItNowIs) {
  Pair pair;
  pair.Load(R"(
loop:   INC A
        MOV !$0400,A
        BRA loop
)");
  pair.Run(300);
  ASSERT_EQ(pair.Difference(), "");
  pair.Poke(kProgramStart, 0x9C);  // INC A becomes DEC A
  pair.Run(300);
  EXPECT_EQ(pair.Difference(), "");
  // A second unit with other code at the same addresses, on the same thread.
  Pair other;
  other.Load(R"(
loop:   INC X
        MOV !$0410,X
        BRA loop
)");
  other.Run(300);
  EXPECT_EQ(other.Difference(), "");
  pair.Run(300);
  EXPECT_EQ(pair.Difference(), "");
}

// A long run of straight code entered by every batch at a new address, each
// address again on every lap: thousands of stretches, translated as they warm
// up and as the ration of translations allows, the rest run by the opcode map.
TEST(TranslatedCode, CodeEnteredAtThousandsOfAddressesRunsAsSingleSteps) {
  constexpr int kBatch = 7;
  constexpr uint32_t kEntries = 8500;                  // batch starts a lap
  constexpr uint32_t kLength = kEntries * kBatch - 1;  // one-byte instructions, then the jump back
  Pair pair;
  for (uint32_t n = 0; n < kLength; ++n)
    pair.Poke(static_cast<uint16_t>(0x0200 + n), n % 2 ? 0x3D : 0xBC);  // INC X, INC A
  const uint8_t jump[] = {0x5F, 0x00, 0x02};                            // JMP !$0200
  for (uint32_t k = 0; k < 3; ++k) pair.Poke(static_cast<uint16_t>(0x0200 + kLength + k), jump[k]);
  pair.batched->apu.pc = pair.stepped->apu.pc = 0x0200;
  for (uint32_t k = 0; k < 7 * kEntries; ++k) pair.Run(kBatch);
  EXPECT_EQ(pair.Difference(), "");
}

// The I/O registers through every kind of operand the translation handles
// inline or hands to the opcode map: the DSP ports, the counters, the ports
// (read-modify-write among them), the control register and the boot ROM
// area; and the calls through the vectors and to the upper page.
TEST(TranslatedCode, InputOutputThroughEveryOperandKindRunsAsSingleSteps) {
  Pair pair;
  pair.Load(R"(
        MOV $FA,#$04
        MOV $F1,#$81
        MOV A,#<tsub          // TCALL 1's vector
        MOV !$FFDC,A
        MOV A,#>tsub
        MOV !$FFDD,A
        MOV X,#$00
loop:   ASL $F4               // read-modify-write on the I/O page: an in-port into an out-port
        INC $F5
        SET1 $F6.3
        CLR1 $F7.0
        OR $F6,#$81
        ADC $F7,$F4
        CMP $F4,#$10
        CMP $F5,$F4
        INC $FD               // a counter: cleared by the read, the write ignored
        DBNZ $F5,dz           // an in-port counted down into an out-port
dz:     DBNZ $FE,dz2          // a counter, counted down and written nowhere
dz2:    MOV $F2,#$2C
        DBNZ $F2,dz3          // the DSP address
dz3:
        ROL !$00F5
        DEC $F2
        INC $F8
        TCALL 1
        PCALL $10
        MOV $F2,#$00          // voice 0 VOLL: a rewrite of the same value, then a new one
        MOV $F3,#$20
        MOV A,X
        MOV $F3,A
        MOV $F2,#$4C          // KON
        MOV $F3,#$00
        MOV A,#$5C            // KOF through one word store: A selects, Y is written
        MOV Y,#$00
        MOVW $F2,YA
        MOV A,X               // voice 1 VOLL, written with the count
        MOV Y,A
        MOV A,#$10
        MOVW $F2,YA
        MOV A,$FD             // a counter, read and cleared
        ADC A,$F4             // an in-port
        MOV $F5,A             // an out-port
        MOV Y,#$F0
        MOV A,$00+Y           // the I/O page through an index
        MOV !$0600+X,A
        MOV A,!$FFC0+X        // the boot ROM, then the RAM under it
        MOV $12,#$F3
        MOV $13,#$00
        MOV A,[$12]+Y         // a pointer into the I/O page + Y = $01E3: RAM
        MOV Y,#$00
        MOV A,[$12]+Y         // the DSP data port through a pointer
        INC X
        CMP X,#$40
        BNE loop
        MOV $F1,#$01          // hide the boot ROM
        MOV X,#$00
        BRA loop
tsub:   INC $F9
        RET
        .org $FF10
        INC $F8               // PCALL $10
        RET
)");
  for (uint16_t port = 0x00F4; port <= 0x00F7; ++port)
    pair.Poke(port, static_cast<uint8_t>(0x5A + 0x31 * (port - 0xF4)));
  for (int k = 0; k < 40; ++k) {
    pair.Run(97);
    ASSERT_EQ(pair.Difference(), "") << "after " << (k + 1) * 97 << " instructions";
  }
  pair.Chunks(10, 64);
  EXPECT_EQ(pair.Difference(), "");
}

}  // namespace
}  // namespace sorvel::test
