/*
 * Turns SPC700 source text into machine code in two passes over one list of parsed statements. The
 * first pass assigns addresses, fills the symbol table and fixes the form, and so the length, of
 * the instructions. The second evaluates the operands again, now with all labels defined, and
 * writes the bytes. It relies on the form, parsed operands, address and length that the first pass
 * left in each statement, so the order cannot change. One table of instruction forms drives both
 * passes and also answers the opcode queries at the end. Errors travel as text, where an empty
 * string means success.
 */
#include "tools/spc700_assembler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace sorvel::test {
namespace {

// One instruction form: mnemonic, operand syntax and opcode. Operand tokens:
// registers by name; #i immediate; d, d+X, d+Y direct page; !a, !a+X, !a+Y
// absolute; (X) (X)+ (Y); [d+X] [d]+Y [!a+X] indirect; d.b direct-page bit (the
// bit number goes into the opcode, +$20 per bit); m.b and /m.b 13-bit address
// and bit; r branch target; n TCALL number (+$10 per number); u PCALL offset.
struct Form {
  std::string mnemonic;
  // Comma-separated tokens in written order. They are matched as whole strings against what
  // Candidates returns and measured by TokenBytes, so a new token has to be spelled the same in
  // all three places.
  std::string operands;
  // For d.b and n forms this is the opcode of bit 0 or call number 0. FormOpcodes and
  // EncodeInstruction each add the step for the others.
  uint8_t opcode;
};

// Lists the irregular instructions by hand and generates the regular families from a base plus a
// mode offset. CMP comes from both: the X and Y compares are in the list, the accumulator and
// memory ones in the generated part.
std::vector<Form> BuildForms() {
  // clang-format off
  std::vector<Form> forms = {
      {"MOV", "A,#i", 0xE8},    {"MOV", "A,(X)", 0xE6},   {"MOV", "A,(X)+", 0xBF},
      {"MOV", "A,d", 0xE4},     {"MOV", "A,d+X", 0xF4},   {"MOV", "A,!a", 0xE5},
      {"MOV", "A,!a+X", 0xF5},  {"MOV", "A,!a+Y", 0xF6},  {"MOV", "A,[d+X]", 0xE7},
      {"MOV", "A,[d]+Y", 0xF7}, {"MOV", "X,#i", 0xCD},    {"MOV", "X,d", 0xF8},
      {"MOV", "X,d+Y", 0xF9},   {"MOV", "X,!a", 0xE9},    {"MOV", "Y,#i", 0x8D},
      {"MOV", "Y,d", 0xEB},     {"MOV", "Y,d+X", 0xFB},   {"MOV", "Y,!a", 0xEC},
      {"MOV", "(X),A", 0xC6},   {"MOV", "(X)+,A", 0xAF},  {"MOV", "d,A", 0xC4},
      {"MOV", "d+X,A", 0xD4},   {"MOV", "!a,A", 0xC5},    {"MOV", "!a+X,A", 0xD5},
      {"MOV", "!a+Y,A", 0xD6},  {"MOV", "[d+X],A", 0xC7}, {"MOV", "[d]+Y,A", 0xD7},
      {"MOV", "d,X", 0xD8},     {"MOV", "d+Y,X", 0xD9},   {"MOV", "!a,X", 0xC9},
      {"MOV", "d,Y", 0xCB},     {"MOV", "d+X,Y", 0xDB},   {"MOV", "!a,Y", 0xCC},
      {"MOV", "A,X", 0x7D},     {"MOV", "A,Y", 0xDD},     {"MOV", "X,A", 0x5D},
      {"MOV", "Y,A", 0xFD},     {"MOV", "X,SP", 0x9D},    {"MOV", "SP,X", 0xBD},
      {"MOV", "d,d", 0xFA},     {"MOV", "d,#i", 0x8F},

      {"CMP", "X,#i", 0xC8},    {"CMP", "X,d", 0x3E},     {"CMP", "X,!a", 0x1E},
      {"CMP", "Y,#i", 0xAD},    {"CMP", "Y,d", 0x7E},     {"CMP", "Y,!a", 0x5E},

      {"INC", "A", 0xBC},       {"INC", "X", 0x3D},       {"INC", "Y", 0xFC},
      {"INC", "d", 0xAB},       {"INC", "d+X", 0xBB},     {"INC", "!a", 0xAC},
      {"DEC", "A", 0x9C},       {"DEC", "X", 0x1D},       {"DEC", "Y", 0xDC},
      {"DEC", "d", 0x8B},       {"DEC", "d+X", 0x9B},     {"DEC", "!a", 0x8C},

      {"MOVW", "YA,d", 0xBA},   {"MOVW", "d,YA", 0xDA},   {"INCW", "d", 0x3A},
      {"DECW", "d", 0x1A},      {"ADDW", "YA,d", 0x7A},   {"SUBW", "YA,d", 0x9A},
      {"CMPW", "YA,d", 0x5A},   {"MUL", "YA", 0xCF},      {"DIV", "YA,X", 0x9E},
      {"DAA", "A", 0xDF},       {"DAS", "A", 0xBE},       {"XCN", "A", 0x9F},

      {"BRA", "r", 0x2F},       {"BEQ", "r", 0xF0},       {"BNE", "r", 0xD0},
      {"BCS", "r", 0xB0},       {"BCC", "r", 0x90},       {"BVS", "r", 0x70},
      {"BVC", "r", 0x50},       {"BMI", "r", 0x30},       {"BPL", "r", 0x10},
      {"BBS", "d.b,r", 0x03},   {"BBC", "d.b,r", 0x13},   {"CBNE", "d,r", 0x2E},
      {"CBNE", "d+X,r", 0xDE},  {"DBNZ", "d,r", 0x6E},    {"DBNZ", "Y,r", 0xFE},

      {"JMP", "!a", 0x5F},      {"JMP", "[!a+X]", 0x1F},  {"CALL", "!a", 0x3F},
      {"PCALL", "u", 0x4F},     {"TCALL", "n", 0x01},     {"BRK", "", 0x0F},
      {"RET", "", 0x6F},        {"RETI", "", 0x7F},

      {"PUSH", "A", 0x2D},      {"PUSH", "X", 0x4D},      {"PUSH", "Y", 0x6D},
      {"PUSH", "PSW", 0x0D},    {"POP", "A", 0xAE},       {"POP", "X", 0xCE},
      {"POP", "Y", 0xEE},       {"POP", "PSW", 0x8E},

      {"SET1", "d.b", 0x02},    {"CLR1", "d.b", 0x12},    {"TSET1", "!a", 0x0E},
      {"TCLR1", "!a", 0x4E},    {"AND1", "C,m.b", 0x4A},  {"AND1", "C,/m.b", 0x6A},
      {"OR1", "C,m.b", 0x0A},   {"OR1", "C,/m.b", 0x2A},  {"EOR1", "C,m.b", 0x8A},
      {"NOT1", "m.b", 0xEA},    {"MOV1", "C,m.b", 0xAA},  {"MOV1", "m.b,C", 0xCA},

      {"CLRC", "", 0x60},       {"SETC", "", 0x80},       {"NOTC", "", 0xED},
      {"CLRV", "", 0xE0},       {"CLRP", "", 0x20},       {"SETP", "", 0x40},
      {"EI", "", 0xA0},         {"DI", "", 0xC0},         {"NOP", "", 0x00},
      {"SLEEP", "", 0xEF},      {"STOP", "", 0xFF},
  };
  // clang-format on

  // The six accumulator operations share one layout of twelve modes, each
  // family $20 above the previous.
  struct Alu {
    const char* mnemonic;
    // Opcode at which the family starts; the mode offset is added to it.
    uint8_t base;
  };
  // clang-format off
  static constexpr Alu kAlu[] = {{"OR", 0x00}, {"AND", 0x20}, {"EOR", 0x40},
                                 {"CMP", 0x60}, {"ADC", 0x80}, {"SBC", 0xA0}};
  // clang-format on
  struct AluMode {
    const char* operands;
    uint8_t offset;
  };
  // clang-format off
  static constexpr AluMode kAluModes[] = {
      {"A,d", 0x04},     {"A,!a", 0x05},   {"A,(X)", 0x06},  {"A,[d+X]", 0x07},
      {"A,#i", 0x08},    {"d,d", 0x09},    {"A,d+X", 0x14},  {"A,!a+X", 0x15},
      {"A,!a+Y", 0x16},  {"A,[d]+Y", 0x17}, {"d,#i", 0x18},  {"(X),(Y)", 0x19}};
  // clang-format on
  for (const Alu& alu : kAlu) {
    for (const AluMode& mode : kAluModes) {
      // ADC A,#i, for example, is base $80 plus offset $08, giving opcode $88.
      forms.push_back({alu.mnemonic, mode.operands, static_cast<uint8_t>(alu.base + mode.offset)});
    }
  }

  // Shifts and rotates: ASL, ROL, LSR, ROR, each $20 apart.
  static constexpr Alu kShifts[] = {{"ASL", 0x00}, {"ROL", 0x20}, {"LSR", 0x40}, {"ROR", 0x60}};
  // A separate mode list is needed because shifts work on a memory byte or on A alone and so take
  // a single operand.
  static constexpr AluMode kShiftModes[] = {{"d", 0x0B}, {"!a", 0x0C}, {"d+X", 0x1B}, {"A", 0x1C}};
  for (const Alu& shift : kShifts) {
    for (const AluMode& mode : kShiftModes) {
      // ROR d+X, for example, is $60 + $1B = $7B.
      forms.push_back({shift.mnemonic, mode.operands, static_cast<uint8_t>(shift.base + mode.offset)});
    }
  }
  return forms;
}

// The table is built on the first call and then shared. Statement::form points at its elements, so
// the vector must not change afterwards or those pointers would dangle.
const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = BuildForms();
  return forms;
}

