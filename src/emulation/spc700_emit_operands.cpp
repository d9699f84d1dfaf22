// The operands of the translated instructions, by addressing pattern: fixed
// addresses (RAM and the I/O registers read and written inline), the computed
// addresses of the indexed and indirect modes with their tests, the stack.
#include "spc700_translation.h"

#ifdef SORVEL_TRANSLATOR

#include "memory_map.h"

namespace sorvel::translation {

// Emits the host code that brings an instruction's operands in and takes its results out.
// LoadOperand leaves a zero-extended byte in RAX, StoreOperand takes its value from RDX, and a
// computed address travels in RCX. Addresses known during translation choose their path then;
// computed ones are tested as the code runs, with the jumps gathered in pendingMapJumps_ and
// smcJumps_ until EmitInstruction binds them. The I/O test precedes the access, while the test for
// a store into the stretch follows it.
void StretchTranslator::Immediate(Emitter& e, const Instruction& in, int reg) {
  if (in.operandAtRunTime)
    e.MovzxB(reg, Ram(static_cast<uint16_t>(in.pc + 1)));
  else
    e.MovImm(reg, in.op1);
}

void StretchTranslator::LoadFixed(Emitter& e, uint32_t address) {
  e.MovzxB(RAX, Ram(static_cast<int32_t>(address)));
  // Reading a counter resets it, so the zero goes in after the byte is in RAX.
  if (address >= 0xFD && address <= 0xFF) e.StBImm(Ram(static_cast<int32_t>(address)), 0);
}

void StretchTranslator::StoreFixed(Emitter& e, uint32_t address) {
  if (address >= 0xFD && address <= 0xFF) return;  // the counters ignore writes
  if (address >= 0xF4 && address <= 0xF7) {
    e.StB(Field(SORVEL_APU(outPorts) + static_cast<int32_t>(address - 0xF4)), RDX);
  } else if (address == 0xF3) {
    // The DSP data port: a rewrite of an unchanged register that only acts on
    // change is skipped, as the register port does.
    e.MovzxB(RAX, Ram(0xF2));
    e.OpImm(kAnd, RAX, 0x7F);
    e.Mov(RCX, RAX);
    // RAX keeps the 7-bit register number as the index into dsp, and RCX its low nibble, which
    // picks the bit of the mask: register 0x14 tests bit 4, as 0x74 does. A clear bit skips the
    // comparison and goes to the cold path.
    e.OpImm(kAnd, RCX, 0x0F);
    e.MovImm(RSI, kVoiceRegistersActingOnChange);
    e.Bt(RSI, RCX);
    const size_t acts = e.Jcc(kAe);
    e.OpRegMemB(kCmp, RDX, {kUnit, RAX, 1, SORVEL_APU(dsp)});
    const size_t changed = e.Jcc(kNe);
    const size_t done = e.Here();
    Cold([this, acts, changed, done](Emitter& c) {
      // KON written with 0 keys nothing on; anything else goes to the port.
      c.Bind(acts, c.Here());
      c.OpImm(kCmp, RAX, kKeyOnRegister);
      const size_t other = c.Jcc(kNe);
      c.Test(RDX, RDX);
      c.JccTo(kE, done);
      c.Bind(other, c.Here());
      c.Bind(changed, c.Here());
      SpillVolatile(c);
      c.Mov64(RDI, kUnit);
      c.Mov(RSI, RDX);
      Call(c, reinterpret_cast<const void*>(&WriteDsp));
      ReloadVolatile(c);
      c.JmpTo(done);
    });
  } else {
    e.StB(Ram(static_cast<int32_t>(address)), RDX);
  }
}

void StretchTranslator::CheckPageOffset(Emitter& e) {
  e.OpImm(kCmp, RCX, 0xF0);
  OpcodeMapIf(e, kAe);
}

void StretchTranslator::CheckAddress(Emitter& e) {
  // One unsigned compare covers 0xF0 to 0xFF: 0xF0 becomes 0, while 0xEF wraps to a huge value and
  // passes.
  e.Lea(RAX, {RCX, -1, 1, -0xF0});
  e.OpImm(kCmp, RAX, 0x10);
  OpcodeMapIf(e, kB);
  e.OpImm(kCmp, RCX, kBootRomBase);
  OpcodeMapIf(e, kAe);
}

// The code bound to these jumps runs the whole instruction through the opcode map and rejoins
// after it, so the test has to precede any change the instruction makes.
void StretchTranslator::OpcodeMapIf(Emitter& e, Cond cc) { pendingMapJumps_.push_back(e.Jcc(cc)); }

// Expects the address just written in RCX. The jump leaves the stretch, so whatever else the
// instruction changes must be emitted before this.
void StretchTranslator::CheckStoreInStretch(Emitter& e) {
  e.Lea(RAX, {RCX, -1, 1, -static_cast<int32_t>(block_.start)});
  e.OpImm(kCmp, RAX, block_.length);
  smcJumps_.push_back(e.Jcc(kB));
}

// The end is exclusive: a stretch at 0xF8 of 8 bytes stops short of the stack page, one of 9 bytes
// reaches 0x100.
bool StretchTranslator::StackInStretch() const { return block_.start < 0x200 && block_.start + block_.length > 0x100; }

void StretchTranslator::PageOffset(Emitter& e, uint8_t op1, int index) {
  e.Lea(RCX, {index, -1, 1, op1});
  e.MovzxBR(RCX, RCX);
}

void StretchTranslator::DynamicAddress(Emitter& e, const Instruction& in, int mode) {
  const uint16_t word = static_cast<uint16_t>(in.op1 | (in.op2 << 8));
  switch (mode) {
    case kAbsX:
    case kAbsY:
      e.Lea(RCX, {mode == kAbsX ? kX : kY, -1, 1, word});
      e.MovzxWR(RCX, RCX);
      break;
    case kIndDpX:  // [dp+X]
      PageOffset(e, in.op1, kX);
      e.MovzxW(RCX, RamAt(RCX));
      break;
    case kIndDpY:  // [dp]+Y
      e.MovzxW(RCX, Ram(in.op1));
      e.Op(kAdd, RCX, kY);
      e.MovzxWR(RCX, RCX);
      break;
    default: break;
  }
}

void StretchTranslator::MemoryAddress(Emitter& e, const Instruction& in, int mode) {
  // A page offset is at most 0xFF, so a single compare finds the I/O registers; a full 16-bit
  // address also needs the boot ROM test.
  if (mode == kDpX || mode == kDpY || mode == kIndX) {
    PageOffset(e, mode == kIndX ? 0 : in.op1, mode == kDpY ? kY : kX);
    CheckPageOffset(e);
  } else {
    DynamicAddress(e, in, mode);
    CheckAddress(e);
  }
}

void StretchTranslator::LoadOperand(Emitter& e, const Instruction& in, int mode) {
  const uint16_t word = static_cast<uint16_t>(in.op1 | (in.op2 << 8));
  switch (mode) {
    case kImm: Immediate(e, in, RAX); break;
    case kDp: LoadFixed(e, in.op1); break;
    case kAbs: LoadFixed(e, word); break;
    default:
      MemoryAddress(e, in, mode);
      e.MovzxB(RAX, RamAt(RCX));
      break;
  }
}

void StretchTranslator::StoreOperand(Emitter& e, const Instruction& in, int mode) {
  const uint16_t word = static_cast<uint16_t>(in.op1 | (in.op2 << 8));
  switch (mode) {
    case kDp: StoreFixed(e, in.op1); break;
    case kAbs: StoreFixed(e, word); break;
    default:
      MemoryAddress(e, in, mode);
      e.StB(RamAt(RCX), RDX);
      CheckStoreInStretch(e);
      break;
  }
}

bool StretchTranslator::PushesReturnAddress(uint8_t op) { return op == 0x3F || op == 0x4F || (op & 0x0F) == 0x01; }

void StretchTranslator::PushReturnAddress(Emitter& e, uint16_t next) {
  // The high byte goes first, so the low byte ends up at the lower address.
  e.MovImm(RDX, next >> 8);
  Push(e);
  e.MovImm(RDX, next & 0xFF);
  Push(e);
}

void StretchTranslator::Push(Emitter& e) {
  e.StB(RamAt(kSp, 0x100), RDX);
  // RCX must take the address before the pointer moves, and the check waits until kSp is final
  // because its jump leaves the stretch. From 0x00 the pointer wraps to 0xFF.
  if (StackInStretch()) e.Lea(RCX, {kSp, -1, 1, 0x100});
  e.OpImm(kSub, kSp, 1);
  e.MovzxBR(kSp, kSp);
  if (StackInStretch()) CheckStoreInStretch(e);
}

void StretchTranslator::Pull(Emitter& e) {
  e.OpImm(kAdd, kSp, 1);
  e.MovzxBR(kSp, kSp);
  e.MovzxB(RAX, RamAt(kSp, 0x100));
}

}  // namespace sorvel::translation

#endif  // SORVEL_TRANSLATOR
