// The operations of the translated instructions, on a value in eax: the ALU
// rows, the shifts and rotations, the transfers and the word operations.
#include "spc700_translation.h"

#ifdef SORVEL_TRANSLATOR

namespace sorvel::translation {

// Emits the computing part of each instruction on the cached registers. EmitOperation selects the
// operand path, hands the value in RAX to Binary or Unary, and moves a result to RDX when it has
// to be stored. The flags live apart: kC holds C as 0 or 1, kZs a byte whose bit 7 is N and whose
// being zero is Z, the overflow field V, and psw the half carry. Emits also calls EmitOperation as
// a probe, so a false return sends the instruction to the opcode map.
void StretchTranslator::SetNz(Emitter& e, int r) { e.Mov(kZs, r); }

// Folds a 16-bit result into the one byte kZs holds: the high byte supplies bit 7, and a 1 is
// or-ed in if any bit is set. 0x0080 gives 0x01, neither zero nor negative; 0x8000 gives 0x81. RAX
// must be zero-extended from 16 bits, since the test covers the upper bits too.
void StretchTranslator::SetNz16(Emitter& e) {
  e.Mov(kZs, RAX);
  e.Shr(kZs, 8);
  e.Test(RAX, RAX);
  e.Setcc(kNe, RCX);
  e.MovzxBR(RCX, RCX);
  e.Op(kOr, kZs, RCX);
}

void StretchTranslator::ClearHalfCarry(Emitter& e) {
  e.OpMemB(kAnd, Field(SORVEL_APU(psw)), static_cast<uint8_t>(~kFlagH));
}

void StretchTranslator::Binary(Emitter& e, const BinaryOperation& op, int reg) {
  using K = BinaryOperation;
  // A compare works on a copy, so the register keeps its value.
  const int result = op.keepsDestination ? RDX : reg;
  if (op.keepsDestination) e.Mov(RDX, reg);
  switch (op.kind) {
    case K::kMove: e.Mov(result, RAX); break;
    case K::kOr: e.Op(kOr, result, RAX); break;
    case K::kAnd: e.Op(kAnd, result, RAX); break;
    case K::kXor: e.Op(kXor, result, RAX); break;
    case K::kAdd:
    case K::kSubtract: {
      const bool add = op.kind == K::kAdd;
      // C into the host carry (an add), or the borrow, not C (a subtract);
      // then one 8-bit add or subtract, whose carry and overflow are the flags.
      if (op.carryIn) {
        // The host carry has to be set right before the operation that consumes it. Comparing kC
        // with 1 borrows when C is 0: 0x10 minus 0x01 gives 0x0F with C set and 0x0E with C clear.
        if (add)
          e.BtImm(kC, 0);
        else
          e.OpImm(kCmp, kC, 1);
      }
      e.OpB(add ? (op.carryIn ? kAdc : kAdd) : (op.carryIn ? kSbb : kSub), result, RAX);
      // Setcc leaves the host flags alone, so carry and overflow can both be read from the one
      // operation. After a subtract C means no borrow, hence kAe.
      if (op.setsCarry) e.Setcc(add ? kB : kAe, kC);
      if (op.setsOverflow) e.SetccMem(kO, Field(SORVEL_APU(overflow)));
      e.MovzxBR(result, result);
      break;
    }
    default: break;
  }
  SetNz(e, result);
  if (op.clearsHalfCarry) ClearHalfCarry(e);
}

void StretchTranslator::Unary(Emitter& e, const UnaryOperation& op) {
  using K = UnaryOperation;
  switch (op.kind) {
    case K::kShiftLeft:
      if (op.rotate) {
        // The old C has to enter bit 0 before kC is overwritten with bit 7. For 0x81 with C set,
        // RCX becomes 0x103, kC 1 and RAX 0x03.
        e.Lea(RCX, {RAX, RAX, 1, 0});
        e.Op(kOr, RCX, kC);
        e.Shr(RAX, 7);
        e.Mov(kC, RAX);
        e.MovzxBR(RAX, RCX);
      } else {
        e.Mov(kC, RAX);
        e.Shr(kC, 7);
        e.Op(kAdd, RAX, RAX);
        e.MovzxBR(RAX, RAX);
      }
      break;
    case K::kShiftRight:
      if (op.rotate) {
        // The old C moves to bit 7 of RCX before kC takes bit 0: 0x02 with C set gives 0x81 and C
        // clear.
        e.Mov(RCX, kC);
        e.Shl(RCX, 7);
      }
      e.Mov(kC, RAX);
      e.OpImm(kAnd, kC, 1);
      e.Shr(RAX, 1);
      if (op.rotate) e.Op(kOr, RAX, RCX);
      break;
    case K::kIncrement:
    case K::kDecrement:
      e.OpImm(op.kind == K::kIncrement ? kAdd : kSub, RAX, 1);
      e.MovzxBR(RAX, RAX);
      break;
    default: break;
  }
  SetNz(e, RAX);
}

bool StretchTranslator::EmitOperation(Emitter& e, const Instruction& in) {
  const uint8_t op = in.op;
  // The operation, as the opcode map names it.
  const spc700::shapes::Shape& shape = spc700::ShapeOf(op);
  const BinaryOperation& binary = shape.binary;
  const UnaryOperation& unary = shape.unary;
  const bool writesBack = shape.access == spc700::shapes::Access::kModify;
  const int low = op & 0x0F, high = op >> 4;
  const uint16_t word = static_cast<uint16_t>(in.op1 | (in.op2 << 8));
  // The single opcodes come first because the row tests below would also match some of them: 0xCB,
  // a store of Y, has the low nibble of a read-modify-write.
  switch (op) {
    case 0x00:
    case 0xBE:
    case 0xEF:
    case 0xFF: return true;  // NOP, DAS (pc only), SLEEP, STOP
    case 0x60: e.MovImm(kC, 0); return true;
    case 0x80: e.MovImm(kC, 1); return true;
    case 0xED: e.OpImm(kXor, kC, 1); return true;
    case 0xE0:
      // This opcode clears H as well as V.
      e.StBImm(Field(SORVEL_APU(overflow)), 0);
      ClearHalfCarry(e);
      return true;
    case 0xA0: e.OpMemB(kOr, Field(SORVEL_APU(psw)), kFlagI); return true;
    case 0xC0: e.OpMemB(kAnd, Field(SORVEL_APU(psw)), static_cast<uint8_t>(~kFlagI)); return true;
    // transfers
    case 0x5D:
      e.Mov(kX, kA);
      SetNz(e, kX);
      return true;
    case 0x7D:
      e.Mov(kA, kX);
      SetNz(e, kA);
      return true;
    case 0xDD:
      e.Mov(kA, kY);
      SetNz(e, kA);
      return true;
    case 0xFD:
      e.Mov(kY, kA);
      SetNz(e, kY);
      return true;
    case 0x9D:
      e.Mov(kX, kSp);
      SetNz(e, kX);
      return true;
    // A move into the stack pointer leaves N and Z unchanged, unlike the transfers above.
    case 0xBD: e.Mov(kSp, kX); return true;
    // register increments and shifts
    case 0x3D:
    case 0x1D:
    case 0xFC:
    case 0xDC:
    case 0xBC:
    case 0x9C: {
      const int r = (op == 0x3D || op == 0x1D) ? kX : (op == 0xFC || op == 0xDC) ? kY : kA;
      e.OpImm(unary.kind == UnaryOperation::kIncrement ? kAdd : kSub, r, 1);
      e.MovzxBR(r, r);
      SetNz(e, r);
      return true;
    }
    case 0x1C:
    case 0x3C:
    case 0x5C:
    case 0x7C:
      e.Mov(RAX, kA);
      Unary(e, unary);
      e.Mov(kA, RAX);
      return true;
    case 0x9F:  // XCN A
      // Rotating by four swaps the nibbles: 0x2F becomes 0xF2.
      e.RolB(kA, 4);
      SetNz(e, kA);
      return true;
    case 0xCF:  // MUL YA
      // The product is at most 0xFE01, so it fits 16 bits: 0x20 times 0x10 is 0x0200, which leaves
      // 0x00 in A and 0x02 in Y.
      e.Mov(RAX, kA);
      e.Imul(RAX, kY);
      e.MovzxBR(kA, RAX);
      e.Mov(kY, RAX);
      e.Shr(kY, 8);
      SetNz16(e);
      return true;
    // immediates into X and Y
    case 0xCD:
      Immediate(e, in, RAX);
      Binary(e, binary, kX);
      return true;
    case 0x8D:
      Immediate(e, in, RAX);
      Binary(e, binary, kY);
      return true;
    case 0xC8:
      Immediate(e, in, RAX);
      Binary(e, binary, kX);
      return true;
    case 0xAD:
      Immediate(e, in, RAX);
      Binary(e, binary, kY);
      return true;
    case 0xF8:
      LoadOperand(e, in, kDp);
      Binary(e, binary, kX);
      return true;
    case 0xEB:
      LoadOperand(e, in, kDp);
      Binary(e, binary, kY);
      return true;
    case 0x3E:
      LoadOperand(e, in, kDp);
      Binary(e, binary, kX);
      return true;
    case 0x7E:
      LoadOperand(e, in, kDp);
      Binary(e, binary, kY);
      return true;
    case 0xE9:
      LoadOperand(e, in, kAbs);
      Binary(e, binary, kX);
      return true;
    case 0xEC:
      LoadOperand(e, in, kAbs);
      Binary(e, binary, kY);
      return true;
    case 0x1E:
      LoadOperand(e, in, kAbs);
      Binary(e, binary, kX);
      return true;
    case 0x5E:
      LoadOperand(e, in, kAbs);
      Binary(e, binary, kY);
      return true;
    case 0xF9:
      LoadOperand(e, in, kDpY);
      Binary(e, binary, kX);
      return true;
    case 0xFB:
      LoadOperand(e, in, kDpX);
      Binary(e, binary, kY);
      return true;
    case 0xBF:  // MOV A,(X)+
      LoadOperand(e, in, kIndX);
      Binary(e, binary, kA);
      // If the address turned out to be I/O, the opcode map has run the whole instruction and
      // control rejoins after this increment, so X advances once.
      e.OpImm(kAdd, kX, 1);
      e.MovzxBR(kX, kX);
      return true;
    // stores
    case 0xC4:
      e.Mov(RDX, kA);
      StoreOperand(e, in, kDp);
      return true;
    case 0xD8:
      e.Mov(RDX, kX);
      StoreOperand(e, in, kDp);
      return true;
    case 0xCB:
      e.Mov(RDX, kY);
      StoreOperand(e, in, kDp);
      return true;
    case 0xC5:
      e.Mov(RDX, kA);
      StoreOperand(e, in, kAbs);
      return true;
    case 0xC9:
      e.Mov(RDX, kX);
      StoreOperand(e, in, kAbs);
      return true;
    case 0xCC:
      e.Mov(RDX, kY);
      StoreOperand(e, in, kAbs);
      return true;
    case 0xD4:
      e.Mov(RDX, kA);
      StoreOperand(e, in, kDpX);
      return true;
    case 0xDB:
      e.Mov(RDX, kY);
      StoreOperand(e, in, kDpX);
      return true;
    case 0xD9:
      e.Mov(RDX, kX);
      StoreOperand(e, in, kDpY);
      return true;
    case 0xD5:
      e.Mov(RDX, kA);
      StoreOperand(e, in, kAbsX);
      return true;
    case 0xD6:
      e.Mov(RDX, kA);
      StoreOperand(e, in, kAbsY);
      return true;
    case 0xC6:
      e.Mov(RDX, kA);
      StoreOperand(e, in, kIndX);
      return true;
    case 0xC7:
      e.Mov(RDX, kA);
      StoreOperand(e, in, kIndDpX);
      return true;
    case 0xD7:
      e.Mov(RDX, kA);
      StoreOperand(e, in, kIndDpY);
      return true;
    case 0xAF:  // MOV (X)+,A
      e.Mov(RDX, kA);
      MemoryAddress(e, in, kIndX);
      e.StB(RamAt(RCX), RDX);
      // X advances before the check, whose jump skips the rest of the stretch; placed after it,
      // the increment would be lost when the store hits this stretch.
      e.OpImm(kAdd, kX, 1);
      e.MovzxBR(kX, kX);
      CheckStoreInStretch(e);
      return true;
    case 0x8F:
      // The first operand byte is the value and the second the address.
      Immediate(e, in, RDX);
      StoreFixed(e, in.op2);
      return true;
    case 0xFA:
      LoadFixed(e, in.op1);
      e.Mov(RDX, RAX);
      StoreFixed(e, in.op2);
      return true;
    // the stack
    case 0x2D:
      e.Mov(RDX, kA);
      Push(e);
      return true;
    case 0x4D:
      e.Mov(RDX, kX);
      Push(e);
      return true;
    case 0x6D:
      e.Mov(RDX, kY);
      Push(e);
      return true;
    case 0xAE:
      Pull(e);
      e.Mov(kA, RAX);
      return true;
    case 0xCE:
      Pull(e);
      e.Mov(kX, RAX);
      return true;
    case 0xEE:
      Pull(e);
      e.Mov(kY, RAX);
      return true;
    // words on the direct page
    case 0xBA:  // MOVW YA,dp
      // A two-byte shape passes AddressesInline only if both bytes lie below 0xF0, so a plain
      // 16-bit read touches no I/O register.
      e.MovzxW(RAX, Ram(in.op1));
      e.MovzxBR(kA, RAX);
      e.Mov(kY, RAX);
      e.Shr(kY, 8);
      SetNz16(e);
      return true;
    case 0xDA:  // MOVW dp,YA
      if (in.op1 == 0xF2) {
        // The register number must reach RAM first, because StoreFixed reads 0xF2 to find which
        // DSP register the value in RDX is compared with.
        e.StB(Ram(0xF2), kA);
        e.Mov(RDX, kY);
        StoreFixed(e, 0xF3);
        return true;
      }
      e.Mov(RAX, kY);
      e.Shl(RAX, 8);
      e.Op(kOr, RAX, kA);
      e.StW(Ram(in.op1), RAX);
      return true;
    case 0x3A:
    case 0x1A:  // INCW, DECW
      e.MovzxW(RAX, Ram(in.op1));
      e.OpImm(op == 0x3A ? kAdd : kSub, RAX, 1);
      // Wraps 0xFFFF to 0 and clears the upper bits, which SetNz16 would otherwise count as
      // nonzero.
      e.MovzxWR(RAX, RAX);
      e.StW(Ram(in.op1), RAX);
      SetNz16(e);
      return true;
    case 0x7A:
    case 0x9A:
    case 0x5A: {  // ADDW, SUBW, CMPW YA,dp: one 16-bit add or subtract, whose carry and overflow are the flags
      const WordOperation& word = shape.word;
      const bool add = word.kind == WordOperation::kAdd;
      e.Mov(RAX, kY);
      e.Shl(RAX, 8);
      e.Op(kOr, RAX, kA);          // ya
      e.MovzxW(RDX, Ram(in.op1));  // the word
      e.Mov(RSI, RAX);
      e.OpW(add ? kAdd : kSub, RAX, RDX);
      if (word.setsCarry) e.Setcc(add ? kB : kAe, kC);
      if (word.setsOverflow) e.SetccMem(kO, Field(SORVEL_APU(overflow)));
      // Clearing H changes the host flags, so it waits until carry and overflow are stored. It
      // also precedes the or below, which can set H but not clear it.
      if (word.clearsHalfCarry) ClearHalfCarry(e);
      if (word.halfCarryFromBit7) {
        // H is set when YA differs in bit 7 from both the word and the result: 0x0100 minus 0x0080
        // is 0x0080, both differences have bit 7 set, and 0x80 shifted by 4 gives 0x08.
        e.Op(kXor, RDX, RSI);  // ya ^ w
        e.Mov(RDI, RAX);
        e.Op(kXor, RDI, RSI);  // ya ^ t
        e.Op(kAnd, RDX, RDI);
        e.OpImm(kAnd, RDX, 0x80);
        e.Shr(RDX, 4);  // bit 7 -> H, bit 3
        e.OpMemRegB(kOr, Field(SORVEL_APU(psw)), RDX);
      }
      e.MovzxWR(RAX, RAX);
      if (!word.keepsDestination) {
        e.MovzxBR(kA, RAX);
        e.Mov(kY, RAX);
        e.Shr(kY, 8);
      }
      SetNz16(e);
      return true;
    }
    default: break;
  }
  // the A rows
  const bool aluRow = high == 0 || high == 2 || high == 4 || high == 6 || high == 8 || high == 0xA;
  // The low nibble selects the mode: 0x87 takes entry 3, kIndDpX. Row 0xE loads A; the stores of
  // row 0xC were taken by the switch.
  if ((aluRow || high == 0xE) && low >= 4 && low <= 8) {
    static constexpr int kModes[] = {kDp, kAbs, kIndX, kIndDpX, kImm};
    LoadOperand(e, in, kModes[low - 4]);
    Binary(e, binary, kA);
    return true;
  }
  if ((high & 1) && low >= 4 && low <= 7) {
    static constexpr int kModes[] = {kDpX, kAbsX, kAbsY, kIndDpY};
    LoadOperand(e, in, kModes[low - 4]);
    Binary(e, binary, kA);
    return true;
  }
  if (aluRow && low == 9) {  // dp(op2) op= dp(op1): the source is read first
    LoadFixed(e, in.op1);
    // Each LoadFixed overwrites RAX, so the operands wait in RSI and RDI until Binary needs the
    // source back in RAX. With the same counter as both operands, the second read gives 0.
    e.Mov(RSI, RAX);
    LoadFixed(e, in.op2);
    e.Mov(RDI, RAX);
    e.Mov(RAX, RSI);
    Binary(e, binary, RDI);
    if (writesBack) {
      e.Mov(RDX, RDI);
      StoreFixed(e, in.op2);
    }
    return true;
  }
  if ((high & 1) && high <= 0xB && low == 8) {  // dp(op2) op= #op1
    LoadFixed(e, in.op2);
    e.Mov(RDI, RAX);
    Immediate(e, in, RAX);
    Binary(e, binary, RDI);
    if (writesBack) {
      e.Mov(RDX, RDI);
      StoreFixed(e, in.op2);
    }
    return true;
  }
  if (low == 0x0B && !(high & 1)) {  // RMW dp
    LoadFixed(e, in.op1);
    Unary(e, unary);
    e.Mov(RDX, RAX);
    StoreFixed(e, in.op1);
    return true;
  }
  if (low == 0x0B) {  // RMW dp+X
    MemoryAddress(e, in, kDpX);
    e.MovzxB(RAX, RamAt(RCX));
    // The rotates in Unary use RCX as scratch, so the address waits in RSI and comes back for the
    // store and the check after it.
    e.Mov(RSI, RCX);
    Unary(e, unary);
    e.Mov(RCX, RSI);
    e.Mov(RDX, RAX);
    e.StB(RamAt(RCX), RDX);
    CheckStoreInStretch(e);
    return true;
  }
  if (low == 0x0C) {  // RMW !abs
    LoadFixed(e, word);
    Unary(e, unary);
    e.Mov(RDX, RAX);
    StoreFixed(e, word);
    return true;
  }
  if (low == 0x02) {  // SET1 / CLR1 dp.bit
    // The upper three bits of the opcode number the bit and bit 4 chooses clear over set: 0x72 has
    // high 7, so mask 0x08 is cleared.
    const uint8_t mask = static_cast<uint8_t>(1u << (high >> 1));
    if (in.op1 >= 0xF0) {  // an I/O register: read, then written through its own path
      LoadFixed(e, in.op1);
      e.Mov(RDX, RAX);
      if (high & 1)
        e.OpImm(kAnd, RDX, static_cast<uint8_t>(~mask));
      else
        e.OpImm(kOr, RDX, mask);
      StoreFixed(e, in.op1);
    } else if (high & 1) {
      // Plain RAM is changed in one memory operation, and kZs is left alone, so N and Z survive.
      e.OpMemB(kAnd, Ram(in.op1), static_cast<uint8_t>(~mask));
    } else {
      e.OpMemB(kOr, Ram(in.op1), mask);
    }
    return true;
  }
  return false;
}

}  // namespace sorvel::translation

#endif  // SORVEL_TRANSLATOR