// Splits both the table's operand strings and the operands in the source, so that ChooseForm can
// compare their counts. Empty text gives no tokens rather than one empty token, which is how a
// bare NOP matches a form with no operands.
std::vector<std::string> SplitTokens(std::string_view text) {
  std::vector<std::string> tokens;
  if (text.empty()) return tokens;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // Without a further comma the length wraps to a huge number, which substr cuts to the rest of
    // the text. A trailing comma gives an empty last token, so "1," has two.
    tokens.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return tokens;
}

// Bytes a token adds after the opcode. d.b takes one because its bit number goes into the opcode,
// while m.b takes two because its bit number shares a word with the address.
int TokenBytes(std::string_view token) {
  if (token == "#i" || token == "d" || token == "d+X" || token == "d+Y" || token == "[d+X]" || token == "[d]+Y" ||
      token == "d.b" || token == "r" || token == "u") {
    return 1;
  }
  if (token == "!a" || token == "!a+X" || token == "!a+Y" || token == "[!a+X]" || token == "m.b" || token == "/m.b") {
    return 2;
  }
  // Registers, (X) and (Y) forms and the TCALL number add nothing. EncodeInstruction skips tokens
  // of length 0 other than n, so a value token left out above would lose its byte without an
  // error.
  return 0;
}

