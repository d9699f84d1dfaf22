// What the translator needs to know of each SPC700 instruction without running
// it: its length, where its memory operand's address is and what it does
// there, and whether it can send control elsewhere or select another direct
// page. Read from the opcode map itself: the map is expanded once more here,
// with every addressing pattern standing for its shape instead of its handler,
// so an instruction's shape is that of the pattern that runs it.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>

#include "spc700_algorithms.h"

namespace sorvel::spc700::shapes {

// Where the address of the memory operand comes from.
enum class Address : uint8_t {
  kNone,       // no memory operand (registers, the stack, an immediate)
  kDirect1,    // the direct-page offset in operand byte 1
  kDirect2,    // the direct-page offset in operand byte 2 (dp,dp and dp,#imm destinations)
  kAbsolute,   // the word in operand bytes 1 and 2
  kMemoryBit,  // the low 13 bits of that word (mem.bit)
  kComputed,   // from a register or a pointer (indexed and indirect modes)
};

enum class Access : uint8_t { kNone, kRead, kWrite, kModify };

struct Shape {
  uint8_t length = 1;
  Address address = Address::kNone;
  Access access = Access::kNone;
  uint8_t bytes = 1;          // bytes of the memory operand: 2 for the word operations
  bool immediate = false;     // operand byte 1 is an immediate value
  bool readsDirect1 = false;  // besides, reads the direct-page byte operand byte 1 names (dp,dp)
  bool transfers = false;     // may continue anywhere but the next instruction
  bool changesPage = false;   // may select the other direct page
  BinaryOperation binary{};   // the two-operand operation, where it is one of those described
  UnaryOperation unary{};     // the same for the one-operand operations
  WordOperation word{};       // and for the word operations on YA
};

constexpr Shape Of(uint8_t length, Address address = Address::kNone, Access access = Access::kNone) {
  Shape shape;
  shape.length = length;
  shape.address = address;
  shape.access = access;
  return shape;
}
constexpr Shape Word(Shape shape) {
  shape.bytes = 2;
  return shape;
}
constexpr Shape WithImmediate(Shape shape) {
  shape.immediate = true;
  return shape;
}
constexpr Shape FromDirect1(Shape shape) {
  shape.readsDirect1 = true;
  return shape;
}
constexpr Shape Jumps(Shape shape) {
  shape.transfers = true;
  return shape;
}
constexpr Shape PageChange(Shape shape) {
  shape.changesPage = true;
  return shape;
}

// The map's names, as the patterns take them: the registers and flags of a
// core (the operations are instantiated on it, never run), the operation and
// condition types, the conditions.
struct Core {
  uint8_t a, x, y, sp, psw, carry, zeroSign, overflow;
  uint16_t directPage;
};
using Unit = Core;
using Register = uint8_t Core::*;
using BinaryOp = uint8_t (*)(Core&, uint8_t a, uint8_t b);
using UnaryOp = uint8_t (*)(Core&, uint8_t value);
using WordOp = uint16_t (*)(Core&, uint16_t ya, uint16_t word);
using UnaryWordOp = uint16_t (*)(Core&, uint16_t word);
using ImpliedOp = void (*)(Core&);
using Condition = bool (*)(const Core&);
inline bool Always(const Core&) { return true; }
inline bool Plus(const Core&) { return true; }
inline bool Minus(const Core&) { return true; }
inline bool OverflowClear(const Core&) { return true; }
inline bool OverflowSet(const Core&) { return true; }
inline bool CarryClear(const Core&) { return true; }
inline bool CarrySet(const Core&) { return true; }
inline bool NotZero(const Core&) { return true; }
inline bool Zero(const Core&) { return true; }

// The description of an operation the map names (spc700_algorithms.h); kNone
// for the others (TSET1, TCLR1, XCN, DAA, the word operations). Chosen by the
// operation as a template argument, so the choice never compares addresses.
template <BinaryOp>
constexpr BinaryOperation kBinaryOf{};
template <>
constexpr BinaryOperation kBinaryOf<&Ld<Core>> = kLdOperation;
template <>
constexpr BinaryOperation kBinaryOf<&Or<Core>> = kOrOperation;
template <>
constexpr BinaryOperation kBinaryOf<&And<Core>> = kAndOperation;
template <>
constexpr BinaryOperation kBinaryOf<&Eor<Core>> = kEorOperation;
template <>
constexpr BinaryOperation kBinaryOf<&Adc<Core>> = kAdcOperation;
template <>
constexpr BinaryOperation kBinaryOf<&Sbc<Core>> = kSbcOperation;
template <>
constexpr BinaryOperation kBinaryOf<&Cmp<Core>> = kCmpOperation;

template <UnaryOp>
constexpr UnaryOperation kUnaryOf{};
template <>
constexpr UnaryOperation kUnaryOf<&Asl<Core>> = kAslOperation;
template <>
constexpr UnaryOperation kUnaryOf<&Rol<Core>> = kRolOperation;
template <>
constexpr UnaryOperation kUnaryOf<&Lsr<Core>> = kLsrOperation;
template <>
constexpr UnaryOperation kUnaryOf<&Ror<Core>> = kRorOperation;
template <>
constexpr UnaryOperation kUnaryOf<&Inc<Core>> = kIncOperation;
template <>
constexpr UnaryOperation kUnaryOf<&Dec<Core>> = kDecOperation;

template <WordOp>
constexpr WordOperation kWordOf{};
template <>
constexpr WordOperation kWordOf<&Ldw<Core>> = kLdwOperation;
template <>
constexpr WordOperation kWordOf<&Addw<Core>> = kAddwOperation;
template <>
constexpr WordOperation kWordOf<&Subw<Core>> = kSubwOperation;
template <>
constexpr WordOperation kWordOf<&Cmpw<Core>> = kCmpwOperation;

template <WordOp Op>
constexpr Shape Operating(Shape shape) {
  shape.word = kWordOf<Op>;
  return shape;
}
template <BinaryOp Op>
constexpr Shape Operating(Shape shape) {
  shape.binary = kBinaryOf<Op>;
  return shape;
}
template <UnaryOp Op>
constexpr Shape Operating(Shape shape) {
  shape.unary = kUnaryOf<Op>;
  return shape;
}

// ---- the patterns of spc700_patterns.inc, one shape each ----

template <BinaryOp Op, Register>
constexpr Shape ImmediateRead = Operating<Op>(WithImmediate(Of(2)));
template <BinaryOp Op, Register>
constexpr Shape DirectRead = Operating<Op>(Of(2, Address::kDirect1, Access::kRead));
template <BinaryOp Op, Register, Register>
constexpr Shape DirectIndexedRead = Operating<Op>(Of(2, Address::kComputed, Access::kRead));
template <BinaryOp Op, Register>
constexpr Shape AbsoluteRead = Operating<Op>(Of(3, Address::kAbsolute, Access::kRead));
template <BinaryOp Op, Register>
constexpr Shape AbsoluteIndexedRead = Operating<Op>(Of(3, Address::kComputed, Access::kRead));
template <BinaryOp Op>
constexpr Shape IndirectRead = Operating<Op>(Of(1, Address::kComputed, Access::kRead));
template <BinaryOp Op>
constexpr Shape IndirectIncrementRead = Operating<Op>(Of(1, Address::kComputed, Access::kRead));
template <BinaryOp Op>
constexpr Shape IndexedIndirectRead = Operating<Op>(Of(2, Address::kComputed, Access::kRead));
template <BinaryOp Op>
constexpr Shape IndirectIndexedRead = Operating<Op>(Of(2, Address::kComputed, Access::kRead));

template <Register>
constexpr Shape DirectWrite = Of(2, Address::kDirect1, Access::kWrite);
template <Register, Register>
constexpr Shape DirectIndexedWrite = Of(2, Address::kComputed, Access::kWrite);
template <Register>
constexpr Shape AbsoluteWrite = Of(3, Address::kAbsolute, Access::kWrite);
template <Register>
constexpr Shape AbsoluteIndexedWrite = Of(3, Address::kComputed, Access::kWrite);
constexpr Shape IndirectWrite = Of(1, Address::kComputed, Access::kWrite);
constexpr Shape IndirectIncrementWrite = Of(1, Address::kComputed, Access::kWrite);
constexpr Shape IndexedIndirectWrite = Of(2, Address::kComputed, Access::kWrite);
constexpr Shape IndirectIndexedWrite = Of(2, Address::kComputed, Access::kWrite);
constexpr Shape DirectImmediateWrite = WithImmediate(Of(3, Address::kDirect2, Access::kWrite));
constexpr Shape DirectDirectWrite = FromDirect1(Of(3, Address::kDirect2, Access::kWrite));

template <BinaryOp Op, bool WritesBack>
constexpr Shape DirectDirectModify = Operating<Op>(FromDirect1(Of(3, Address::kDirect2,
                                                                  WritesBack ? Access::kModify : Access::kRead)));
template <BinaryOp Op, bool WritesBack>
constexpr Shape DirectImmediateModify = Operating<Op>(WithImmediate(Of(3, Address::kDirect2,
                                                                       WritesBack ? Access::kModify : Access::kRead)));
template <BinaryOp Op, bool WritesBack>
constexpr Shape IndirectIndirectModify = Operating<Op>(Of(1, Address::kComputed,
                                                          WritesBack ? Access::kModify : Access::kRead));

template <UnaryOp Op, Register>
constexpr Shape ImpliedModify = Operating<Op>(Of(1));
template <UnaryOp Op>
constexpr Shape DirectModify = Operating<Op>(Of(2, Address::kDirect1, Access::kModify));
template <UnaryOp Op>
constexpr Shape DirectIndexedModify = Operating<Op>(Of(2, Address::kComputed, Access::kModify));
template <UnaryOp Op>
constexpr Shape AbsoluteModify = Operating<Op>(Of(3, Address::kAbsolute, Access::kModify));
template <BinaryOp Op>
constexpr Shape AbsoluteTestModify = Operating<Op>(Of(3, Address::kAbsolute, Access::kModify));

template <Register, Register, bool>
constexpr Shape Transfer = Of(1);

template <WordOp Op>
constexpr Shape DirectWordRead = Operating<Op>(Word(Of(2, Address::kDirect1, Access::kRead)));
template <UnaryWordOp>
constexpr Shape DirectWordModify = Word(Of(2, Address::kDirect1, Access::kModify));
constexpr Shape DirectWordWrite = Word(Of(2, Address::kDirect1, Access::kWrite));

template <int, bool>
constexpr Shape DirectBitWrite = Of(2, Address::kDirect1, Access::kModify);
template <CarryBitOp>
constexpr Shape AbsoluteBitCarry = Of(3, Address::kMemoryBit, Access::kRead);
constexpr Shape AbsoluteBitStoreCarry = Of(3, Address::kMemoryBit, Access::kModify);
constexpr Shape AbsoluteBitInvert = Of(3, Address::kMemoryBit, Access::kModify);

template <Condition>
constexpr Shape Branch = Jumps(Of(2));
template <int, bool>
constexpr Shape BranchBit = Jumps(Of(3, Address::kDirect1, Access::kRead));
template <bool Indexed>
constexpr Shape CompareBranch = Jumps(Of(3, Indexed ? Address::kComputed : Address::kDirect1, Access::kRead));
constexpr Shape DecrementBranchDirect = Jumps(Of(3, Address::kDirect1, Access::kModify));
constexpr Shape DecrementBranchY = Jumps(Of(2));

template <ImpliedOp>
constexpr Shape Implied = Of(1);
template <bool>
constexpr Shape SetDirectPageFlag = PageChange(Of(1));
template <Register>
constexpr Shape PushRegister = Of(1);
template <Register>
constexpr Shape PullRegister = Of(1);
constexpr Shape PushStatus = Of(1);
constexpr Shape PullStatus = PageChange(Of(1));

constexpr Shape JumpAbsolute = Jumps(Of(3));
constexpr Shape JumpIndexedIndirect = Jumps(Of(3));
constexpr Shape CallAbsolute = Jumps(Of(3));
constexpr Shape CallUpperPage = Jumps(Of(2));
template <int>
constexpr Shape TableCall = Jumps(Of(1));
constexpr Shape SoftwareInterrupt = Jumps(Of(1));
constexpr Shape Return = Jumps(Of(1));
constexpr Shape ReturnFromInterrupt = PageChange(Jumps(Of(1)));

#define SORVEL_SPC700_NO_HANDLER_TABLE
#include "spc700_opcode_map.inc"
#undef SORVEL_SPC700_NO_HANDLER_TABLE

#define SORVEL_SPC700_SHAPE_ENTRY(code, ...) __VA_ARGS__,
inline constexpr Shape kShapes[] = {SORVEL_SPC700_OPCODE_MAP(SORVEL_SPC700_SHAPE_ENTRY)};
#undef SORVEL_SPC700_SHAPE_ENTRY
static_assert(std::size(kShapes) == 256, "one shape for every opcode byte");

}  // namespace sorvel::spc700::shapes

namespace sorvel::spc700 {

// The shape of the instruction with this opcode.
constexpr const shapes::Shape& ShapeOf(uint8_t opcode) { return shapes::kShapes[opcode]; }

}  // namespace sorvel::spc700
