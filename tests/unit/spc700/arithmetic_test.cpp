// Results and flags of the value-changing instructions, one table row per case:
// registers and memory before, registers, status word and memory after.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_test_support.h"

namespace sorvel::test {
namespace {

constexpr uint8_t N = kFlagN, V = kFlagV, P = kFlagP, H = kFlagH, I = kFlagI, Z = kFlagZ, C = kFlagC;

// The default stack pointer matches the one R() fills in, so a row that says nothing about the
// stack still checks that it is unchanged.
struct Registers {
  uint8_t a = 0, x = 0, y = 0, sp = 0xEF, psw = 0;
};

struct Poke {
  uint16_t address;
  uint8_t value;
};

// Rows fill these fields by position, so reordering them silently changes what the tables mean.
// Only the addresses listed in memoryOut are checked afterwards; an empty list says nothing about
// RAM, which is why rows that claim to write nothing list their operands again.
struct ValueCase {
  const char* name;
  const char* source;
  Registers in;
  std::vector<Poke> memoryIn;
  Registers out;
  std::vector<Poke> memoryOut;
};

// Fixes the stack pointer at 0xEF. A row that expects another value has to spell out all five
// fields, as the MOV SP,X row does.
Registers R(uint8_t a, uint8_t x, uint8_t y, uint8_t psw) { return {a, x, y, 0xEF, psw}; }
// X and Y are zero, so an expected A(...) also demands that the instruction left both at zero.
Registers A(uint8_t a, uint8_t psw = 0) { return R(a, 0, 0, psw); }
// Y holds the high byte and A the low one: YA(0x1234) gives Y = 0x12 and A = 0x34. The X parameter
// comes last because only the DIV rows need it, as divisor.
Registers YA(uint16_t ya, uint8_t psw = 0, uint8_t x = 0) {
  return R(static_cast<uint8_t>(ya), x, static_cast<uint8_t>(ya >> 8), psw);
}

// Runs each row on a fresh unit, so no register, flag or RAM byte leaks from one row to the next.
// The value checks are EXPECTs, so one bad row reports all its differences and the table goes on.
void RunCases(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto unit = FreshUnit();
    ApuState& apu = unit->apu;
    const uint16_t end = LoadProgram(*unit, c.source);
    // Registers, status and memory are set after the program is loaded, so the row's values are
    // the ones the instruction starts from.
    apu.a = c.in.a, apu.x = c.in.x, apu.y = c.in.y, apu.sp = c.in.sp;
    SetStatus(*unit, c.in.psw);
    for (const Poke& p : c.memoryIn) apu.ram[p.address] = p.value;

    // A failed ASSERT returns from this function, so the remaining rows of the table are not run.
    // The state of an unfinished program would not be worth comparing.
    ASSERT_TRUE(RunTo(*unit, end)) << c.source << " did not finish";
    EXPECT_EQ(apu.a, c.out.a) << c.source;
    EXPECT_EQ(apu.x, c.out.x) << c.source;
    EXPECT_EQ(apu.y, c.out.y) << c.source;
    EXPECT_EQ(apu.sp, c.out.sp) << c.source;
    // The status is compared as text to make a mismatch readable. A flag that the row leaves out
    // of its expected word has to be clear, not merely unspecified.
    const uint8_t psw = Status(*unit);
    EXPECT_EQ(FlagText(psw), FlagText(c.out.psw)) << c.source;
    for (const Poke& p : c.memoryOut) {
      EXPECT_EQ(apu.ram[p.address], p.value) << c.source << ": RAM at $" << std::hex << p.address;
    }
  }
}

// Carry in is part of the sum: in the (X),(Y) row 0x10 + 0x22 + 1 = 0x33 goes back to the address
// in X. V marks a signed result out of range, as in 0x7F + 1 = 0x80, while C marks an unsigned
// one: 0x80 + 0x80 = 0x100 leaves 0x00 with V, Z and C. In the [dp]+Y row the pointer at 0x30 is
// 0x0300, and Y = 2 is added after it is read.
TEST(Spc700Arithmetic, AddWithCarry) {
  // clang-format off
  RunCases({
      {"H is never set", "ADC A,#$01", A(0x0F), {}, A(0x10), {}},
      {"H left set is cleared", "ADC A,#$01", A(0x0F, H), {}, A(0x10), {}},
      {"carry in and out", "ADC A,#$01", A(0xFF, C), {}, A(0x01, C), {}},
      {"signed overflow", "ADC A,#$01", A(0x7F), {}, A(0x80, N | V), {}},
      {"negative plus negative overflows", "ADC A,#$80", A(0x80), {}, A(0x00, V | Z | C), {}},
      {"wrap to zero", "ADC A,#$01", A(0xFF), {}, A(0x00, Z | C), {}},
      {"dp,dp adds source into destination", "ADC $20,$21", A(0), {{0x20, 0x10}, {0x21, 0x22}}, A(0), {{0x20, 0x32}, {0x21, 0x22}}},
      {"(X),(Y)", "ADC (X),(Y)", R(0, 0x20, 0x21, C), {{0x20, 0x10}, {0x21, 0x22}}, R(0, 0x20, 0x21, 0), {{0x20, 0x33}}},
      {"dp,#imm", "ADC $20,#$F0", A(0), {{0x20, 0x20}}, A(0, C), {{0x20, 0x10}}},
      {"[dp]+Y", "ADC A,[$30]+Y", R(1, 0, 2, 0), {{0x30, 0x00}, {0x31, 0x03}, {0x0302, 0x41}}, R(0x42, 0, 2, 0), {}},
  });
  // clang-format on
}

// C works as an inverted borrow, so rows that want a plain subtraction start with it set. With C
// clear one more is taken: 0x10 - 1 - 1 = 0x0E. C comes out clear only when the result drops below
// zero, as in 0x00 - 1 = 0xFF.
TEST(Spc700Arithmetic, SubtractWithCarry) {
  RunCases({
      {"no borrow", "SBC A,#$01", A(0x10, C), {}, A(0x0F, C), {}},
      {"borrow out", "SBC A,#$01", A(0x00, C), {}, A(0xFF, N), {}},
      {"borrow in takes one more", "SBC A,#$01", A(0x10), {}, A(0x0E, C), {}},
      {"signed overflow", "SBC A,#$01", A(0x80, C), {}, A(0x7F, V | C), {}},
      {"H is cleared, never set", "SBC A,#$01", A(0x10, C | H), {}, A(0x0F, C), {}},
      {"equal gives zero", "SBC A,$20", A(0x42, C), {{0x20, 0x42}}, A(0x00, Z | C), {}},
      {"dp,#imm", "SBC $20,#$05", A(0, C), {{0x20, 0x08}}, A(0, C), {{0x20, 0x03}}},
      {"dp,dp", "SBC $20,$21", A(0, C), {{0x20, 0x08}, {0x21, 0x09}}, A(0, N), {{0x20, 0xFF}}},
  });
}

// A compare subtracts without storing and ignores the incoming carry: equal values give Z and C
// although C starts clear. C means the left side is at least as large, unsigned, while N is just
// bit 7 of the difference. So 0x90 against 0x10 leaves 0x80 and sets both.
TEST(Spc700Arithmetic, Compare) {
  // clang-format off
  RunCases({
      {"equal", "CMP A,#$10", A(0x10), {}, A(0x10, Z | C), {}},
      {"less keeps V and H", "CMP A,#$20", A(0x10, V | H), {}, A(0x10, N | V | H), {}},
      {"greater", "CMP A,!$0300", A(0x90), {{0x0300, 0x10}}, A(0x90, N | C), {}},
      {"greater, positive difference", "CMP A,!$0300", A(0x30), {{0x0300, 0x10}}, A(0x30, C), {}},
      {"X with immediate", "CMP X,#$05", R(0, 6, 0, 0), {}, R(0, 6, 0, C), {}},
      {"X with dp", "CMP X,$20", R(0, 4, 0, 0), {{0x20, 5}}, R(0, 4, 0, N), {}},
      {"Y with dp", "CMP Y,$20", R(0, 0, 5, 0), {{0x20, 5}}, R(0, 0, 5, Z | C), {}},
      {"Y with abs", "CMP Y,!$0300", R(0, 0, 5, 0), {{0x0300, 6}}, R(0, 0, 5, N), {}},
      {"dp,dp writes nothing", "CMP $20,$21", A(0), {{0x20, 1}, {0x21, 2}}, A(0, N), {{0x20, 1}, {0x21, 2}}},
      {"dp,#imm writes nothing", "CMP $20,#$01", A(0), {{0x20, 1}}, A(0, Z | C), {{0x20, 1}}},
      {"(X),(Y) writes nothing", "CMP (X),(Y)", R(0, 0x20, 0x21, 0), {{0x20, 3}, {0x21, 2}}, R(0, 0x20, 0x21, C), {{0x20, 3}}},
  });
  // clang-format on
}

// Indexed operands are chosen to land on a round address: $1F+X with X = 1 is 0x20, and $2E+X with
// X = 2 reads the pointer at 0x30. When the destination is memory, N and Z follow the byte
// written, not A, as in 0x55 EOR 0x55 = 0, which sets Z.
TEST(Spc700Arithmetic, Logic) {
  // clang-format off
  RunCases({
      {"OR", "OR A,#$0F", A(0xF0), {}, A(0xFF, N), {}},
      {"AND to zero", "AND A,#$0F", A(0xF0), {}, A(0x00, Z), {}},
      {"EOR", "EOR A,#$FF", A(0x0F), {}, A(0xF0, N), {}},
      {"OR dp+X", "OR A,$1F+X", R(0x01, 1, 0, 0), {{0x20, 0x02}}, R(0x03, 1, 0, 0), {}},
      {"AND !abs+Y", "AND A,!$02FF+Y", R(0xFF, 0, 1, 0), {{0x0300, 0x81}}, R(0x81, 0, 1, N), {}},
      {"EOR [dp+X]", "EOR A,[$2E+X]", R(0xFF, 2, 0, 0), {{0x30, 0x00}, {0x31, 0x03}, {0x0300, 0xFF}}, R(0x00, 2, 0, Z), {}},
      {"OR dp,#imm", "OR $20,#$81", A(0), {{0x20, 0x01}}, A(0, N), {{0x20, 0x81}}},
      {"AND (X),(Y)", "AND (X),(Y)", R(0, 0x20, 0x21, 0), {{0x20, 0x0F}, {0x21, 0x3C}}, R(0, 0x20, 0x21, 0), {{0x20, 0x0C}}},
      {"EOR dp,dp", "EOR $20,$21", A(0), {{0x20, 0x55}, {0x21, 0x55}}, A(0, Z), {{0x20, 0x00}}},
  });
  // clang-format on
}

// The bit shifted out becomes C, and the rotates feed the old C in at the other end: ROL of 0x80
// with C set gives 0x01 and C again. In the last row $F0 + 0x30 = 0x120 has to stay in the direct
// page, so address 0x20 is the one rotated.
TEST(Spc700Arithmetic, ShiftsAndRotates) {
  RunCases({
      {"ASL A", "ASL A", A(0x81), {}, A(0x02, C), {}},
      {"LSR A to zero", "LSR A", A(0x01), {}, A(0x00, Z | C), {}},
      {"ROL A takes carry in", "ROL A", A(0x80, C), {}, A(0x01, C), {}},
      {"ROR A takes carry in", "ROR A", A(0x01, C), {}, A(0x80, N | C), {}},
      {"ROL without carry", "ROL A", A(0x40), {}, A(0x80, N), {}},
      {"ASL dp", "ASL $20", A(0), {{0x20, 0x40}}, A(0, N), {{0x20, 0x80}}},
      {"LSR dp+X", "LSR $1F+X", R(0, 1, 0, 0), {{0x20, 0x04}}, R(0, 1, 0, 0), {{0x20, 0x02}}},
      {"ROR !abs", "ROR !$0300", A(0), {{0x0300, 0x03}}, A(0, C), {{0x0300, 0x01}}},
      {"ROL dp+X wraps in the page", "ROL $F0+X", R(0, 0x30, 0, C), {{0x20, 0x00}}, R(0, 0x30, 0, 0), {{0x20, 0x01}}},
  });
}

// Only N and Z change. Wrapping from 0xFF to 0x00 does not set C, and the DEC X row starts with C
// set to show that it survives.
TEST(Spc700Arithmetic, IncrementDecrement) {
  RunCases({
      {"INC A wraps to zero", "INC A", A(0xFF), {}, A(0x00, Z), {}},
      {"DEC X wraps to $FF", "DEC X", R(0, 0, 0, C), {}, R(0, 0xFF, 0, N | C), {}},
      {"INC Y", "INC Y", R(0, 0, 0x7F, 0), {}, R(0, 0, 0x80, N), {}},
      {"DEC Y", "DEC Y", R(0, 0, 1, 0), {}, R(0, 0, 0, Z), {}},
      {"INC X", "INC X", R(0, 1, 0, 0), {}, R(0, 2, 0, 0), {}},
      {"DEC A", "DEC A", A(0x81), {}, A(0x80, N), {}},
      {"DEC dp", "DEC $20", A(0), {{0x20, 0x01}}, A(0, Z), {{0x20, 0x00}}},
      {"INC dp+X", "INC $1F+X", R(0, 1, 0, 0), {{0x20, 0x41}}, R(0, 1, 0, 0), {{0x20, 0x42}}},
      {"DEC dp+X", "DEC $1F+X", R(0, 1, 0, 0), {{0x20, 0x00}}, R(0, 1, 0, N), {{0x20, 0xFF}}},
      {"INC !abs", "INC !$0300", A(0), {{0x0300, 0xFF}}, A(0, Z), {{0x0300, 0x00}}},
      {"DEC !abs", "DEC !$0300", A(0), {{0x0300, 0x10}}, A(0, 0), {{0x0300, 0x0F}}},
  });
}

// DAA adds 6 when the low digit is above 9 and 0x60 when the value is above 0x99. So 0x1A becomes
// 0x20, and 0x9A becomes 0xA0 and then 0x100, which leaves 0x00 with C set.
TEST(Spc700Arithmetic, NibblesAndDecimal) {
  RunCases({
      {"XCN", "XCN A", A(0x12), {}, A(0x21), {}},
      {"XCN to negative", "XCN A", A(0x0F), {}, A(0xF0, N), {}},
      {"DAA $1A", "DAA A", A(0x1A), {}, A(0x20), {}},
      {"DAA $9A", "DAA A", A(0x9A), {}, A(0x00, Z | C), {}},
      {"DAA $A0 carries out of the high nibble", "DAA A", A(0xA0), {}, A(0x00, Z | C), {}},
      {"DAA reads neither H nor the carry in", "DAA A", A(0x05, C | H), {}, A(0x05, H), {}},
      {"DAS only moves on", "DAS A", A(0x1A, C | H), {}, A(0x1A, C | H), {}},
  });
}

// MUL takes N and Z from the whole 16-bit product, so 0x10 * 0x10 = 0x0100 does not set Z although
// A is zero. DIV puts the quotient in A and the remainder in Y, with N and Z from the quotient
// alone: 0x0107 / 2 is 0x83 remainder 1, so YA is 0x0183 with N set. A quotient above 0xFF keeps
// only its low byte.
TEST(Spc700Arithmetic, MultiplyDivide) {
  RunCases({
      {"MUL zero product", "MUL YA", YA(0x8000), {}, YA(0x0000, Z), {}},
      {"MUL $10 by $10", "MUL YA", YA(0x1010), {}, YA(0x0100), {}},
      {"MUL N from bit 15", "MUL YA", YA(0xFFFF), {}, YA(0xFE01, N), {}},
      {"DIV by zero", "DIV YA,X", YA(0x1234, 0, 0), {}, YA(0xFFFF, N | V, 0), {}},
      {"DIV $FFFF by 1 truncates", "DIV YA,X", YA(0xFFFF, 0, 1), {}, YA(0x00FF, N, 1), {}},
      {"DIV quotient and remainder", "DIV YA,X", YA(0x0107, 0, 2), {}, YA(0x0183, N, 2), {}},
      {"DIV clears V and keeps H", "DIV YA,X", YA(0x000A, V | H, 3), {}, YA(0x0103, H, 3), {}},
      {"DIV zero quotient", "DIV YA,X", YA(0x0002, 0, 3), {}, YA(0x0200, Z, 3), {}},
  });
}

// Words in memory have their low byte first, so 0x35 at 0x20 and 0x12 at 0x21 mean 0x1235. Unlike
// SBC, SUBW takes no borrow in: with C clear, 0x0080 - 1 is still 0x007F. N comes from bit 15, so
// loading 0x0080 leaves it clear, and Z needs both bytes zero. INCW and DECW wrap across both
// bytes without touching C.
TEST(Spc700Arithmetic, WordOperations) {
  // clang-format off
  RunCases({
      {"ADDW", "ADDW YA,$20", YA(0x1234, H), {{0x20, 0x11}, {0x21, 0x11}}, YA(0x2345), {}},
      {"ADDW carry to zero", "ADDW YA,$20", YA(0xFFFF), {{0x20, 0x01}, {0x21, 0x00}}, YA(0x0000, Z | C), {}},
      {"ADDW signed overflow", "ADDW YA,$20", YA(0x7FFF), {{0x20, 0x01}, {0x21, 0x00}}, YA(0x8000, N | V), {}},
      {"ADDW low-byte carry sets no H", "ADDW YA,$20", YA(0x00FF), {{0x20, 0x01}, {0x21, 0x00}}, YA(0x0100), {}},
      {"SUBW sets H by bit 7", "SUBW YA,$20", YA(0x0080), {{0x20, 0x01}, {0x21, 0x00}}, YA(0x007F, H | C), {}},
      {"SUBW clears H", "SUBW YA,$20", YA(0x0100, H), {{0x20, 0x01}, {0x21, 0x00}}, YA(0x00FF, C), {}},
      {"SUBW borrow", "SUBW YA,$20", YA(0x0000), {{0x20, 0x01}, {0x21, 0x00}}, YA(0xFFFF, N), {}},
      {"SUBW signed overflow", "SUBW YA,$20", YA(0x8000), {{0x20, 0x01}, {0x21, 0x00}}, YA(0x7FFF, V | C), {}},
      {"CMPW equal keeps V and H", "CMPW YA,$20", YA(0x1234, V | H), {{0x20, 0x34}, {0x21, 0x12}}, YA(0x1234, V | H | Z | C), {}},
      {"CMPW less", "CMPW YA,$20", YA(0x1234), {{0x20, 0x35}, {0x21, 0x12}}, YA(0x1234, N), {}},
      {"MOVW YA,dp takes N from bit 15", "MOVW YA,$20", YA(0xFFFF), {{0x20, 0x80}, {0x21, 0x00}}, YA(0x0080), {}},
      {"MOVW YA,dp zero", "MOVW YA,$20", YA(0xFFFF), {{0x20, 0x00}, {0x21, 0x00}}, YA(0x0000, Z), {}},
      {"MOVW dp,YA sets no flags", "MOVW $20,YA", YA(0x1234, C), {}, YA(0x1234, C), {{0x20, 0x34}, {0x21, 0x12}}},
      {"INCW carries into the high byte", "INCW $20", A(0), {{0x20, 0xFF}, {0x21, 0x00}}, A(0), {{0x20, 0x00}, {0x21, 0x01}}},
      {"INCW wraps to zero", "INCW $20", A(0), {{0x20, 0xFF}, {0x21, 0xFF}}, A(0, Z), {{0x20, 0x00}, {0x21, 0x00}}},
      {"DECW borrows to $FFFF", "DECW $20", A(0), {{0x20, 0x00}, {0x21, 0x00}}, A(0, N), {{0x20, 0xFF}, {0x21, 0xFF}}},
  });
  // clang-format on
}

// Loads and register transfers set N and Z from the value moved, while stores and MOV SP,X leave
// the flags alone; those rows move a zero with Z clear to prove it. With (X)+ the access uses the
// old X and the step wraps in eight bits: from 0xFF, X becomes 0x00, yet Z stays clear because it
// follows the loaded 0x01.
TEST(Spc700Arithmetic, LoadsStoresAndTransfers) {
  // clang-format off
  RunCases({
      {"MOV A,#0 sets Z", "MOV A,#$00", A(0x55), {}, A(0x00, Z), {}},
      {"MOV X,#imm sets N", "MOV X,#$80", A(0), {}, R(0, 0x80, 0, N), {}},
      {"MOV Y,dp", "MOV Y,$20", A(0), {{0x20, 0x42}}, R(0, 0, 0x42, 0), {}},
      {"MOV X,dp+Y", "MOV X,$1F+Y", R(0, 0, 1, 0), {{0x20, 0x42}}, R(0, 0x42, 1, 0), {}},
      {"MOV Y,dp+X", "MOV Y,$1F+X", R(0, 1, 0, 0), {{0x20, 0x00}}, R(0, 1, 0, Z), {}},
      {"MOV X,!abs", "MOV X,!$0300", A(0), {{0x0300, 0x99}}, R(0, 0x99, 0, N), {}},
      {"MOV Y,!abs", "MOV Y,!$0300", A(0), {{0x0300, 0x01}}, R(0, 0, 0x01, 0), {}},
      {"MOV A,(X)+ steps X", "MOV A,(X)+", R(0, 0x20, 0, 0), {{0x20, 0x42}}, R(0x42, 0x21, 0, 0), {}},
      {"MOV A,(X)+ wraps X", "MOV A,(X)+", R(0, 0xFF, 0, 0), {{0xFF, 0x01}}, R(0x01, 0x00, 0, 0), {}},
      {"MOV A,!abs+X", "MOV A,!$02FF+X", R(0, 1, 0, 0), {{0x0300, 0x80}}, R(0x80, 1, 0, N), {}},
      {"MOV dp,A sets no flags", "MOV $20,A", A(0x00), {}, A(0x00), {{0x20, 0x00}}},
      {"MOV (X)+,A steps X", "MOV (X)+,A", R(0x42, 0x20, 0, 0), {}, R(0x42, 0x21, 0, 0), {{0x20, 0x42}}},
      {"MOV (X),A", "MOV (X),A", R(0x42, 0x20, 0, 0), {}, R(0x42, 0x20, 0, 0), {{0x20, 0x42}}},
      {"MOV [dp+X],A", "MOV [$2E+X],A", R(0x42, 2, 0, 0), {{0x30, 0x00}, {0x31, 0x03}}, R(0x42, 2, 0, 0), {{0x0300, 0x42}}},
      {"MOV [dp]+Y,A", "MOV [$30]+Y,A", R(0x42, 0, 2, 0), {{0x30, 0x00}, {0x31, 0x03}}, R(0x42, 0, 2, 0), {{0x0302, 0x42}}},
      {"MOV !abs+Y,A", "MOV !$0300+Y,A", R(0x42, 0, 1, 0), {}, R(0x42, 0, 1, 0), {{0x0301, 0x42}}},
      {"MOV dp+Y,X", "MOV $1F+Y,X", R(0, 7, 1, 0), {}, R(0, 7, 1, 0), {{0x20, 7}}},
      {"MOV dp+X,Y", "MOV $1F+X,Y", R(0, 1, 9, 0), {}, R(0, 1, 9, 0), {{0x20, 9}}},
      {"MOV !abs,X", "MOV !$0300,X", R(0, 5, 0, 0), {}, R(0, 5, 0, 0), {{0x0300, 5}}},
      {"MOV !abs,Y", "MOV !$0300,Y", R(0, 0, 6, 0), {}, R(0, 0, 6, 0), {{0x0300, 6}}},
      {"MOV dp,#imm", "MOV $20,#$00", A(0), {{0x20, 0x55}}, A(0), {{0x20, 0x00}}},
      {"MOV dp,dp", "MOV $20,$21", A(0), {{0x21, 0x77}}, A(0), {{0x20, 0x77}}},
      {"MOV A,X", "MOV A,X", R(0, 0x80, 0, 0), {}, R(0x80, 0x80, 0, N), {}},
      {"MOV A,Y", "MOV A,Y", R(5, 0, 0, 0), {}, R(0, 0, 0, Z), {}},
      {"MOV X,A", "MOV X,A", R(3, 0, 0, 0), {}, R(3, 3, 0, 0), {}},
      {"MOV Y,A", "MOV Y,A", R(0x90, 0, 0, 0), {}, R(0x90, 0, 0x90, N), {}},
      {"MOV X,SP", "MOV X,SP", A(0), {}, R(0, 0xEF, 0, N), {}},
      {"MOV SP,X sets no flags", "MOV SP,X", R(0, 0x00, 0, 0), {}, {0, 0, 0, 0x00, 0}, {}},
  });
  // clang-format on
}

// Several rows start with an extra flag, such as Z for CLRC or C for DI, to show that the
// instruction leaves its neighbours alone.
TEST(Spc700Arithmetic, StatusFlagOperations) {
  RunCases({
      {"CLRC", "CLRC", A(0, C | Z), {}, A(0, Z), {}},
      {"SETC", "SETC", A(0), {}, A(0, C), {}},
      {"NOTC set", "NOTC", A(0), {}, A(0, C), {}},
      {"NOTC clear", "NOTC", A(0, C), {}, A(0), {}},
      {"CLRV clears V and H", "CLRV", A(0, N | V | H | C), {}, A(0, N | C), {}},
      {"EI", "EI", A(0), {}, A(0, I), {}},
      {"DI", "DI", A(0, I | C), {}, A(0, C), {}},
      {"SETP", "SETP", A(0), {}, A(0, P), {}},
      {"CLRP", "CLRP", A(0, P | N), {}, A(0, N), {}},
  });
}

// Most rows use 0x20 at 0x0300, so bit 5 is the set bit and bit 4 a clear one; a slash inverts the
// bit as read and leaves memory alone. TSET1 and TCLR1 take their flags from A AND the old byte:
// 0x0F AND 0xF0 is 0, so Z is set although 0xFF is stored. A bit address has 13 bits for the byte,
// which makes $1FFF the highest.
TEST(Spc700Arithmetic, BitOperations) {
  RunCases({
      {"SET1 dp.3", "SET1 $20.3", A(0), {{0x20, 0x00}}, A(0), {{0x20, 0x08}}},
      {"CLR1 dp.7", "CLR1 $20.7", A(0), {{0x20, 0xFF}}, A(0), {{0x20, 0x7F}}},
      {"TSET1 sets Z from the old byte AND A", "TSET1 !$0300", A(0x0F), {{0x0300, 0xF0}}, A(0x0F, Z), {{0x0300, 0xFF}}},
      {"TCLR1", "TCLR1 !$0300", A(0x0F), {{0x0300, 0xFF}}, A(0x0F), {{0x0300, 0xF0}}},
      {"TCLR1 N from the old byte AND A", "TCLR1 !$0300", A(0x81), {{0x0300, 0x80}}, A(0x81, N), {{0x0300, 0x00}}},
      {"OR1 sets C from a set bit", "OR1 C,$0300.5", A(0), {{0x0300, 0x20}}, A(0, C), {}},
      {"OR1 keeps C whatever the bit", "OR1 C,$0300.4", A(0, C), {{0x0300, 0x20}}, A(0, C), {}},
      {"OR1 with a clear bit", "OR1 C,$0300.4", A(0), {{0x0300, 0x20}}, A(0), {}},
      {"OR1 inverted bit", "OR1 C,/$0300.4", A(0), {{0x0300, 0x20}}, A(0, C), {}},
      {"AND1 set bit", "AND1 C,$0300.5", A(0, C), {{0x0300, 0x20}}, A(0, C), {}},
      {"AND1 clear bit", "AND1 C,$0300.4", A(0, C), {{0x0300, 0x20}}, A(0), {}},
      {"AND1 inverted bit", "AND1 C,/$0300.5", A(0, C), {{0x0300, 0x20}}, A(0), {}},
      {"EOR1 with C set", "EOR1 C,$0300.5", A(0, C), {{0x0300, 0x20}}, A(0), {}},
      {"EOR1 with C clear", "EOR1 C,$0300.5", A(0), {{0x0300, 0x20}}, A(0, C), {}},
      {"MOV1 C,m.b set", "MOV1 C,$0300.5", A(0), {{0x0300, 0x20}}, A(0, C), {}},
      {"MOV1 C,m.b clear", "MOV1 C,$0300.4", A(0, C), {{0x0300, 0x20}}, A(0), {}},
      {"MOV1 C,m.b at the top of the 13 bits", "MOV1 C,$1FFF.7", A(0), {{0x1FFF, 0x80}}, A(0, C), {}},
      {"MOV1 m.b,C sets", "MOV1 $0300.0,C", A(0, C), {{0x0300, 0x20}}, A(0, C), {{0x0300, 0x21}}},
      {"MOV1 m.b,C clears", "MOV1 $0300.5,C", A(0), {{0x0300, 0x20}}, A(0), {{0x0300, 0x00}}},
      {"NOT1 clears a set bit", "NOT1 $0300.5", A(0), {{0x0300, 0x20}}, A(0), {{0x0300, 0x00}}},
      {"NOT1 sets a clear bit", "NOT1 $0300.7", A(0), {{0x0300, 0x20}}, A(0), {{0x0300, 0xA0}}},
  });
}

}  // namespace
}  // namespace sorvel::test