// One opcode byte plus the operand bytes: "d.b,r" is 1 + 1 + 1 = 3, and "A,!a" is 1 + 0 + 2 = 3.
// Pass 1 advances addresses by this number, so it has to agree with what EncodeInstruction writes.
int FormLength(const Form& form) {
  int length = 1;
  for (const std::string& token : SplitTokens(form.operands)) length += TokenBytes(token);
  return length;
}

// The opcodes a form covers: one, or eight (d.b) or sixteen (TCALL n).
std::vector<uint8_t> FormOpcodes(const Form& form) {
  const std::vector<std::string> tokens = SplitTokens(form.operands);
  int count = 1;
  int step = 0;
  for (const std::string& token : tokens) {
    if (token == "d.b") count = 8, step = 0x20;
    if (token == "n") count = 16, step = 0x10;
  }
  std::vector<uint8_t> opcodes;
  // BBC starts at $13 and so covers $13, $33, $53 and on to $F3; a plain form runs this loop once
  // with its own opcode.
  for (int i = 0; i < count; ++i) opcodes.push_back(static_cast<uint8_t>(form.opcode + i * step));
  return opcodes;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast matters because toupper is undefined for negative values, which a plain char can hold
  // for bytes above $7F.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

// Removes inner spaces too, so "$10 + X" becomes "$10+X". ParseOperand looks for exact prefixes
// and suffixes and Evaluate does not skip blanks, so both need this form.
std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsIdentifier(std::string_view text) {
  if (text.empty() || !IsIdentifierStart(text[0])) return false;
  return std::all_of(text.begin(), text.end(), IsIdentifierChar);
}

// Ignores case, so a label called "x" is refused just like "X". Other label names keep their case
// and are looked up exactly.
bool IsRegisterName(std::string_view text) {
  const std::string u = Upper(text);
  return u == "A" || u == "X" || u == "Y" || u == "YA" || u == "SP" || u == "PSW" || u == "C";
}

// ---- expressions ----

using Symbols = std::map<std::string, int64_t, std::less<>>;

// kUnknown means a name that is not defined yet. It is an ordinary result in the first pass; in
// the second the same name is an error.
enum class Status { kOk, kUnknown, kError };

// The number counts only when status is kOk, and error is filled only for kError. Callers have to
// check status before using value.
struct Value {
  Status status = Status::kOk;
  int64_t value = 0;
  std::string error;
};

Value Fail(std::string message) { return {Status::kError, 0, std::move(message)}; }

// Evaluates one term: optional prefixes, then a number or a name. The final flag decides what a
// missing name means: kUnknown while labels are still being collected, an error once they are
// complete.
Value EvaluateTerm(std::string_view term, const Symbols& symbols, bool final) {
  if (term.empty()) return Fail("missing value");
  const char prefix = term[0];
  if (prefix == '-' || prefix == '<' || prefix == '>') {
    // The prefix applies to the rest of the term by recursion, so prefixes can be stacked: "<-1"
    // negates first and then masks, giving $FF.
    Value inner = EvaluateTerm(term.substr(1), symbols, final);
    if (inner.status != Status::kOk) return inner;
    if (prefix == '-') inner.value = -inner.value;
    if (prefix == '<') inner.value &= 0xFF;
    // For $1234 this gives $12, where "<" gives $34.
    if (prefix == '>') inner.value = (inner.value >> 8) & 0xFF;
    return inner;
  }
  int base = 10;
  std::string_view digits = term;
  if (prefix == '$') base = 16, digits.remove_prefix(1);
  if (prefix == '%') base = 2, digits.remove_prefix(1);
  if (base != 10 || std::isdigit(static_cast<unsigned char>(prefix))) {
    // Twelve digits keep the sum inside 64 bits even in base 16, where the largest value is 2^48 -
    // 1. A lone "$" or "%" ends here too, as it has no digits.
    if (digits.empty() || digits.size() > 12) return Fail("bad number '" + std::string(term) + "'");
    int64_t value = 0;
    for (char c : digits) {
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : std::isxdigit(static_cast<unsigned char>(c))
                            ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                            : 99;
      // Characters that are no digit at all were given 99, so this one test rejects them as well
      // as digits too large for the base, such as the 2 in %102.
      if (digit >= base) return Fail("bad number '" + std::string(term) + "'");
      value = value * base + digit;
    }
    return {Status::kOk, value, {}};
  }
  if (!IsIdentifier(term)) return Fail("bad value '" + std::string(term) + "'");
  // The map's transparent comparison lets a string_view be looked up without building a string.
  const auto found = symbols.find(term);
  if (found != symbols.end()) return {Status::kOk, found->second, {}};
  if (final) return Fail("undefined label '" + std::string(term) + "'");
  return {Status::kUnknown, 0, {}};
}

// expr: term (('+' | '-') term)*, with no spaces (operands are stripped first).
Value Evaluate(std::string_view expr, const Symbols& symbols, bool final) {
  // Adds the terms from left to right. Prefixes bind to a single term, so "<$1234+1" is $34 + 1 =
  // $35 and not the low byte of the sum.
  Value total;
  int sign = 1;
  size_t start = 0;
  bool unknown = false;
  // Running up to and including the size lets the end of the text close the last term. An empty
  // expression therefore reaches EvaluateTerm as an empty term and fails with "missing value".
  for (size_t i = 0; i <= expr.size(); ++i) {
    // A '+' or '-' right at the start of a term is a sign, not an operator.
    const bool boundary = i == expr.size() ||
                          ((expr[i] == '+' || expr[i] == '-') && i > start && expr[i - 1] != '<' && expr[i - 1] != '>');
    if (!boundary) continue;
    const Value term = EvaluateTerm(expr.substr(start, i - start), symbols, final);
    if (term.status == Status::kError) return term;
    // The loop goes on after an unknown name, so a malformed term later in the expression is still
    // reported in the first pass.
    if (term.status == Status::kUnknown) unknown = true;
    total.value += sign * term.value;
    // The operator just found is the sign of the next term. In "5--3" the first minus is this
    // operator and the second belongs to the term "-3", so the result is 8.
    if (i < expr.size()) sign = expr[i] == '+' ? 1 : -1;
    start = i + 1;
  }
  // The sum is then only partial, since unknown names counted as 0.
  if (unknown) total.status = Status::kUnknown;
  return total;
}

// ---- operands ----

enum class Shape {
  kRegister,       // A, X, ...
  kImmediate,      // #expr
  kPlain,          // expr
  kPlainX,         // expr+X
  kPlainY,         // expr+Y
  kAbsolute,       // !expr
  kAbsoluteX,      // !expr+X
  kAbsoluteY,      // !expr+Y
  kIndirectX,      // (X)
  kIndirectXPlus,  // (X)+
  kIndirectY,      // (Y)
  kBracketX,       // [expr+X]
  kBracketAbsX,    // [!expr+X]
  kBracketY,       // [expr]+Y
  kBit,            // expr.bit
  kAbsoluteBit,    // !expr.bit
  kNotBit,         // /expr.bit
};

struct Operand {
  Shape shape = Shape::kPlain;
  // Markers such as "#", "!", brackets and "+X" are already stripped. It is empty for (X), (X)+
  // and (Y), which carry no value.
  std::string text;  // the register name, or the value expression
  std::string bit;   // the bit-number expression of bit operands
};

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Sorts an operand by its syntax alone; nothing is evaluated here. Shapes are matched on the
// upper-case copy, but value text is taken from the original, because label names are
// case-sensitive. An empty or malformed operand gives nullopt.
std::optional<Operand> ParseOperand(std::string_view raw) {
  const std::string s = WithoutSpaces(raw);
  const std::string u = Upper(s);
  if (s.empty()) return std::nullopt;
  if (IsRegisterName(s)) return Operand{Shape::kRegister, u, {}};
  if (u == "(X)") return Operand{Shape::kIndirectX, {}, {}};
  if (u == "(X)+") return Operand{Shape::kIndirectXPlus, {}, {}};
  if (u == "(Y)") return Operand{Shape::kIndirectY, {}, {}};
  if (s[0] == '#') return Operand{Shape::kImmediate, s.substr(1), {}};
  if (s[0] == '[') {
    // The four characters dropped are the opening bracket and "]+Y", so "[$20]+Y" keeps "$20". The
    // size test makes sure at least one character is left, which the inner[0] test below depends
    // on.
    if (EndsWith(u, "]+Y") && s.size() > 4) return Operand{Shape::kBracketY, s.substr(1, s.size() - 4), {}};
    if (EndsWith(u, "+X]") && s.size() > 4) {
      const std::string inner = s.substr(1, s.size() - 4);
      if (inner[0] == '!') return Operand{Shape::kBracketAbsX, inner.substr(1), {}};
      return Operand{Shape::kBracketX, inner, {}};
    }
    return std::nullopt;
  }
  // Bit operands are tested before the "!" forms because "!$1234.5" starts with "!" too; taken as
  // absolute, its ".5" would end up in the number and fail.
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos) {
    std::string base = s.substr(0, dot);
    Shape shape = Shape::kBit;
    if (!base.empty() && base[0] == '/') shape = Shape::kNotBit, base.erase(0, 1);
    if (!base.empty() && base[0] == '!') {
      if (shape == Shape::kBit) shape = Shape::kAbsoluteBit;
      // The "!" is dropped after "/" as well without changing the shape, since a negated bit has
      // just the one absolute form.
      base.erase(0, 1);
    }
    if (base.empty() || dot + 1 == s.size()) return std::nullopt;
    return Operand{shape, base, s.substr(dot + 1)};
  }
  if (s[0] == '!') {
    const std::string body = s.substr(1);
    if (EndsWith(u, "+X")) return Operand{Shape::kAbsoluteX, body.substr(0, body.size() - 2), {}};
    if (EndsWith(u, "+Y")) return Operand{Shape::kAbsoluteY, body.substr(0, body.size() - 2), {}};
    return Operand{Shape::kAbsolute, body, {}};
  }
  if (EndsWith(u, "+X")) return Operand{Shape::kPlainX, s.substr(0, s.size() - 2), {}};
  if (EndsWith(u, "+Y")) return Operand{Shape::kPlainY, s.substr(0, s.size() - 2), {}};
  return Operand{Shape::kPlain, s, {}};
}

