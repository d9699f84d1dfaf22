// Branches, jumps, calls and returns in translated code.
#include "spc700_translation.h"

#ifdef SORVEL_TRANSLATOR

namespace sorvel::translation {

bool StretchTranslator::EmitControl(Emitter& e, const Instruction& in, uint16_t next) {
  const uint16_t pc = in.pc;
  const uint8_t op = in.op;
  auto relative = [&](uint8_t displacement) { return static_cast<uint16_t>(next + static_cast<int8_t>(displacement)); };
  auto conditional = [&](Cond takenWhen, uint16_t target) {
    const size_t taken = e.Jcc(takenWhen);
    Count(e, next, true);
    Chain(e, next);
    e.Bind(taken, e.Here());
    Goto(e, pc, target);
  };
  const int low = op & 0x0F, high = op >> 4;
  if (low == 0x00 && (high & 1)) {
    const uint16_t target = relative(in.op1);
    switch (high) {
      case 0x1:
        e.TestImm(kZs, 0x80);
        conditional(kE, target);
        break;  // BPL
      case 0x3:
        e.TestImm(kZs, 0x80);
        conditional(kNe, target);
        break;  // BMI
      case 0x5:
        e.OpMemB(kCmp, Field(SORVEL_APU(overflow)), 0);
        conditional(kE, target);
        break;  // BVC
      case 0x7:
        e.OpMemB(kCmp, Field(SORVEL_APU(overflow)), 0);
        conditional(kNe, target);
        break;  // BVS
      case 0x9:
        e.Test(kC, kC);
        conditional(kE, target);
        break;  // BCC
      case 0xB:
        e.Test(kC, kC);
        conditional(kNe, target);
        break;  // BCS
      case 0xD:
        e.Test(kZs, kZs);
        conditional(kNe, target);
        break;  // BNE
      default:
        e.Test(kZs, kZs);
        conditional(kE, target);
        break;  // BEQ
    }
    return true;
  }
  if (low == 0x01) {  // TCALL n: to the vector at $FFDE - 2n, in the RAM under the boot ROM
    PushReturnAddress(e, next);
    e.MovzxW(RSI, Field(SORVEL_APU(extraRam) + 30 - 2 * high));
    GotoDynamic(e, pc, true);
    return true;
  }
  if (low == 0x03) {  // BBS/BBC dp.bit,rel
    LoadFixed(e, in.op1);
    e.BtImm(RAX, static_cast<uint8_t>(high >> 1));
    conditional((high & 1) ? kAe : kB, static_cast<uint16_t>(next + static_cast<int8_t>(in.op2)));
    return true;
  }
  switch (op) {
    case 0x2F: Goto(e, pc, relative(in.op1)); return true;  // BRA
    case 0x5F:                                              // JMP !abs
      if (in.operandAtRunTime) {
        e.MovzxW(RSI, Ram(static_cast<uint16_t>(pc + 1)));
        GotoDynamic(e, pc, true);
      } else {
        Goto(e, pc, static_cast<uint16_t>(in.op1 | (in.op2 << 8)));
      }
      return true;
    case 0x3F:  // CALL !abs
      PushReturnAddress(e, next);
      Goto(e, pc, static_cast<uint16_t>(in.op1 | (in.op2 << 8)));
      return true;
    case 0x4F:  // PCALL up: to $FF00 + up
      PushReturnAddress(e, next);
      Goto(e, pc, static_cast<uint16_t>(0xFF00 | in.op1));
      return true;
    case 0x6F:  // RET
      Pull(e);
      e.Mov(RSI, RAX);
      Pull(e);
      e.Shl(RAX, 8);
      e.Op(kOr, RSI, RAX);
      GotoDynamic(e, pc, true, kExitReturned);
      return true;
    case 0xFE:  // DBNZ Y,rel
      e.OpImm(kSub, kY, 1);
      e.MovzxBR(kY, kY);
      conditional(kNe, relative(in.op1));
      return true;
    case 0x6E:  // DBNZ dp,rel
      LoadFixed(e, in.op1);
      e.Lea(RDX, {RAX, -1, 1, -1});
      e.MovzxBR(RDX, RDX);
      StoreFixed(e, in.op1);
      e.Test(RDX, RDX);
      conditional(kNe, static_cast<uint16_t>(next + static_cast<int8_t>(in.op2)));
      return true;
    case 0x2E:  // CBNE dp,rel
      LoadFixed(e, in.op1);
      e.Op(kCmp, RAX, kA);
      conditional(kNe, static_cast<uint16_t>(next + static_cast<int8_t>(in.op2)));
      return true;
    case 0xDE:  // CBNE dp+X,rel
      MemoryAddress(e, in, kDpX);
      e.MovzxB(RAX, RamAt(RCX));
      {
        // an I/O offset: the map runs it and returns the next pc
        const std::vector<size_t> jumps = pendingMapJumps_;
        pendingMapJumps_.clear();
        e.Op(kCmp, RAX, kA);
        conditional(kNe, static_cast<uint16_t>(next + static_cast<int8_t>(in.op2)));
        const bool bulk = bulk_;
        Cold([this, jumps, pc, bulk](Emitter& c) {
          for (size_t at : jumps) c.Bind(at, c.Here());
          bulk_ = bulk;
          EmitFallbackCall(c, pc);
          c.Mov(RSI, RAX);
          GotoDynamic(c, pc, true);
        });
      }
      return true;
    default: return false;
  }
}

}  // namespace sorvel::translation

#endif  // SORVEL_TRANSLATOR
