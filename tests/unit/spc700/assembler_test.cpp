// The test assembler itself: encodings of every operand syntax, labels and
// directives, and clear errors for lines it cannot assemble.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/spc700_assembler.h"

namespace sorvel::test {
namespace {

// The whole byte sequence is compared, so a missing or extra byte fails as well as a wrong one.
struct EncodingCase {
  const char* source;
  std::vector<uint8_t> bytes;
};

// Everything is assembled at 0x0200, and branch offsets count from the end of the instruction: BBS
// is three bytes long, so 0x0210 - 0x0203 = 0x0D. Two-operand direct-page forms store the source
// before the destination. A bit address packs the bit number above 13 address bits: $1234.5 is
// 0xA000 + 0x1234 = 0xB234, low byte first.
TEST(Spc700Assembler, EncodesEveryOperandSyntax) {
  const std::vector<EncodingCase> cases = {
      {"MOV A,#$7F", {0xE8, 0x7F}},
      {"MOV A,$12", {0xE4, 0x12}},
      {"MOV A,$12+X", {0xF4, 0x12}},
      {"MOV X,$12+Y", {0xF9, 0x12}},
      {"MOV A,!$1234", {0xE5, 0x34, 0x12}},
      {"MOV A,$1234", {0xE5, 0x34, 0x12}},
      {"MOV A,!$12", {0xE5, 0x12, 0x00}},
      {"MOV A,!$1234+X", {0xF5, 0x34, 0x12}},
      {"MOV A,$1234+Y", {0xF6, 0x34, 0x12}},
      {"MOV A,(X)", {0xE6}},
      {"MOV A,(X)+", {0xBF}},
      {"MOV (X)+,A", {0xAF}},
      {"MOV A,[$12+X]", {0xE7, 0x12}},
      {"MOV A,[$12]+Y", {0xF7, 0x12}},
      {"mov a, [ $12 ] + y", {0xF7, 0x12}},
      {"OR (X),(Y)", {0x19}},
      {"MOV $12,#$34", {0x8F, 0x34, 0x12}},
      {"MOV $12,$34", {0xFA, 0x34, 0x12}},
      {"ADC $12,$34", {0x89, 0x34, 0x12}},
      {"CMP $12,#$34", {0x78, 0x34, 0x12}},
      {"MOV1 C,$1234.5", {0xAA, 0x34, 0xB2}},
      {"MOV1 $1234.5,C", {0xCA, 0x34, 0xB2}},
      {"OR1 C,/$1234.5", {0x2A, 0x34, 0xB2}},
      {"SET1 $12.3", {0x62, 0x12}},
      {"CLR1 $12.7", {0xF2, 0x12}},
      {"BBS $12.3,$0210", {0x63, 0x12, 0x0D}},
      {"BBC $12.0,$0200", {0x13, 0x12, 0xFD}},
      {"CBNE $12+X,$0200", {0xDE, 0x12, 0xFD}},
      {"DBNZ Y,$0200", {0xFE, 0xFE}},
      {"MOVW YA,$12", {0xBA, 0x12}},
      {"MOVW $12,YA", {0xDA, 0x12}},
      {"TCALL 3", {0x31}},
      {"PCALL $80", {0x4F, 0x80}},
      {"JMP [!$1234+X]", {0x1F, 0x34, 0x12}},
      {"JMP $1234", {0x5F, 0x34, 0x12}},
      {"TSET1 !$1234", {0x0E, 0x34, 0x12}},
      {"MUL YA", {0xCF}},
      {"DIV YA,X", {0x9E}},
      {"PUSH PSW", {0x0D}},
      {"MOV X,SP", {0x9D}},
      {"MOV A,#-1", {0xE8, 0xFF}},
      {"MOV A,#%1010", {0xE8, 0x0A}},
      {"MOV A,#10+$10-1", {0xE8, 0x19}},
      {".db 1,$FF,-2", {0x01, 0xFF, 0xFE}},
      {".dw $1234,7", {0x34, 0x12, 0x07, 0x00}},
  };
  for (const EncodingCase& c : cases) {
    const AssemblyResult result = AssembleProgram(c.source, 0x0200);
    EXPECT_EQ(result.error, "") << c.source;
    EXPECT_EQ(result.bytes, c.bytes) << c.source;
  }
}

// Every opcode's own syntax, with sample operands, assembles back to it.
TEST(Spc700Assembler, EveryOpcodeNameAssemblesToItsOpcode) {
  // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
  for (int opcode = 0; opcode < 256; ++opcode) {
    const std::string name = OpcodeName(static_cast<uint8_t>(opcode));
    ASSERT_NE(name, "?") << "no form for opcode $" << std::hex << opcode;
    // A name without operands has no space, so substr takes all of it.
    std::string source = name.substr(0, name.find(' '));
    if (name.find(' ') != std::string::npos) {
      std::string operands = name.substr(name.find(' ') + 1);
      std::string rewritten;
      size_t start = 0;
      // The last token has no comma and ends at size(), which puts start one past it and stops the
      // loop.
      while (start <= operands.size()) {
        size_t comma = operands.find(',', start);
        if (comma == std::string::npos) comma = operands.size();
        const std::string token = operands.substr(start, comma - start);
        // Tokens that match no placeholder, such as register names, go through unchanged. Bit and
        // TCALL numbers are part of the opcode, so their samples are cut from it: 0x62 >> 5 gives
        // $12.3 and 0x31 >> 4 gives 3. A fixed number would assemble to a different opcode.
        std::string sample = token;
        if (token == "#i")
          sample = "#$12";
        else if (token == "d")
          sample = "$12";
        else if (token == "d+X")
          sample = "$12+X";
        else if (token == "d+Y")
          sample = "$12+Y";
        else if (token == "!a")
          sample = "!$1234";
        else if (token == "!a+X")
          sample = "!$1234+X";
        else if (token == "!a+Y")
          sample = "!$1234+Y";
        else if (token == "[d+X]")
          sample = "[$12+X]";
        else if (token == "[d]+Y")
          sample = "[$12]+Y";
        else if (token == "[!a+X]")
          sample = "[!$1234+X]";
        else if (token == "d.b")
          sample = "$12." + std::to_string(opcode >> 5);
        else if (token == "m.b")
          sample = "$1234.5";
        else if (token == "/m.b")
          sample = "/$1234.5";
        else if (token == "r")
          sample = "$0210";
        else if (token == "n")
          sample = std::to_string(opcode >> 4);
        else if (token == "u")
          sample = "$80";
        rewritten += (rewritten.empty() ? "" : ",") + sample;
        start = comma + 1;
      }
      source += " " + rewritten;
    }
    const AssemblyResult result = AssembleProgram(source, 0x0200);
    ASSERT_EQ(result.error, "") << source;
    ASSERT_FALSE(result.bytes.empty()) << source;
    // Two opcodes whose names led to the same source text could not both pass here.
    EXPECT_EQ(result.bytes[0], opcode) << source;
    EXPECT_EQ(static_cast<int>(result.bytes.size()), EncodedLength(static_cast<uint8_t>(opcode))) << source;
  }
}

// Labels may be used before they are defined. In the first row skip is at 0x0203 and BRA ends at
// 0x0202, so the offset is 1. Moving forward with .org fills the gap with zeros: 13 of them from
// 0x0203 to 0x020F. Two labels on one instruction share its address.
TEST(Spc700Assembler, LabelsConstantsAndDirectives) {
  const std::vector<EncodingCase> cases = {
      {"BRA skip; NOP; skip: NOP", {0x2F, 0x01, 0x00, 0x00}},
      {"back: NOP\nBNE back", {0x00, 0xD0, 0xFD}},
      {"MOV A,later; .org $0210; later: NOP", {0xE5, 0x10, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}},
      {"CALL sub; RET; sub: RET", {0x3F, 0x04, 0x02, 0x6F, 0x6F}},
      {"MOV A,!table+X; table: .db 9", {0xF5, 0x03, 0x02, 0x09}},
      {"ptr: .dw ptr", {0x00, 0x02}},
      {"count = $20; INC count; MOV count,#$05", {0xAB, 0x20, 0x8F, 0x05, 0x20}},
      {"MOV A,#<target; MOV Y,#>target; target: NOP", {0xE8, 0x04, 0x8D, 0x02, 0x00}},
      {"// comment only\nNOP // trailing\n\n  NOP  ", {0x00, 0x00}},
      {"a1: a2: NOP; BRA a1; BRA a2", {0x00, 0x2F, 0xFD, 0x2F, 0xFB}},
  };
  for (const EncodingCase& c : cases) {
    const AssemblyResult result = AssembleProgram(c.source, 0x0200);
    EXPECT_EQ(result.error, "") << c.source;
    EXPECT_EQ(result.bytes, c.bytes) << c.source;
  }
}

// A bare operand takes the direct-page form only for a value already known to
// fit a page; a label defined further on is taken as absolute.
TEST(Spc700Assembler, DirectPageChoiceForLabels) {
  // The address 0x0010 would fit a page, but it is not known yet when the MOV is read, so the
  // three-byte form is used.
  EXPECT_EQ(AssembleProgram("MOV A,here; .org $0010; here: NOP", 0x0000).bytes,
            (std::vector<uint8_t>{0xE5, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}));
  EXPECT_EQ(AssembleProgram("here: NOP; MOV A,here", 0x0010).bytes, (std::vector<uint8_t>{0x00, 0xE4, 0x10}));
  // The exclamation mark forces the absolute form even for a known value that fits a page.
  EXPECT_EQ(AssembleProgram("here: NOP; MOV A,!here", 0x0010).bytes, (std::vector<uint8_t>{0x00, 0xE5, 0x10, 0x00}));
}

// Each source has one mistake. BRA far needs 0x0300 - 0x0202 = 254, beyond the 127 a signed byte
// can hold. In $12+Z the Z is no index register, so it is looked up as a label, while X is refused
// as a label name.
TEST(Spc700Assembler, ReportsBadLines) {
  struct ErrorCase {
    const char* source;
    const char* fragment;  // expected within the message
  };
  const std::vector<ErrorCase> cases = {
      {"NOP\nFOO A", "line 2: unknown instruction 'FOO'"},
      {"MOV A,(Y)", "line 1: no form of MOV takes 'A,(Y)'"},
      {"MOV A,#$100", "out of range"},
      {"BRA far\n.org $0300\nfar: NOP", "branch target out of reach"},
      {"JMP nowhere", "undefined label 'nowhere'"},
      {"x1: NOP\nx1: NOP", "line 2: label 'x1' defined twice"},
      {"SET1 $12.8", "bit number must be 0-7"},
      {"MOV A,$12+Z", "undefined label 'Z'"},
      {"MOV A,#1*2", "bad number"},
      {"MOV A,#lo@", "bad value"},
      {"TCALL 16", "out of range"},
      {"NOP\n.org $0100", "line 2: .org must move forward"},
      {".blob 1", "unknown directive"},
      {"MOV A,#$1G", "bad number"},
      {"n = later\nlater: NOP", "value must be known here"},
      {"X: NOP", "bad label name"},
      {"SET1 $1234.1", "out of range"},
  };
  for (const ErrorCase& c : cases) {
    const AssemblyResult result = AssembleProgram(c.source, 0x0200);
    // A source that assembles after all leaves an empty error, which contains no fragment, so it
    // fails here too.
    EXPECT_NE(result.error.find(c.fragment), std::string::npos) << c.source << " gave error '" << result.error << "'";
  }
}

TEST(Spc700AssemblerDeathTest, AssembleAbortsWithTheMessage) {
  // The expected text is a regular expression matched against the dying process's error output, so
  // the parentheses need escaping.
  EXPECT_DEATH(Assemble("MOV A,(Y)"), "no form of MOV takes 'A,\\(Y\\)'");
}

}  // namespace
}  // namespace sorvel::test