// The operand tokens an operand can stand for, best first. A bare value takes
// the direct-page form only when it is known to fit a page.
std::vector<std::string> Candidates(const Operand& op, bool fitsPage) {
  // Both forms stay in the list and only their order changes. A value that does not fit a page, or
  // is unknown, can thus still use an instruction that has only the direct-page form;
  // EncodeInstruction then checks the range.
  auto pick = [fitsPage](std::string d, std::string a) {
    return fitsPage ? std::vector<std::string>{d, a} : std::vector<std::string>{a, d};
  };
  switch (op.shape) {
    case Shape::kRegister: return {op.text};
    case Shape::kImmediate: return {"#i"};
    case Shape::kPlain: {
      std::vector<std::string> c = pick("d", "!a");
      // A bare value can also be a branch target, a TCALL number or a PCALL offset. These come
      // after the memory forms, so BRA matches at position 2 simply because it has no other form.
      c.insert(c.end(), {"r", "n", "u"});
      return c;
    }
    case Shape::kPlainX: return pick("d+X", "!a+X");
    case Shape::kPlainY: return pick("d+Y", "!a+Y");
    case Shape::kAbsolute: return {"!a"};
    case Shape::kAbsoluteX: return {"!a+X"};
    case Shape::kAbsoluteY: return {"!a+Y"};
    case Shape::kIndirectX: return {"(X)"};
    case Shape::kIndirectXPlus: return {"(X)+"};
    case Shape::kIndirectY: return {"(Y)"};
    // Offering the absolute form too lets "JMP [table+X]" assemble without the "!".
    case Shape::kBracketX: return pick("[d+X]", "[!a+X]");
    case Shape::kBracketAbsX: return {"[!a+X]"};
    case Shape::kBracketY: return {"[d]+Y"};
    case Shape::kBit: return pick("d.b", "m.b");
    case Shape::kAbsoluteBit: return {"m.b"};
    case Shape::kNotBit: return {"/m.b"};
  }
  return {};
}

