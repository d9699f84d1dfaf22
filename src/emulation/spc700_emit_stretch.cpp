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
  if (bulk_)
    e.Test(kLeft, kLeft);
  else
    e.OpImm(kSub, kLeft, 1);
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
  if (target == block_.start)
    e.JmpTo(bodyStart_);
  else
    Chain(e, target);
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
    case 0xF0:
    case 0xF2:
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7:
    case 0xF8:
    case 0xF9: return true;
    case 0xF3: return pureStore;
    default: return false;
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

bool StretchTranslator::Native(const Instruction& in) const { return AddressesInline(in) && Emits(in); }

bool StretchTranslator::AddressesInline(const Instruction& in) {
  using spc700::shapes::Access;
  using spc700::shapes::Address;
  const spc700::shapes::Shape& shape = spc700::ShapeOf(in.op);
  const uint16_t word = static_cast<uint16_t>(in.op1 | (in.op2 << 8));
  if (in.op == 0xDA && in.op1 == 0xF2) return true;  // MOVW $F2,YA: selects a DSP register and writes it
  // DBNZ that decrements its own displacement branches by the new byte.
  if (in.op == 0x6E && in.op1 == static_cast<uint16_t>(in.pc + 2)) return false;
  if (shape.readsDirect1 && !InlineRead(in.op1)) return false;
  uint32_t address = 0;
  switch (shape.address) {
    case Address::kDirect1: address = in.op1; break;
    case Address::kDirect2: address = in.op2; break;
    case Address::kAbsolute: address = word; break;
    case Address::kMemoryBit: address = word & 0x1FFF; break;
    default: return true;  // none, or computed: those are tested when the code runs
  }
  if (shape.bytes == 2) return address + 1u < 0xF0;  // a word: both bytes plain RAM
  switch (shape.access) {
    case Access::kRead: return InlineRead(address);
    // A source read with an effect (a counter) must not come before a store the map runs.
    case Access::kWrite: return InlineWrite(address, !shape.readsDirect1 || in.op1 < 0xFD);
    case Access::kModify: return InlineModify(address);
    default: return true;
  }
}

bool StretchTranslator::Emits(const Instruction& in) const {
  StretchTranslator probe(nullptr, table_, FixedCode{0, exitAt_, boundaryAt_, 0, 0});
  probe.block_ = {in.pc, static_cast<uint32_t>(in.length), 1};
  Emitter e(nullptr, 0);
  return probe.EmitControl(e, in, static_cast<uint16_t>(in.pc + in.length)) || probe.EmitOperation(e, in);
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
