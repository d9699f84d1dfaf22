// The operations of the translated instructions, on a value in eax: the ALU
// rows, the shifts and rotations, the transfers and the word operations.
#include "spc700_translation.h"

#ifdef SORVEL_TRANSLATOR

namespace sorvel::translation {

void StretchTranslator::SetNz(Emitter& e, int r) { e.Mov(kZs, r); }

void StretchTranslator::SetNz16(Emitter& e) {
  e.Mov(kZs, RAX);
  e.Shr(kZs, 8);
  e.Test(RAX, RAX);
  e.Setcc(kNe, RCX);
  e.MovzxBR(RCX, RCX);
  e.Op(kOr, kZs, RCX);
}

void StretchTranslator::ClearHalfCarry(Emitter& e) { e.OpMemB(kAnd, Field(SORVEL_APU(psw)), static_cast<uint8_t>(~kFlagH)); }

void StretchTranslator::Binary(Emitter& e, int row, int reg) {
  switch (row) {
    case 0: e.Op(kOr, reg, RAX); SetNz(e, reg); break;
    case 1: e.Op(kAnd, reg, RAX); SetNz(e, reg); break;
    case 2: e.Op(kXor, reg, RAX); SetNz(e, reg); break;
    case 3:
      e.Mov(RDX, reg);
      e.Op(kSub, RDX, RAX);
      e.Setcc(kAe, kC);
      e.MovzxBR(kZs, RDX);
      break;
    case 4:  // C into the host carry, then one add with carry
      e.BtImm(kC, 0);
      e.OpB(kAdc, reg, RAX);
      e.Setcc(kB, kC);
      e.SetccMem(kO, Field(SORVEL_APU(overflow)));
      e.MovzxBR(reg, reg);
      SetNz(e, reg);
      ClearHalfCarry(e);
      break;
    case 5:  // borrow = not C
      e.OpImm(kCmp, kC, 1);
      e.OpB(kSbb, reg, RAX);
      e.Setcc(kAe, kC);
      e.SetccMem(kO, Field(SORVEL_APU(overflow)));
      e.MovzxBR(reg, reg);
      SetNz(e, reg);
      ClearHalfCarry(e);
      break;
    default:
      e.Mov(reg, RAX);
      SetNz(e, reg);
      break;
  }
}

void StretchTranslator::Unary(Emitter& e, int kind) {
  switch (kind) {
    case 0:  // ASL
      e.Mov(kC, RAX);
      e.Shr(kC, 7);
      e.Op(kAdd, RAX, RAX);
      e.MovzxBR(RAX, RAX);
      break;
    case 1:  // ROL
      e.Lea(RCX, {RAX, RAX, 1, 0});
      e.Op(kOr, RCX, kC);
      e.Shr(RAX, 7);
      e.Mov(kC, RAX);
      e.MovzxBR(RAX, RCX);
      break;
    case 2:  // LSR
      e.Mov(kC, RAX);
      e.OpImm(kAnd, kC, 1);
      e.Shr(RAX, 1);
      break;
    case 3:  // ROR
      e.Mov(RCX, kC);
      e.Shl(RCX, 7);
      e.Mov(kC, RAX);
      e.OpImm(kAnd, kC, 1);
      e.Shr(RAX, 1);
      e.Op(kOr, RAX, RCX);
      break;
    case 4:  // DEC
      e.OpImm(kSub, RAX, 1);
      e.MovzxBR(RAX, RAX);
      break;
    default:  // INC
      e.OpImm(kAdd, RAX, 1);
      e.MovzxBR(RAX, RAX);
      break;
  }
  SetNz(e, RAX);
}

void StretchTranslator::EmitOperation(Emitter& e, const Instruction& in) {
  const uint8_t op = in.op;
  const int low = op & 0x0F, high = op >> 4;
  const uint16_t word = static_cast<uint16_t>(in.op1 | (in.op2 << 8));
  switch (op) {
    case 0x00: case 0xBE: case 0xEF: case 0xFF: return;  // NOP, DAS (pc only), SLEEP, STOP
    case 0x60: e.MovImm(kC, 0); return;
    case 0x80: e.MovImm(kC, 1); return;
    case 0xED: e.OpImm(kXor, kC, 1); return;
    case 0xE0: e.StBImm(Field(SORVEL_APU(overflow)), 0); ClearHalfCarry(e); return;
    case 0xA0: e.OpMemB(kOr, Field(SORVEL_APU(psw)), kFlagI); return;
    case 0xC0: e.OpMemB(kAnd, Field(SORVEL_APU(psw)), static_cast<uint8_t>(~kFlagI)); return;
    // transfers
    case 0x5D: e.Mov(kX, kA); SetNz(e, kX); return;
    case 0x7D: e.Mov(kA, kX); SetNz(e, kA); return;
    case 0xDD: e.Mov(kA, kY); SetNz(e, kA); return;
    case 0xFD: e.Mov(kY, kA); SetNz(e, kY); return;
    case 0x9D: e.Mov(kX, kSp); SetNz(e, kX); return;
    case 0xBD: e.Mov(kSp, kX); return;
    // register increments and shifts
    case 0x3D: case 0x1D: case 0xFC: case 0xDC: case 0xBC: case 0x9C: {
      const int r = (op == 0x3D || op == 0x1D) ? kX : (op == 0xFC || op == 0xDC) ? kY : kA;
      const bool increment = op == 0x3D || op == 0xFC || op == 0xBC;
      e.OpImm(increment ? kAdd : kSub, r, 1);
      e.MovzxBR(r, r);
      SetNz(e, r);
      return;
    }
    case 0x1C: case 0x3C: case 0x5C: case 0x7C:
      e.Mov(RAX, kA);
      Unary(e, high >> 1);
      e.Mov(kA, RAX);
      return;
    case 0x9F:  // XCN A
      e.RolB(kA, 4);
      SetNz(e, kA);
      return;
    case 0xCF:  // MUL YA
      e.Mov(RAX, kA);
      e.Imul(RAX, kY);
      e.MovzxBR(kA, RAX);
      e.Mov(kY, RAX);
      e.Shr(kY, 8);
      SetNz16(e);
      return;
    // immediates into X and Y
    case 0xCD: Immediate(e, in, RAX); Binary(e, 7, kX); return;
    case 0x8D: Immediate(e, in, RAX); Binary(e, 7, kY); return;
    case 0xC8: Immediate(e, in, RAX); Binary(e, 3, kX); return;
    case 0xAD: Immediate(e, in, RAX); Binary(e, 3, kY); return;
    case 0xF8: LoadOperand(e, in, kDp); Binary(e, 7, kX); return;
    case 0xEB: LoadOperand(e, in, kDp); Binary(e, 7, kY); return;
    case 0x3E: LoadOperand(e, in, kDp); Binary(e, 3, kX); return;
    case 0x7E: LoadOperand(e, in, kDp); Binary(e, 3, kY); return;
    case 0xE9: LoadOperand(e, in, kAbs); Binary(e, 7, kX); return;
    case 0xEC: LoadOperand(e, in, kAbs); Binary(e, 7, kY); return;
    case 0x1E: LoadOperand(e, in, kAbs); Binary(e, 3, kX); return;
    case 0x5E: LoadOperand(e, in, kAbs); Binary(e, 3, kY); return;
    case 0xF9: LoadOperand(e, in, kDpY); Binary(e, 7, kX); return;
    case 0xFB: LoadOperand(e, in, kDpX); Binary(e, 7, kY); return;
    case 0xBF:  // MOV A,(X)+
      LoadOperand(e, in, kIndX);
      Binary(e, 7, kA);
      e.OpImm(kAdd, kX, 1);
      e.MovzxBR(kX, kX);
      return;
    // stores
    case 0xC4: e.Mov(RDX, kA); StoreOperand(e, in, kDp); return;
    case 0xD8: e.Mov(RDX, kX); StoreOperand(e, in, kDp); return;
    case 0xCB: e.Mov(RDX, kY); StoreOperand(e, in, kDp); return;
    case 0xC5: e.Mov(RDX, kA); StoreOperand(e, in, kAbs); return;
    case 0xC9: e.Mov(RDX, kX); StoreOperand(e, in, kAbs); return;
    case 0xCC: e.Mov(RDX, kY); StoreOperand(e, in, kAbs); return;
    case 0xD4: e.Mov(RDX, kA); StoreOperand(e, in, kDpX); return;
    case 0xDB: e.Mov(RDX, kY); StoreOperand(e, in, kDpX); return;
    case 0xD9: e.Mov(RDX, kX); StoreOperand(e, in, kDpY); return;
    case 0xD5: e.Mov(RDX, kA); StoreOperand(e, in, kAbsX); return;
    case 0xD6: e.Mov(RDX, kA); StoreOperand(e, in, kAbsY); return;
    case 0xC6: e.Mov(RDX, kA); StoreOperand(e, in, kIndX); return;
    case 0xC7: e.Mov(RDX, kA); StoreOperand(e, in, kIndDpX); return;
    case 0xD7: e.Mov(RDX, kA); StoreOperand(e, in, kIndDpY); return;
    case 0xAF:  // MOV (X)+,A
      e.Mov(RDX, kA);
      MemoryAddress(e, in, kIndX);
      e.StB(RamAt(RCX), RDX);
      e.OpImm(kAdd, kX, 1);
      e.MovzxBR(kX, kX);
      CheckStoreInStretch(e);
      return;
    case 0x8F: Immediate(e, in, RDX); StoreFixed(e, in.op2); return;
    case 0xFA:
      LoadFixed(e, in.op1);
      e.Mov(RDX, RAX);
      StoreFixed(e, in.op2);
      return;
    // the stack
    case 0x2D: e.Mov(RDX, kA); Push(e); return;
    case 0x4D: e.Mov(RDX, kX); Push(e); return;
    case 0x6D: e.Mov(RDX, kY); Push(e); return;
    case 0xAE: Pull(e); e.Mov(kA, RAX); return;
    case 0xCE: Pull(e); e.Mov(kX, RAX); return;
    case 0xEE: Pull(e); e.Mov(kY, RAX); return;
    // words on the direct page
    case 0xBA:  // MOVW YA,dp
      e.MovzxW(RAX, Ram(in.op1));
      e.MovzxBR(kA, RAX);
      e.Mov(kY, RAX);
      e.Shr(kY, 8);
      SetNz16(e);
      return;
    case 0xDA:  // MOVW dp,YA
      if (in.op1 == 0xF2) {
        e.StB(Ram(0xF2), kA);
        e.Mov(RDX, kY);
        StoreFixed(e, 0xF3);
        return;
      }
      e.Mov(RAX, kY);
      e.Shl(RAX, 8);
      e.Op(kOr, RAX, kA);
      e.StW(Ram(in.op1), RAX);
      return;
    case 0x3A: case 0x1A:  // INCW, DECW
      e.MovzxW(RAX, Ram(in.op1));
      e.OpImm(op == 0x3A ? kAdd : kSub, RAX, 1);
      e.MovzxWR(RAX, RAX);
      e.StW(Ram(in.op1), RAX);
      SetNz16(e);
      return;
    case 0x7A: case 0x9A: case 0x5A: {  // ADDW, SUBW, CMPW YA,dp
      e.Mov(RAX, kY);
      e.Shl(RAX, 8);
      e.Op(kOr, RAX, kA);  // ya
      e.MovzxW(RDX, Ram(in.op1));  // the word
      if (op == 0x7A) {
        e.OpW(kAdd, RAX, RDX);
        e.Setcc(kB, kC);
        e.SetccMem(kO, Field(SORVEL_APU(overflow)));
        ClearHalfCarry(e);
      } else if (op == 0x9A) {
        // H: bit 7 of YA differs from the word's and the result's
        e.Mov(RSI, RAX);
        e.OpW(kSub, RAX, RDX);
        e.Setcc(kAe, kC);
        e.SetccMem(kO, Field(SORVEL_APU(overflow)));
        e.Op(kXor, RDX, RSI);  // ya ^ w
        e.Mov(RDI, RAX);
        e.Op(kXor, RDI, RSI);  // ya ^ t
        e.Op(kAnd, RDX, RDI);
        e.OpImm(kAnd, RDX, 0x80);
        e.Shr(RDX, 4);  // bit 7 -> H, bit 3
        ClearHalfCarry(e);
        e.OpMemRegB(kOr, Field(SORVEL_APU(psw)), RDX);
      } else {
        e.Mov(RSI, RAX);
        e.OpW(kSub, RSI, RDX);
        e.Setcc(kAe, kC);
        e.MovzxWR(RAX, RSI);
        SetNz16(e);
        return;
      }
      e.MovzxWR(RAX, RAX);
      e.MovzxBR(kA, RAX);
      e.Mov(kY, RAX);
      e.Shr(kY, 8);
      SetNz16(e);
      return;
    }
    default:
      break;
  }
  // the A rows
  const bool aluRow = high == 0 || high == 2 || high == 4 || high == 6 || high == 8 || high == 0xA;
  const int row = high == 0xE || high == 0xF ? 7 : high >> 1;
  if ((aluRow || high == 0xE) && low >= 4 && low <= 8) {
    static constexpr int kModes[] = {kDp, kAbs, kIndX, kIndDpX, kImm};
    LoadOperand(e, in, kModes[low - 4]);
    Binary(e, row, kA);
    return;
  }
  if ((high & 1) && low >= 4 && low <= 7) {
    static constexpr int kModes[] = {kDpX, kAbsX, kAbsY, kIndDpY};
    LoadOperand(e, in, kModes[low - 4]);
    Binary(e, row, kA);
    return;
  }
  if (aluRow && low == 9) {  // dp(op2) op= dp(op1): the source is read first
    LoadFixed(e, in.op1);
    e.Mov(RSI, RAX);
    LoadFixed(e, in.op2);
    e.Mov(RDI, RAX);
    e.Mov(RAX, RSI);
    Binary(e, row, RDI);
    if (row != 3) {
      e.Mov(RDX, RDI);
      StoreFixed(e, in.op2);
    }
    return;
  }
  if ((high & 1) && high <= 0xB && low == 8) {  // dp(op2) op= #op1
    LoadFixed(e, in.op2);
    e.Mov(RDI, RAX);
    Immediate(e, in, RAX);
    Binary(e, row, RDI);
    if (row != 3) {
      e.Mov(RDX, RDI);
      StoreFixed(e, in.op2);
    }
    return;
  }
  if (low == 0x0B && !(high & 1)) {  // RMW dp
    LoadFixed(e, in.op1);
    Unary(e, high >> 1);
    e.Mov(RDX, RAX);
    StoreFixed(e, in.op1);
    return;
  }
  if (low == 0x0B) {  // RMW dp+X
    MemoryAddress(e, in, kDpX);
    e.MovzxB(RAX, RamAt(RCX));
    e.Mov(RSI, RCX);
    Unary(e, high >> 1);
    e.Mov(RCX, RSI);
    e.Mov(RDX, RAX);
    e.StB(RamAt(RCX), RDX);
    CheckStoreInStretch(e);
    return;
  }
  if (low == 0x0C) {  // RMW !abs
    LoadFixed(e, word);
    Unary(e, high >> 1);
    e.Mov(RDX, RAX);
    StoreFixed(e, word);
    return;
  }
  if (low == 0x02) {  // SET1 / CLR1 dp.bit
    const uint8_t mask = static_cast<uint8_t>(1u << (high >> 1));
    if (in.op1 >= 0xF0) {  // an I/O register: read, then written through its own path
      LoadFixed(e, in.op1);
      e.Mov(RDX, RAX);
      if (high & 1) e.OpImm(kAnd, RDX, static_cast<uint8_t>(~mask));
      else e.OpImm(kOr, RDX, mask);
      StoreFixed(e, in.op1);
    } else if (high & 1) {
      e.OpMemB(kAnd, Ram(in.op1), static_cast<uint8_t>(~mask));
    } else {
      e.OpMemB(kOr, Ram(in.op1), mask);
    }
    return;
  }
}

}  // namespace sorvel::translation

#endif  // SORVEL_TRANSLATOR