// ---- statements ----

enum class Kind { kEmpty, kInstruction, kData, kWords, kOrigin, kConstant };

// Filled in stages: ParseStatement sets the line, kind, labels, name and operand text, and pass 1
// adds the form, parsed operands, address and length.
struct Statement {
  int line = 0;
  Kind kind = Kind::kEmpty;
  std::vector<std::string> labels;
  std::string name;  // mnemonic, or the constant's name
  std::vector<std::string> operands;
  // Points into the shared table from Forms() and is not owned. It stays null for statements that
  // are not instructions.
  const Form* form = nullptr;  // chosen in the first pass
  // Parallel to operands and to the tokens of the chosen form: index i means the same operand in
  // all three.
  std::vector<Operand> parsed;
  // Address before the statement takes effect; for .org that is the position before the move.
  uint32_t address = 0;
  // Stays 0 for bare labels, constants and .org, which emit no bytes of their own.
  int length = 0;
};

std::string LineError(int line, const std::string& message) { return "line " + std::to_string(line) + ": " + message; }

// Sorts one statement into its kind without evaluating anything. It expects a fresh Statement: a
// line with only labels returns early and relies on kind still being kEmpty. On failure it returns
// false with the message in error.
bool ParseStatement(std::string text, int line, Statement& out, std::string& error) {
  out.line = line;
  text = Trim(text);
  // Leading "label:" definitions.
  while (true) {
    size_t i = 0;
    while (i < text.size() && IsIdentifierChar(text[i])) ++i;
    // Several labels may stand in a row, as in "a: b: NOP". The loop ends at the first word not
    // directly followed by a colon, which is then the mnemonic, directive or constant name.
    if (i == 0 || i >= text.size() || text[i] != ':') break;
    const std::string label = text.substr(0, i);
    if (!IsIdentifier(label) || IsRegisterName(label)) {
      error = LineError(line, "bad label name '" + label + "'");
      return false;
    }
    out.labels.push_back(label);
    text = Trim(text.substr(i + 1));
  }
  if (text.empty()) return true;

  // Looked for before the text is split at blanks, so "n=5" and "n = 5" read the same. No operand
  // syntax uses "=", so an instruction is not mistaken for a constant.
  const size_t equals = text.find('=');
  if (equals != std::string::npos) {
    const std::string name = Trim(text.substr(0, equals));
    if (!IsIdentifier(name) || IsRegisterName(name)) {
      error = LineError(line, "bad constant name '" + name + "'");
      return false;
    }
    out.kind = Kind::kConstant;
    out.name = name;
    // The whole right side is kept as one expression in operands[0], where pass 1 reads it.
    out.operands = {WithoutSpaces(text.substr(equals + 1))};
    return true;
  }

  size_t split = 0;
  while (split < text.size() && !std::isspace(static_cast<unsigned char>(text[split]))) ++split;
  const std::string word = Upper(text.substr(0, split));
  const std::string rest = Trim(text.substr(split));
  out.operands.clear();
  for (const std::string& operand : SplitTokens(rest)) out.operands.push_back(WithoutSpaces(operand));

  if (word == ".DB" || word == ".DW" || word == ".ORG") {
    out.kind = word == ".DB" ? Kind::kData : word == ".DW" ? Kind::kWords : Kind::kOrigin;
    if (out.operands.empty() || (out.kind == Kind::kOrigin && out.operands.size() != 1)) {
      error = LineError(line, word + " needs " + (out.kind == Kind::kOrigin ? "one value" : "values"));
      return false;
    }
    return true;
  }
  // Indexing is allowed because the text was trimmed and is not empty here, so the first word has
  // at least one character.
  if (word[0] == '.') {
    error = LineError(line, "unknown directive '" + word + "'");
    return false;
  }
  out.kind = Kind::kInstruction;
  out.name = word;
  return true;
}

