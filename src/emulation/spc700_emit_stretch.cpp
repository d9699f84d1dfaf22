// One stretch: the source checks at its entry, the two copies of its body (one
// that takes its whole count at entry, one that counts instruction by
// instruction), the counting and chaining between stretches, and which
// instructions and operands the translation covers at all.
#include "spc700_translation.h"

#ifdef SORVEL_TRANSLATOR

#include <cstring>

namespace sorvel::translation {

int StretchTranslator::RunTimeOperandBytes(const Instruction& in) {
  if (!in.operandAtRunTime) return 0;
  return in.op == 0x5F ? 2 : 1;
}

bool StretchTranslator::OperandCanBeRead(uint8_t op) { return op == 0x5F || spc700::ShapeOf(op).immediate; }

bool StretchTranslator::TranslateWritable(const SoundUnit& unit, uint16_t start, bool operandsAtRunTime, size_t from,
                                          size_t limit, size_t& entry, size_t& codeEnd) {
  const uint8_t* ram = unit.apu.ram;
  std::vector<Instruction> list;
  uint32_t at = start;
  int bytes = 0;
  while (static_cast<int>(list.size()) < kMaxInstructions) {
    const uint8_t op = ram[at];
    const int length = InstructionLength(op);
    if (!Translatable(at, length) || bytes + length > kMaxBytes) break;
    list.push_back({static_cast<uint16_t>(at), op, ram[(at + 1) & 0xFFFF], ram[(at + 2) & 0xFFFF], length,
                    operandsAtRunTime && OperandCanBeRead(op)});
    bytes += length;
    at += static_cast<uint32_t>(length);
    if (TransfersControl(op) || ChangesDirectPage(op) || !Native(list.back())) break;
  }
  if (list.empty()) return false;
  // The bytes the entry checks compare: all but the operands read at run time.
  std::array<bool, kMaxBytes> checked;
  checked.fill(true);
  for (const Instruction& in : list)
    for (int k = 0; k < RunTimeOperandBytes(in); ++k) checked[in.pc + 1 + k - start] = false;
  // A store to a fixed address inside the stretch ends it right after, unless
  // all it reaches are operands read at run time.
  for (size_t i = 0; i < list.size(); ++i) {
    const int target = FixedStoreTarget(list[i]);
    const uint32_t end = list.back().pc + static_cast<uint32_t>(list.back().length);
    if (target < 0) continue;
    bool reachesChecked = false;
    for (int k = 0; k < FixedStoreBytes(list[i]); ++k) {
      const uint32_t at = static_cast<uint32_t>(target + k);
      reachesChecked |= at >= start && at < end && checked[at - start];
    }
    if (reachesChecked) {
      list.resize(i + 1);
      break;
    }
  }
  Emitter e(write_, limit);
  e.Reset(from);
  entry = e.Here();
  block_ = {start, static_cast<uint32_t>(list.back().pc + list.back().length - start), static_cast<int>(list.size())};
  cold_.clear();
  EmitEntryChecks(e, ram, checked);
  // Two copies of the stretch: one that takes its whole count at once, run
  // when the batch has room for all of it, and one that counts instruction
  // by instruction, for the stretch the batch ends in.
  bodyStart_ = e.Here();
  e.OpImm(kCmp, kLeft, static_cast<uint32_t>(block_.instructions));
  const size_t straddles = e.Jcc(kB);
  e.OpImm(kSub, kLeft, static_cast<uint32_t>(block_.instructions));
  for (bool bulk : {true, false}) {
    if (!bulk) e.Bind(straddles, e.Here());
    bulk_ = bulk;
    for (size_t i = 0; i < list.size(); ++i) {
      remainingAfter_ = static_cast<int>(list.size() - i - 1);
      EmitInstruction(e, list[i], i + 1 == list.size());
    }
  }
  // A fragment may add fragments of its own, so the list can grow meanwhile.
  for (size_t i = 0; i < cold_.size(); ++i) {
    const std::function<void(Emitter&)> fragment = cold_[i];
    fragment(e);
  }
  if (e.Full(0)) return false;  // far more than a stretch needs: left to the opcode map
  codeEnd = e.Here();
  return true;
}

void StretchTranslator::EmitEntryChecks(Emitter& e, const uint8_t* ram, const std::array<bool, kMaxBytes>& checked) {
  const uint16_t start = block_.start;
  std::vector<size_t> stale;
  auto compare = [&](uint32_t offset, int bytes) {
    const Mem at = Ram(start + static_cast<int32_t>(offset));
    const uint8_t* source = ram + start + offset;
    if (bytes == 4) {
      uint32_t v;
      std::memcpy(&v, source, 4);
      e.OpMemD(kCmp, at, v);
    } else if (bytes == 2) {
      e.OpMemW(kCmp, at, static_cast<uint16_t>(source[0] | (source[1] << 8)));
    } else {
      e.OpMemB(kCmp, at, source[0]);
    }
    stale.push_back(e.Jcc(kNe));
  };
  // Each run of compared bytes four at a time (the last group overlapping),
  // or, when shorter, two and one.
  const uint32_t length = block_.length;
  for (uint32_t from = 0; from < length;) {
    if (!checked[from]) {
      ++from;
      continue;
    }
    uint32_t to = from;
    while (to < length && checked[to]) ++to;
    const uint32_t run = to - from;
    if (run >= 4) {
      for (uint32_t offset = from; offset + 4 <= to; offset += 4) compare(offset, 4);
      if (run % 4) compare(to - 4, 4);
    } else {
      if (run >= 2) compare(from, 2);
      if (run != 2) compare(to - 1, 1);
    }
    from = to;
  }
  Cold([this, stale, start](Emitter& c) {
    for (size_t at : stale) c.Bind(at, c.Here());
    c.MovImm(RSI, start);
    c.MovImm(RAX, kExitStale);
    c.JmpTo(exitAt_);
  });
}

void StretchTranslator::Cold(std::function<void(Emitter&)> fragment) { cold_.push_back(std::move(fragment)); }

void StretchTranslator::Chain(Emitter& e, uint16_t target) {
  e.MovImm(RSI, target);
  e.MovImm64(RAX, reinterpret_cast<uint64_t>(&table_[target]));
  e.JmpMem({RAX, -1, 1, 0});
}

void StretchTranslator::ChainDynamic(Emitter& e) {
  e.MovImm64(RAX, reinterpret_cast<uint64_t>(table_));
  e.JmpMem({RAX, RSI, 8, 0});
}

void StretchTranslator::WatchBackward(Emitter& e, uint16_t target) {
  e.OpMemB(kCmp, Ctx(offsetof(RunContext, watchBackward)), 0);
  const size_t watched = e.Jcc(kNe);
  Cold([this, watched, target](Emitter& c) {
    c.Bind(watched, c.Here());
    c.MovImm(RSI, target);
    c.MovImm(RAX, kExitBackward);
    c.JmpTo(exitAt_);
  });
}

void StretchTranslator::WatchBackwardDynamic(Emitter& e, uint16_t pc, ExitCode exit) {
  e.OpImm(kCmp, RSI, pc);
  const size_t forward = e.Jcc(kA_);
  e.OpMemB(kCmp, Ctx(offsetof(RunContext, watchBackward)), 0);
  const size_t watched = e.Jcc(kNe);
  e.Bind(forward, e.Here());
  Cold([this, watched, exit](Emitter& c) {
    c.Bind(watched, c.Here());
    c.MovImm(RAX, exit);
    c.JmpTo(exitAt_);
  });
}

void StretchTranslator::Boundary(Emitter& c) { c.CallTo(boundaryAt_); }

void StretchTranslator::Count(Emitter& e, uint16_t after, bool last) {
  if (bulk_) {
    if (!last) return;
    e.Test(kLeft, kLeft);
  } else {
    e.OpImm(kSub, kLeft, 1);
  }
  CountedJump(e, after);
}

void StretchTranslator::CountEarlyExit(Emitter& e, uint16_t after) {
  if (bulk_ && remainingAfter_ > 0) e.OpImm(kAdd, kLeft, static_cast<uint32_t>(remainingAfter_));
  if (bulk_) e.Test(kLeft, kLeft);
  else e.OpImm(kSub, kLeft, 1);
  CountedJump(e, after);
}

void StretchTranslator::CountedJump(Emitter& e, uint16_t after) {
  const size_t zero = e.Jcc(kE);
  const size_t back = e.Here();
  Cold([this, zero, back, after](Emitter& c) {
    c.Bind(zero, c.Here());
    Boundary(c);
    c.Test(RAX, RAX);
    c.JccTo(kNe, back);
    c.MovImm(RSI, after);
    c.MovImm(RAX, kExitDone);
    c.JmpTo(exitAt_);
  });
}

void StretchTranslator::CountedJumpDynamic(Emitter& e) {
  const size_t zero = e.Jcc(kE);
  const size_t back = e.Here();
  Cold([this, zero, back](Emitter& c) {
    c.Bind(zero, c.Here());
    c.StD(Ctx(offsetof(RunContext, scratch)), RSI);
    Boundary(c);
    c.LdD(RSI, Ctx(offsetof(RunContext, scratch)));
    c.Test(RAX, RAX);
    c.JccTo(kNe, back);
    c.MovImm(RAX, kExitDone);
    c.JmpTo(exitAt_);
  });
}

void StretchTranslator::Goto(Emitter& e, uint16_t from, uint16_t target) {
  if (!bulk_) e.OpImm(kSub, kLeft, 1);
  if (target <= from) WatchBackward(e, target);
  if (target <= from || bulk_) e.Test(kLeft, kLeft);
  CountedJump(e, target);
  if (target == block_.start) e.JmpTo(bodyStart_);
  else Chain(e, target);
}

void StretchTranslator::GotoDynamic(Emitter& e, uint16_t from, bool watched, ExitCode backward) {
  if (!bulk_) e.OpImm(kSub, kLeft, 1);
  if (watched) WatchBackwardDynamic(e, from, backward);
  if (watched || bulk_) e.Test(kLeft, kLeft);
  CountedJumpDynamic(e);
  ChainDynamic(e);
}

void StretchTranslator::EmitFallbackCall(Emitter& e, uint16_t pc) {
  SpillAll(e);
  e.Mov64(RDI, kUnit);
  e.MovImm(RSI, pc);
  Call(e, reinterpret_cast<const void*>(&Fallback));
  ReloadAll(e);
}

bool StretchTranslator::InlineRead(uint32_t address) {
  if (address >= kBootRomBase) return false;
  if (address < 0xF0 || address > 0xFF) return true;
  return address != 0xF3;
}

bool StretchTranslator::InlineWrite(uint32_t address, bool pureStore) {
  if (address >= kBootRomBase) return false;
  if (address < 0xF0 || address > 0xFF) return true;
  switch (address) {
    case 0xF0: case 0xF2: case 0xF4: case 0xF5: case 0xF6: case 0xF7: case 0xF8: case 0xF9:
      return true;
    case 0xF3:
      return pureStore;
    default:
      return false;
  }
}

bool StretchTranslator::InlineModify(uint32_t address) {
  if (address >= kBootRomBase) return false;
  if (address < 0xF0 || address > 0xFF) return true;
  return address != 0xF1 && address != 0xF3 && (address < 0xFA || address > 0xFC);
}

int StretchTranslator::FixedStoreBytes(const Instruction& in) { return spc700::ShapeOf(in.op).bytes; }

int StretchTranslator::FixedStoreTarget(const Instruction& in) {
  using spc700::shapes::Access;
  using spc700::shapes::Address;
  const spc700::shapes::Shape& shape = spc700::ShapeOf(in.op);
  if (shape.access != Access::kWrite && shape.access != Access::kModify) return -1;
  const uint16_t word = static_cast<uint16_t>(in.op1 | (in.op2 << 8));
  switch (shape.address) {
    case Address::kDirect1: return in.op1;
    case Address::kDirect2: return in.op2;
    case Address::kAbsolute: return word;
    case Address::kMemoryBit: return word & 0x1FFF;
    default: return -1;
  }
}

bool StretchTranslator::Native(const Instruction& in) {
  const uint8_t op = in.op;
  const uint16_t word = static_cast<uint16_t>(in.op1 | (in.op2 << 8));
  const int low = op & 0x0F;
  const int high = op >> 4;
  switch (op) {
    // word operations on the direct page: both bytes plain RAM
    case 0xDA:  // MOVW dp,YA; at $F2 it selects a DSP register and writes it
      return in.op1 + 1u < 0xF0 || in.op1 == 0xF2;
    case 0xBA: case 0x3A: case 0x1A: case 0x7A: case 0x9A: case 0x5A:
      return in.op1 + 1u < 0xF0;
    case 0xCF: case 0x5D: case 0x7D: case 0xDD: case 0xFD: case 0x9D: case 0xBD:
    case 0x3D: case 0x1D: case 0xFC: case 0xDC: case 0xBC: case 0x9C:
    case 0x1C: case 0x5C: case 0x3C: case 0x7C: case 0x9F:
    case 0x60: case 0x80: case 0xED: case 0xE0: case 0xA0: case 0xC0: case 0x00: case 0xBE: case 0xEF: case 0xFF:
    case 0x2D: case 0x4D: case 0x6D: case 0xAE: case 0xCE: case 0xEE:
    case 0x2F: case 0x5F: case 0x3F: case 0x4F: case 0x6F: case 0xFE:
    case 0xC8: case 0xAD: case 0xCD: case 0x8D:
    case 0xAF: case 0xBF: case 0xC6: case 0xC7: case 0xD7: case 0xD4: case 0xD5: case 0xD6: case 0xD9: case 0xDB:
    case 0xF9: case 0xFB:
      return true;
    case 0xC4: case 0xD8: case 0xCB:  // MOV dp,A/X/Y
      return InlineWrite(in.op1, true);
    case 0xC5: case 0xC9: case 0xCC:  // MOV !abs,A/X/Y
      return InlineWrite(word, true);
    case 0x8F:  // MOV dp,#imm
      return InlineWrite(in.op2, true);
    case 0xFA:  // MOV dp,dp: a source read with an effect must not come before a store run by the map
      return InlineRead(in.op1) && InlineWrite(in.op2, in.op1 < 0xFD);
    case 0xF8: case 0xEB: case 0x3E: case 0x7E:  // MOV X/Y,dp; CMP X/Y,dp
      return InlineRead(in.op1);
    case 0xE9: case 0xEC: case 0x1E: case 0x5E:  // MOV X/Y,!abs; CMP X/Y,!abs
      return InlineRead(word);
    case 0x2E:  // CBNE dp
      return InlineRead(in.op1);
    case 0x6E:  // DBNZ dp: one that decrements its own displacement branches by the new byte
      return in.op1 < 0xF0 && in.op1 != static_cast<uint16_t>(in.pc + 2);
    case 0xDE:
      return true;
    default:
      break;
  }
  // the A rows: OR AND EOR CMP ADC SBC (and MOV A in row E)
  const bool aluRow = high == 0 || high == 2 || high == 4 || high == 6 || high == 8 || high == 0xA;
  if ((aluRow || high == 0xE) && low >= 4 && low <= 8) {
    if (low == 4) return InlineRead(in.op1);
    if (low == 5) return InlineRead(word);
    return true;  // (X), [dp+X], #imm
  }
  if ((high & 1) && high != 0xD && low >= 4 && low <= 7) return true;  // dp+X, !abs+X, !abs+Y, [dp]+Y
  // dp,dp and dp,#imm operations
  // dp,dp and dp,#imm operations: CMP only reads its destination
  if (aluRow && low == 9) return InlineRead(in.op1) && (high == 6 ? InlineRead(in.op2) : InlineModify(in.op2));
  if ((high == 1 || high == 3 || high == 5 || high == 7 || high == 9 || high == 0xB) && low == 8)
    return high == 7 ? InlineRead(in.op2) : InlineModify(in.op2);
  // read-modify-write: ASL ROL LSR ROR DEC INC on dp, dp+X, !abs
  if ((high == 0 || high == 2 || high == 4 || high == 6 || high == 8 || high == 0xA) && low == 0x0B)
    return InlineModify(in.op1);
  if ((high == 1 || high == 3 || high == 5 || high == 7 || high == 9 || high == 0xB) && low == 0x0B) return true;
  if ((high == 0 || high == 2 || high == 4 || high == 6 || high == 8 || high == 0xA) && low == 0x0C)
    return InlineModify(word);
  // SET1/CLR1 dp.bit, BBS/BBC dp.bit
  if (low == 0x02) return InlineModify(in.op1);
  if (low == 0x03) return InlineRead(in.op1);
  // the conditional branches, TCALL n
  if (low == 0x00 && (high & 1)) return true;
  if (low == 0x01) return true;
  return false;
}

void StretchTranslator::EmitInstruction(Emitter& e, const Instruction& in, bool last) {
  const uint16_t pc = in.pc;
  const uint16_t next = static_cast<uint16_t>(pc + in.length);
  pendingMapJumps_.clear();
  if (!Native(in) || (PushesReturnAddress(in.op) && StackInStretch())) {
    EmitFallbackCall(e, pc);
    e.Mov(RSI, RAX);
    if (!bulk_) e.OpImm(kSub, kLeft, 1);
    if (TransfersControl(in.op)) WatchBackwardDynamic(e, pc, Returns(in.op) ? kExitReturned : kExitBackward);
    if (ChangesDirectPage(in.op)) {
      e.OpMemW(kCmp, Field(SORVEL_APU(directPage)), 0);
      const size_t page1 = e.Jcc(kNe);
      Cold([this, page1](Emitter& c) {
        c.Bind(page1, c.Here());
        c.MovImm(RAX, kExitLeave);
        c.JmpTo(exitAt_);
      });
    }
    e.Test(kLeft, kLeft);
    CountedJumpDynamic(e);
    ChainDynamic(e);
    return;
  }
  smcJumps_.clear();
  if (EmitControl(e, in, next)) return;
  EmitOperation(e, in);
  // The accesses that turned out to be I/O: the opcode map runs the instruction.
  if (!pendingMapJumps_.empty()) {
    const std::vector<size_t> jumps = pendingMapJumps_;
    const size_t done = e.Here();
    Cold([this, jumps, pc, done](Emitter& c) {
      for (size_t at : jumps) c.Bind(at, c.Here());
      EmitFallbackCall(c, pc);
      c.JmpTo(done);
    });
  }
  Count(e, next, last);
  // A store into this stretch: the rest of it is stale, so go on through the table.
  if (!smcJumps_.empty()) {
    const std::vector<size_t> jumps = smcJumps_;
    const bool bulk = bulk_;
    const int remaining = remainingAfter_;
    Cold([this, jumps, next, bulk, remaining](Emitter& c) {
      for (size_t at : jumps) c.Bind(at, c.Here());
      bulk_ = bulk;
      remainingAfter_ = remaining;
      CountEarlyExit(c, next);
      Chain(c, next);
    });
  }
  if (last) Chain(e, next);
}

}  // namespace sorvel::translation

#endif  // SORVEL_TRANSLATOR
