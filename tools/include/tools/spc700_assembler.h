// A small two-pass SPC700 assembler for writing test programs and the demo song
// by mnemonic. Its instruction table is written from the instruction set's
// reference by mnemonic and is kept apart from the emulator's dispatch table, so
// a mistake in one is not mirrored in the other.
//
// Syntax:
//   - Statements are separated by newlines or ';'. Comments run from "//" to the
//     end of the line ('#' marks immediates, so it cannot start a comment).
//   - Labels: "name:" before a statement or alone; usable wherever a value is.
//     Forward references work. "name = expr" defines a constant (its value must
//     be known where it is defined). Register names (A X Y YA SP PSW C) are reserved.
//   - Numbers: $hex, %binary, decimal. Expressions: terms joined by + and -; a
//     term may be prefixed by - (negate), < (low byte) or > (high byte).
//   - Operands in the standard syntax: #imm, dp, dp+X, dp+Y, !abs, !abs+X,
//     !abs+Y, (X), (X)+, (Y), [dp+X], [dp]+Y, [!abs+X], mem.bit, /mem.bit,
//     dp.bit, branch targets, TCALL n, PCALL up. Mnemonics and registers are
//     case-insensitive.
//   - A bare value picks the direct-page form when it is known and below $100
//     and the instruction has one; otherwise the absolute form. A label not yet
//     defined counts as absolute. "!" forces the absolute form.
//   - Directives: .db expr, ...  .dw expr, ...  .org expr (moves forward only;
//     the gap is filled with zeros).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::test {

struct AssemblyResult {
  std::vector<uint8_t> bytes;  // starting at origin
  std::string error;           // "line N: reason"; empty when ok
};

AssemblyResult AssembleProgram(std::string_view source, uint16_t origin = 0x0200);

// As AssembleProgram, but a program that does not assemble prints the error to
// stderr and aborts: test sources are fixed text, so an error is a bug in the test.
std::vector<uint8_t> Assemble(std::string_view source, uint16_t origin = 0x0200);

// The encoded length in bytes of the instruction with this opcode (1 to 3),
// from the assembler's own table.
int EncodedLength(uint8_t opcode);

// The instruction's syntax for messages, such as "MOV A,[d]+Y".
std::string OpcodeName(uint8_t opcode);

}  // namespace sorvel::test