// Chooses the form that fits the operands, preferring direct page for values
// known to fit it.
const Form* ChooseForm(Statement& st, const Symbols& symbols, std::string& error) {
  // Cleared so that the entries line up with the statement's operands, as EncodeInstruction
  // indexes them together with the form's tokens.
  st.parsed.clear();
  std::vector<std::vector<std::string>> candidates;
  for (const std::string& text : st.operands) {
    const std::optional<Operand> op = ParseOperand(text);
    if (!op) {
      error = LineError(st.line, "bad operand '" + text + "'");
      return nullptr;
    }
    bool fitsPage = false;
    if (op->shape != Shape::kRegister && !op->text.empty()) {
      // Evaluated as not final, so a forward reference is no error here; a malformed expression is
      // reported at once.
      const Value v = Evaluate(op->text, symbols, false);
      if (v.status == Status::kError) {
        error = LineError(st.line, v.error);
        return nullptr;
      }
      // An unknown label counts as not fitting, even if it later turns out to be below $100. The
      // length has to be settled now, because a shorter form chosen later would move the labels
      // after it.
      fitsPage = v.status == Status::kOk && v.value >= 0 && v.value <= 0xFF;
    }
    st.parsed.push_back(*op);
    candidates.push_back(Candidates(*op, fitsPage));
  }

  const Form* best = nullptr;
  size_t bestScore = 0;
  bool mnemonicKnown = false;
  for (const Form& form : Forms()) {
    if (form.mnemonic != st.name) continue;
    mnemonicKnown = true;
    const std::vector<std::string> tokens = SplitTokens(form.operands);
    // This also separates forms of one mnemonic by operand count, such as none for RET and two for
    // MOV.
    if (tokens.size() != candidates.size()) continue;
    size_t score = 0;
    bool fits = true;
    for (size_t i = 0; i < tokens.size() && fits; ++i) {
      const auto at = std::find(candidates[i].begin(), candidates[i].end(), tokens[i]);
      fits = at != candidates[i].end();
      score += static_cast<size_t>(at - candidates[i].begin());
    }
    // The lowest sum of list positions wins, and on a tie the earlier table entry stays. For "MOV
    // A,$20" the form A,d scores 0 and A,!a scores 1; for "MOV A,$1234" the scores are swapped and
    // the absolute form is taken.
    if (fits && (!best || score < bestScore)) best = &form, bestScore = score;
  }
  if (!mnemonicKnown) {
    error = LineError(st.line, "unknown instruction '" + st.name + "'");
  } else if (!best) {
    std::string joined;
    for (const std::string& text : st.operands) joined += (joined.empty() ? "" : ",") + text;
    error = LineError(st.line, "no form of " + st.name + " takes '" + joined + "'");
  }
  return best;
}

// Collects output bytes by address rather than by appending. Addresses must not be below the
// origin, since the unsigned subtraction would wrap to a huge index.
class Emitter {
 public:
  Emitter(uint16_t origin) : origin_(origin) {}

  void Put(uint32_t address, uint8_t value) {
    const size_t index = address - origin_;
    // Growing fills with zeros, so bytes skipped by .org read as 0: with $0200 written and the
    // next byte put at $0210, indices 1 to 15 are zero.
    if (bytes_.size() <= index) bytes_.resize(index + 1, 0);
    bytes_[index] = value;
  }
  void Reserve(uint32_t end) {
    if (bytes_.size() < end - origin_) bytes_.resize(end - origin_, 0);
  }
  // Moves the buffer out, so the emitter should not be used for output after this call.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  uint32_t origin_;
  std::vector<uint8_t> bytes_;
};

