// Branches, jumps, calls, returns, the stack, and the instructions that only
// move on; plus every opcode's length against the assembler's own table.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "cpu_test_support.h"
#include "emulation/memory_map.h"

namespace sorvel::test {
namespace {

// Runs short programs by single instructions and checks where pc lands, what the stack in page 1
// holds and which flags change. Each test loads its code into a fresh unit before setting
// registers or data, because loading writes RAM and points pc at the new code. Some flags live
// outside psw, so tests unpack them after writing psw and read them back through Status, which
// packs first. The last test compares pc with EncodedLength for opcodes that do not jump.
constexpr uint8_t N = kFlagN, V = kFlagV, Z = kFlagZ, C = kFlagC;

struct BranchCase {
  const char* name;
  const char* source;  // at $0200; targets written as addresses
  std::function<void(ApuState&)> setup;
  uint16_t expectedPc;
};

TEST(Spc700Branches, TakenAndNotTaken) {
  auto none = [](ApuState&) {};
  // The live carry, overflow and zeroSign are kept apart from psw, so UnpackStatus must spread the
  // new value into them before the branch runs.
  auto status = [](uint8_t psw) {
    return [psw](ApuState& apu) {
      apu.psw = psw;
      UnpackStatus(apu);
    };
  };
  auto memory = [](uint16_t address, uint8_t value, uint8_t a = 0) {
    return [=](ApuState& apu) { apu.ram[address] = value, apu.a = a; };
  };
  // An untaken branch lands on the next instruction: $0202 after two bytes, $0203 after three. BBS
  // $20.7 on $7F has every bit but the tested one set, so testing a wrong bit would show. DBNZ
  // decrements before it tests, so Y = 0 becomes $FF and branches, while Y = 1 becomes 0 and falls
  // through.
  const std::vector<BranchCase> cases = {
      {"BRA forward", "BRA $0250", none, 0x0250},
      {"BRA backward", "BRA $01F0", none, 0x01F0},
      {"BPL taken", "BPL $0210", status(0), 0x0210},
      {"BPL not taken", "BPL $0210", status(N), 0x0202},
      {"BMI taken", "BMI $0210", status(N), 0x0210},
      {"BMI not taken", "BMI $0210", status(0), 0x0202},
      {"BVC taken", "BVC $0210", status(0), 0x0210},
      {"BVC not taken", "BVC $0210", status(V), 0x0202},
      {"BVS taken", "BVS $0210", status(V), 0x0210},
      {"BVS not taken", "BVS $0210", status(0), 0x0202},
      {"BCC taken", "BCC $0210", status(0), 0x0210},
      {"BCC not taken", "BCC $0210", status(C), 0x0202},
      {"BCS taken", "BCS $0210", status(C), 0x0210},
      {"BCS not taken", "BCS $0210", status(0), 0x0202},
      {"BNE taken", "BNE $0210", status(0), 0x0210},
      {"BNE not taken", "BNE $0210", status(Z), 0x0202},
      {"BEQ taken", "BEQ $0210", status(Z), 0x0210},
      {"BEQ not taken", "BEQ $0210", status(0), 0x0202},
      {"BBS taken", "BBS $20.3,$0210", memory(0x20, 0x08), 0x0210},
      {"BBS not taken", "BBS $20.7,$0210", memory(0x20, 0x7F), 0x0203},
      {"BBC taken", "BBC $20.7,$0210", memory(0x20, 0x7F), 0x0210},
      {"BBC not taken", "BBC $20.0,$0210", memory(0x20, 0x01), 0x0203},
      {"BBS reads a counter through the I/O path", "BBS $FD.0,$0210", memory(0xFD, 0x01), 0x0210},
      {"CBNE taken", "CBNE $20,$0210", memory(0x20, 5, 4), 0x0210},
      {"CBNE not taken", "CBNE $20,$0210", memory(0x20, 5, 5), 0x0203},
      {"CBNE dp+X", "CBNE $1F+X,$0210", [](ApuState& apu) { apu.x = 1, apu.ram[0x20] = 5, apu.a = 5; }, 0x0203},
      {"DBNZ Y taken", "DBNZ Y,$0210", [](ApuState& apu) { apu.y = 0; }, 0x0210},
      {"DBNZ Y not taken", "DBNZ Y,$0210", [](ApuState& apu) { apu.y = 1; }, 0x0202},
      {"DBNZ dp taken", "DBNZ $20,$0210", memory(0x20, 2), 0x0210},
      {"DBNZ dp not taken", "DBNZ $20,$0210", memory(0x20, 1), 0x0203},
  };
  for (const BranchCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto unit = FreshUnit();
    LoadProgram(*unit, c.source);
    c.setup(unit->apu);
    // Read after setup, so these are the flags the instruction starts with. zeroSign is the raw
    // byte behind N and Z; a DBNZ that stored its result there would fail below.
    const uint8_t zeroSign = unit->apu.zeroSign, carry = unit->apu.carry;
    Step(*unit);
    EXPECT_EQ(unit->apu.pc, c.expectedPc) << c.source;
    EXPECT_EQ(unit->apu.zeroSign, zeroSign) << "branches change no flags";
    EXPECT_EQ(unit->apu.carry, carry) << "branches change no flags";
  }
}

TEST(Spc700Branches, DecrementsWriteBack) {
  auto unit = FreshUnit();
  LoadProgram(*unit, "DBNZ $20,$0210");
  // Decrementing 0 wraps to $FF, which is not zero, so the branch is taken.
  unit->apu.ram[0x20] = 0;
  Step(*unit);
  EXPECT_EQ(unit->apu.ram[0x20], 0xFF);
  EXPECT_EQ(unit->apu.pc, 0x0210);

  unit = FreshUnit();
  LoadProgram(*unit, "DBNZ Y,$0210");
  unit->apu.y = 1;
  Step(*unit);
  EXPECT_EQ(unit->apu.y, 0);
}

TEST(Spc700Branches, TargetsWrapAroundTheAddressSpace) {
  struct Wrap {
    const char* name;
    uint16_t at;
    std::vector<uint8_t> code;
    uint16_t expectedPc;
  };
  const std::vector<Wrap> cases = {
      {"BEQ +$10 at $FFF8", 0xFFF8, {0xF0, 0x10}, 0x000A},
      {"BRA -$10 at $0002", 0x0002, {0x2F, 0xF0}, 0xFFF4},
      {"BRA at $FFFF takes its displacement from $0000", 0xFFFF, {0x2F, 0x05}, 0x0006},
      {"BBS at $FFFE", 0xFFFE, {0x03, 0x20, 0x02}, 0x0003},
  };
  for (const Wrap& c : cases) {
    SCOPED_TRACE(c.name);
    auto unit = FreshUnit();
    PlaceCode(*unit, c.code, c.at);
    unit->apu.zeroSign = 0;   // Z set for BEQ
    unit->apu.ram[0x20] = 1;  // bit 0 set for BBS
    Step(*unit);
    EXPECT_EQ(unit->apu.pc, c.expectedPc);
  }
}

TEST(Spc700Calls, CallWithEmptyStackWrapsInPageOne) {
  auto unit = FreshUnit();
  LoadProgram(*unit, "CALL $0400");
  PlaceCode(*unit, Assemble("RET", 0x0400), 0x0400);
  // Placing RET moved pc to $0400, so it is put back on the CALL.
  unit->apu.pc = kProgramStart;
  // The first push writes $0100 and wraps sp to $FF; the second writes $01FF and leaves $FE.
  unit->apu.sp = 0x00;
  Step(*unit);
  EXPECT_EQ(unit->apu.pc, 0x0400);
  EXPECT_EQ(unit->apu.sp, 0xFE);
  EXPECT_EQ(unit->apu.ram[0x0100], 0x02) << "high byte of $0203 at $0100";
  EXPECT_EQ(unit->apu.ram[0x01FF], 0x03) << "low byte of $0203 at $01FF";
  EXPECT_EQ(unit->apu.ram[0x0000], 0xFF) << "nothing leaves page 1";
  Step(*unit);
  EXPECT_EQ(unit->apu.pc, 0x0203);
  EXPECT_EQ(unit->apu.sp, 0x00);
}

TEST(Spc700Calls, CallTargetsAndReturnAddresses) {
  struct CallCase {
    const char* name;
    const char* source;
    uint16_t target;
    uint16_t pushed;
  };
  // TCALL n reads its vector at $FFDE - 2n. With extraRam[i] = i, TCALL 0 finds $1E and $1F at
  // indexes 30 and 31, low byte first, giving $1F1E. The pushed address is that of the next
  // instruction, so it follows the lengths 3, 2 and 1.
  const std::vector<CallCase> cases = {
      {"CALL", "CALL $1234", 0x1234, 0x0203},
      {"PCALL", "PCALL $80", 0xFF80, 0x0202},
      {"TCALL 0 uses $FFDE-$FFDF of the RAM under the ROM", "TCALL 0", 0x1F1E, 0x0201},
      {"TCALL 1", "TCALL 1", 0x1D1C, 0x0201},
      {"TCALL 15 uses $FFC0-$FFC1", "TCALL 15", 0x0100, 0x0201},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto unit = FreshUnit();
    LoadProgram(*unit, c.source);
    // The RAM under the ROM holds its own offsets as vector bytes; the ROM
    // stays visible, so an absolute read of these addresses would differ.
    for (int i = 0; i < 64; ++i) unit->apu.extraRam[i] = static_cast<uint8_t>(i);
    unit->apu.sp = 0xEF;
    Step(*unit);
    EXPECT_EQ(unit->apu.pc, c.target);
    EXPECT_EQ(unit->apu.sp, 0xED);
    EXPECT_EQ(unit->apu.ram[0x01EF], c.pushed >> 8);
    EXPECT_EQ(unit->apu.ram[0x01EE], c.pushed & 0xFF);
  }
}

TEST(Spc700Calls, BreakAndReturnFromInterrupt) {
  auto unit = FreshUnit();
  ApuState& apu = unit->apu;
  LoadProgram(*unit, "BRK");
  PlaceCode(*unit, Assemble("CLRC; CLRP; RETI", 0x0600), 0x0600);
  apu.pc = kProgramStart;
  apu.extraRam[32] = 0x00;  // vector $FFE0 -> $0600
  apu.extraRam[33] = 0x06;
  apu.sp = 0xEF;
  apu.psw = kFlagP | kFlagI | kFlagC | kFlagN;
  UnpackStatus(apu);
  // The selected page is held in directPage, apart from psw, and is set here to agree with P.
  apu.directPage = 0x100;

  Step(*unit);
  EXPECT_EQ(apu.pc, 0x0600);
  EXPECT_EQ(apu.sp, 0xEC);
  EXPECT_EQ(apu.ram[0x01EF], 0x02);
  EXPECT_EQ(apu.ram[0x01EE], 0x01);
  EXPECT_EQ(FlagText(apu.ram[0x01ED]), FlagText(kFlagP | kFlagI | kFlagC | kFlagN)) << "packed status pushed";
  EXPECT_EQ(FlagText(Status(*unit)), FlagText(kFlagP | kFlagB | kFlagC | kFlagN)) << "B set, I cleared";

  // Carry and page are changed in the handler so that RETI has something to restore.
  Step(*unit, 2);  // CLRC; CLRP
  EXPECT_EQ(apu.directPage, 0);
  Step(*unit);  // RETI
  EXPECT_EQ(apu.pc, 0x0201);
  EXPECT_EQ(apu.sp, 0xEF);
  EXPECT_EQ(FlagText(Status(*unit)), FlagText(kFlagP | kFlagI | kFlagC | kFlagN));
  EXPECT_EQ(apu.directPage, 0x100) << "RETI selects the page from P";
}

TEST(Spc700Calls, Jumps) {
  auto unit = FreshUnit();
  LoadProgram(*unit, "JMP $1234");
  Step(*unit);
  EXPECT_EQ(unit->apu.pc, 0x1234);

  // JMP [!abs+X] reads its vector through the absolute path: with the ROM
  // visible $FFFE holds the reset vector $FFC0, with it hidden the RAM under it.
  for (const bool romVisible : {true, false}) {
    SCOPED_TRACE(romVisible ? "ROM visible" : "ROM hidden");
    unit = FreshUnit();
    LoadProgram(*unit, "JMP [!$FFFC+X]");
    // $FFFC + 2 is $FFFE, which is index 62 of extraRam.
    unit->apu.x = 2;
    unit->apu.romVisible = romVisible;
    unit->apu.extraRam[62] = 0x34;
    unit->apu.extraRam[63] = 0x12;
    Step(*unit);
    EXPECT_EQ(unit->apu.pc, romVisible ? 0xFFC0 : 0x1234);
  }
}

TEST(Spc700Stack, PushAndPop) {
  auto unit = FreshUnit();
  ApuState& apu = unit->apu;
  // The pops do not mirror the pushes: X takes $33, pushed last, and Y takes $22. MOV A,#0 clears
  // A, so the $11 found later must come from the stack, and it sets Z for the last check.
  LoadProgram(*unit, "PUSH A; PUSH X; PUSH Y; MOV A,#0; POP X; POP Y; POP A");
  apu.a = 0x11, apu.x = 0x22, apu.y = 0x33, apu.sp = 0x01;
  Step(*unit, 3);
  EXPECT_EQ(apu.sp, 0xFE) << "sp wraps within 8 bits";
  EXPECT_EQ(apu.ram[0x0101], 0x11);
  EXPECT_EQ(apu.ram[0x0100], 0x22);
  EXPECT_EQ(apu.ram[0x01FF], 0x33);
  Step(*unit, 4);
  EXPECT_EQ(apu.x, 0x33);
  EXPECT_EQ(apu.y, 0x22);
  EXPECT_EQ(apu.a, 0x11);
  EXPECT_EQ(apu.sp, 0x01);
  EXPECT_EQ(apu.zeroSign, 0) << "POP changes no flags (Z still from MOV A,#0)";
}

TEST(Spc700Stack, PushAndPopStatus) {
  auto unit = FreshUnit();
  ApuState& apu = unit->apu;
  LoadProgram(*unit, "SETC; PUSH PSW; POP PSW");
  apu.sp = 0xEF;
  Step(*unit, 2);
  EXPECT_EQ(FlagText(apu.ram[0x01EF]), FlagText(kFlagC)) << "PUSH PSW packs the live flags first";
  EXPECT_EQ(apu.sp, 0xEE);

  apu.ram[0x01EF] = kFlagP | kFlagV | kFlagN | kFlagZ;
  Step(*unit);
  EXPECT_EQ(apu.sp, 0xEF);
  EXPECT_EQ(apu.directPage, 0x100) << "POP PSW selects the page from P";
  EXPECT_EQ(apu.overflow, 1);
  EXPECT_EQ(apu.carry, 0);
  EXPECT_EQ(FlagText(Status(*unit)), FlagText(kFlagP | kFlagV | kFlagN)) << "N and Z both set unpack to N set, Z clear";
}

TEST(Spc700Control, SleepAndStopDoNotHalt) {
  for (const char* source : {"SLEEP; NOP; MOV A,#$42", "STOP; NOP; MOV A,#$42"}) {
    SCOPED_TRACE(source);
    auto unit = FreshUnit();
    LoadProgram(*unit, source);
    Step(*unit);
    EXPECT_EQ(unit->apu.pc, kProgramStart + 1);
    Step(*unit, 2);
    EXPECT_EQ(unit->apu.a, 0x42);
  }
}

TEST(Spc700Control, SetpAndClrpSelectThePageAtOnce) {
  auto unit = FreshUnit();
  // The same operand $20 reaches $0120 while P is set and $0020 once it is cleared.
  LoadProgram(*unit, "SETP; MOV $20,#$01; CLRP; MOV $20,#$02");
  Step(*unit, 2);
  EXPECT_EQ(unit->apu.ram[0x120], 0x01);
  Step(*unit, 2);
  EXPECT_EQ(unit->apu.ram[0x020], 0x02);
}

// Every opcode that does not jump moves pc by its published length. Operand
// bytes are zero, so a branch's displacement is 0 and taken or not it lands on
// the next instruction.
TEST(Spc700OpcodeMap, EveryOpcodeAdvancesByItsLength) {
  // BRK, JMP [!a+X], CALL, PCALL, JMP, RET and RETI load pc with a new address, so their length
  // does not decide where they end.
  const std::set<int> transfersControl = {0x0F, 0x1F, 0x3F, 0x4F, 0x5F, 0x6F, 0x7F};
  for (int opcode = 0; opcode < 256; ++opcode) {
    if (transfersControl.count(opcode) || (opcode & 0x0F) == 0x01) continue;  // x1 is TCALL
    SCOPED_TRACE(OpcodeName(static_cast<uint8_t>(opcode)));
    auto unit = FreshUnit();
    // Three bytes cover the longest instruction; after a shorter one the spare zeros are not run,
    // as only one step is taken.
    PlaceCode(*unit, {static_cast<uint8_t>(opcode), 0x00, 0x00}, kProgramStart);
    Step(*unit);
    EXPECT_EQ(unit->apu.pc, kProgramStart + EncodedLength(static_cast<uint8_t>(opcode)))
        << "opcode $" << std::hex << opcode;
  }
}

}  // namespace
}  // namespace sorvel::test