bool InRange(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

// Second pass of one instruction: the operand bytes in encoding order.
bool EncodeInstruction(const Statement& st, const Symbols& symbols, Emitter& out, std::string& error) {
  const std::vector<std::string> tokens = SplitTokens(st.form->operands);
  int opcode = st.form->opcode;
  // Bytes are kept per operand, not in one flat list, so that the swap below can exchange two
  // operands. "MOV $10,#$20" collects $10 then $20 and comes out as 8F 20 10.
  std::vector<std::vector<uint8_t>> fields;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    const Operand& op = st.parsed[i];
    std::vector<uint8_t> field;
    if (TokenBytes(token) == 0 && token != "n") {
      // The empty entry keeps fields aligned with tokens for operands that emit nothing.
      fields.push_back(field);
      continue;
    }
    // Evaluated as final, so a label that was unknown in pass 1 and never defined is reported
    // here.
    const Value v = Evaluate(op.text, symbols, true);
    if (v.status != Status::kOk) {
      error = LineError(st.line, v.error);
      return false;
    }
    auto range = [&](int64_t low, int64_t high) {
      if (InRange(v.value, low, high)) return true;
      error = LineError(st.line, "value " + std::to_string(v.value) + " out of range for " + token);
      return false;
    };
    int64_t bit = 0;
    if (token == "d.b" || token == "m.b" || token == "/m.b") {
      const Value b = Evaluate(op.bit, symbols, true);
      if (b.status != Status::kOk) {
        error = LineError(st.line, b.error);
        return false;
      }
      if (!InRange(b.value, 0, 7)) {
        error = LineError(st.line, "bit number must be 0-7");
        return false;
      }
      bit = b.value;
    }
    if (token == "#i") {
      // Accepts signed and unsigned spellings of a byte: #-1 and #$FF both give $FF.
      if (!range(-128, 255)) return false;
      field = {static_cast<uint8_t>(v.value)};
    } else if (token == "d" || token == "d+X" || token == "d+Y" || token == "[d+X]" || token == "[d]+Y") {
      if (!range(0, 255)) return false;
      field = {static_cast<uint8_t>(v.value)};
    } else if (token == "d.b") {
      if (!range(0, 255)) return false;
      field = {static_cast<uint8_t>(v.value)};
      // SET1 $10.3, for example, becomes $02 + 3 * $20 = $62, followed by the address byte $10.
      opcode += static_cast<int>(bit) * 0x20;
    } else if (token == "m.b" || token == "/m.b") {
      if (!range(0, 0x1FFF)) return false;
      // The address takes the low 13 bits, and the range check keeps it clear of the bit number
      // above. $1234.5 gives $1234 + $A000 = $B234, stored low byte first as 34 B2.
      const int64_t word = v.value | (bit << 13);
      field = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    } else if (token == "r") {
      // Branches count from the end of the instruction, so the length from pass 1 is part of the
      // sum. A BRA at $0200 to itself gives $0200 - $0202 = -2, stored as $FE.
      const int64_t displacement = v.value - (st.address + st.length);
      if (!InRange(displacement, -128, 127)) {
        error = LineError(st.line, "branch target out of reach (" + std::to_string(displacement) + " bytes)");
        return false;
      }
      field = {static_cast<uint8_t>(displacement)};
    } else if (token == "n") {
      if (!range(0, 15)) return false;
      opcode += static_cast<int>(v.value) * 0x10;
    } else if (token == "u") {
      // PCALL reaches only page $FF, so the target may be given as an offset or as a full address:
      // $80 and $FF80 both store $80. For other values the range call cannot succeed; it is there
      // to set the message and return false.
      if (!InRange(v.value, 0, 0xFF) && !InRange(v.value, 0xFF00, 0xFFFF)) return range(0, 0xFF);
      field = {static_cast<uint8_t>(v.value)};
    } else {  // !a, !a+X, !a+Y, [!a+X]
      if (!range(0, 0xFFFF)) return false;
      field = {static_cast<uint8_t>(v.value), static_cast<uint8_t>(v.value >> 8)};
    }
    fields.push_back(field);
  }
  // The two-operand memory forms carry the source (or immediate) first and the
  // destination second, the reverse of how they are written.
  if (st.form->operands == "d,d" || st.form->operands == "d,#i") std::swap(fields[0], fields[1]);

  uint32_t at = st.address;
  out.Put(at++, static_cast<uint8_t>(opcode));
  for (const auto& field : fields) {
    for (uint8_t byte : field) out.Put(at++, byte);
  }
  return true;
}

// Cuts the source into lines and lines into statements. Pieces of one line share its number for
// messages, and pieces without label or content are dropped. An error returns an empty list, so
// the caller tells it from an empty program by the error text.
std::vector<Statement> SplitStatements(std::string_view source, std::string& error) {
  std::vector<Statement> statements;
  int line = 1;
  size_t start = 0;
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = source.substr(start, end - start);
    const size_t comment = text.find("//");
    // Comments go before the line is split at ";", so a semicolon inside a comment does not start
    // a statement.
    if (comment != std::string_view::npos) text = text.substr(0, comment);
    for (const std::string& piece : [&] {
           std::vector<std::string> parts;
           size_t s = 0;
           while (true) {
             const size_t semi = text.find(';', s);
             parts.emplace_back(text.substr(s, semi - s));
             if (semi == std::string_view::npos) break;
             s = semi + 1;
           }
           return parts;
         }()) {
      Statement st;
      if (!ParseStatement(piece, line, st, error)) return {};
      if (st.kind != Kind::kEmpty || !st.labels.empty()) statements.push_back(std::move(st));
    }
    ++line;
    // At the last line end equals the source size, so start moves past it and the loop stops. With
    // start equal to the size, after a final newline, one more empty line is read, which does no
    // harm.
    start = end + 1;
  }
  return statements;
}

}  // namespace

AssemblyResult AssembleProgram(std::string_view source, uint16_t origin) {
  AssemblyResult result;
  std::vector<Statement> statements = SplitStatements(source, result.error);
  if (!result.error.empty()) return result;

  Symbols symbols;
  // One more than the highest address, so addresses are kept in 32 bits; a 16-bit counter would
  // wrap to 0 and hide an overrun.
  constexpr uint32_t kAddressSpace = 0x10000;

  // Pass 1: addresses, label values and the form of every instruction.
  uint32_t address = origin;
  for (Statement& st : statements) {
    for (const std::string& label : st.labels) {
      // Labels are entered before the statement is handled, so they name its first byte and an
      // instruction can refer to its own label. emplace leaves an existing entry alone, which is
      // how duplicates are noticed; constants share the same map.
      if (!symbols.emplace(label, address).second) {
        result.error = LineError(st.line, "label '" + label + "' defined twice");
        return result;
      }
    }
    st.address = address;
    switch (st.kind) {
      case Kind::kEmpty: break;
      case Kind::kConstant:
      case Kind::kOrigin: {
        // Constants and .org need their value at once, because later addresses and form choices
        // depend on it. Only names defined further up can be used here.
        const Value v = Evaluate(st.operands[0], symbols, false);
        if (v.status != Status::kOk) {
          result.error = LineError(
              st.line, v.status == Status::kError ? v.error : "value must be known here: '" + st.operands[0] + "'");
          return result;
        }
        if (st.kind == Kind::kConstant) {
          if (!symbols.emplace(st.name, v.value).second) {
            result.error = LineError(st.line, "label '" + st.name + "' defined twice");
            return result;
          }
        } else {
          // Moving to the current address is allowed and leaves no gap. Going back is refused,
          // since it would overlap bytes already laid out.
          if (v.value < address || v.value >= kAddressSpace) {
            result.error = LineError(st.line, ".org must move forward within $0000-$FFFF");
            return result;
          }
          address = static_cast<uint32_t>(v.value);
        }
        break;
      }
      case Kind::kData:
      // The size follows from the number of values alone. The values wait for pass 2, so .dw may
      // name a label defined further down.
      case Kind::kWords: st.length = static_cast<int>(st.operands.size()) * (st.kind == Kind::kData ? 1 : 2); break;
      case Kind::kInstruction:
        st.form = ChooseForm(st, symbols, result.error);
        if (!st.form) return result;
        st.length = FormLength(*st.form);
        break;
    }
    address += static_cast<uint32_t>(st.length);
    // Exactly $10000 passes: it means that the last byte sits at $FFFF.
    if (address > kAddressSpace) {
      result.error = LineError(st.line, "program runs past $FFFF");
      return result;
    }
  }

  // Pass 2: every value is known now.
  Emitter out(origin);
  for (const Statement& st : statements) {
    if (st.kind == Kind::kInstruction) {
      // Leaving early on an error returns no bytes, because the output is moved into the result
      // only at the end.
      if (!EncodeInstruction(st, symbols, out, result.error)) return result;
    } else if (st.kind == Kind::kData || st.kind == Kind::kWords) {
      const bool words = st.kind == Kind::kWords;
      uint32_t at = st.address;
      for (const std::string& text : st.operands) {
        const Value v = Evaluate(text, symbols, true);
        if (v.status != Status::kOk) {
          result.error = LineError(st.line, v.error);
          return result;
        }
        // Signed and unsigned spellings are both accepted, so .db takes -128 to 255 and .dw takes
        // -32768 to 65535.
        if (!InRange(v.value, words ? -32768 : -128, words ? 0xFFFF : 0xFF)) {
          result.error = LineError(st.line, "value " + std::to_string(v.value) + " does not fit");
          return result;
        }
        out.Put(at++, static_cast<uint8_t>(v.value));
        // Words are stored low byte first: .dw $1234 gives 34 12, and .dw -2 gives FE FF.
        if (words) out.Put(at++, static_cast<uint8_t>(v.value >> 8));
      }
    } else if (st.kind == Kind::kOrigin) {
      out.Reserve(st.address);  // a gap before .org is zero-filled
    }
  }
  result.bytes = out.Take();
  return result;
}

std::vector<uint8_t> Assemble(std::string_view source, uint16_t origin) {
  AssemblyResult result = AssembleProgram(source, origin);
  if (!result.error.empty()) {
    std::fprintf(stderr, "SPC700 assembly failed: %s\n", result.error.c_str());
    std::abort();
  }
  // The explicit move avoids a copy, as a member of a local variable is not moved on return by
  // itself.
  return std::move(result.bytes);
}

// Searches the forms by covered opcode, so $63 is found under BBS, whose entry holds only $03, and
// gives 3. The result is 0 when no form covers the opcode.
int EncodedLength(uint8_t opcode) {
  for (const Form& form : Forms()) {
    for (uint8_t covered : FormOpcodes(form)) {
      if (covered == opcode) return FormLength(form);
    }
  }
  return 0;
}

std::string OpcodeName(uint8_t opcode) {
  for (const Form& form : Forms()) {
    for (uint8_t covered : FormOpcodes(form)) {
      // The text is the general syntax from the table: $63 gives "BBS d.b,r" without saying which
      // bit. A form without operands gives the bare mnemonic, with no trailing space.
      if (covered == opcode) return form.operands.empty() ? form.mnemonic : form.mnemonic + " " + form.operands;
    }
  }
  return "?";
}

}  // namespace sorvel::test
