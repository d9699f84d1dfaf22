// The SPC700 translated into x86-64 code (see spc700_translator.h).
//
// Host registers while translated code runs:
//   r12d A, ebx X, ebp Y      (kept across calls)
//   r8d SP, r9d N/Z byte, r10d C   (written to the ApuState around calls)
//   r13d instructions left, r14 the run's context, r15 the SoundUnit
//   eax ecx edx esi edi r11   scratch; esi carries a target pc between stretches
// V and the P/B/H/I bits stay in the ApuState. Every 8-bit value is kept
// zero-extended in its 32-bit register.
//
// A stretch begins by checking its source bytes. When the batch has room for
// all of it, it takes its whole length off the count at once; otherwise a
// second copy counts instruction by instruction and runs the batch's end
// where it falls. A transfer out of a stretch looks the target up in the
// address table, whose empty entries lead back to the C++ side to translate.
#include "spc700_translator.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "emulation/spc700_execute.h"
#include "memory_map.h"
#include "spc700_shapes.h"

#if defined(__x86_64__) && defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define SORVEL_TRANSLATOR 1
#endif

namespace sorvel {

int InstructionLength(uint8_t op) { return spc700::ShapeOf(op).length; }

#ifndef SORVEL_TRANSLATOR

bool TranslationAvailable() { return false; }
TranslatedExit RunTranslated(SoundUnit&, uint16_t&, int&, TranslatedBatches&) { return TranslatedExit::kLeave; }

#else

namespace {

// ---- a small x86-64 encoder: only the forms the translation uses ----

enum Reg : int { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };
constexpr int kA = R12, kX = RBX, kY = RBP, kSp = R8, kZs = R9, kC = R10, kLeft = R13, kCtx = R14,
              kUnit = R15;

// Condition codes.
enum Cond : int { kO = 0, kNo = 1, kB = 2, kAe = 3, kE = 4, kNe = 5, kBe = 6, kA_ = 7, kS = 8, kNs = 9 };

// Arithmetic group numbers.
enum Alu : int { kAdd = 0, kOr = 1, kAdc = 2, kSbb = 3, kAnd = 4, kSub = 5, kXor = 6, kCmp = 7 };

struct Mem {
  int base;
  int index = -1;
  int scale = 1;
  int32_t disp = 0;
};

class Emitter {
 public:
  Emitter(uint8_t* code, size_t capacity) : code_(code), capacity_(capacity) {}
  size_t Here() const { return size_; }
  bool Full(size_t margin) const { return size_ + margin > capacity_; }
  void Reset(size_t to) { size_ = to; }

  void B(uint8_t b) {
    if (size_ < capacity_) code_[size_] = b;
    ++size_;
  }
  void D(uint32_t v) {
    for (int i = 0; i < 4; ++i) B(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Q(uint64_t v) {
    for (int i = 0; i < 8; ++i) B(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) code_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  // Points the rel32 field at `at` to target.
  void Bind(size_t at, size_t target) { Patch32(at, static_cast<uint32_t>(target - (at + 4))); }

  // ---- instruction forms ----
  void MovzxB(int dst, Mem m) { RM({0x0F, 0xB6}, false, dst, m); }
  void MovzxW(int dst, Mem m) { RM({0x0F, 0xB7}, false, dst, m); }
  void MovzxBR(int dst, int src) { RR({0x0F, 0xB6}, false, dst, src, true); }
  void MovzxWR(int dst, int src) { RR({0x0F, 0xB7}, false, dst, src); }
  void StB(Mem m, int src) { RM({0x88}, false, src, m, true); }
  void StW(Mem m, int src) {
    B(0x66);
    RM({0x89}, false, src, m);
  }
  void StD(Mem m, int src) { RM({0x89}, false, src, m); }
  void LdD(int dst, Mem m) { RM({0x8B}, false, dst, m); }
  void StBImm(Mem m, uint8_t imm) {
    RM({0xC6}, false, 0, m);
    B(imm);
  }
  void Mov(int dst, int src) { RR({0x89}, false, src, dst); }
  void Mov64(int dst, int src) { RR({0x89}, true, src, dst); }
  void MovImm(int dst, uint32_t imm) {
    Rex(false, 0, 0, dst, false);
    B(static_cast<uint8_t>(0xB8 + (dst & 7)));
    D(imm);
  }
  void MovImm64(int dst, uint64_t imm) {
    Rex(true, 0, 0, dst, false);
    B(static_cast<uint8_t>(0xB8 + (dst & 7)));
    Q(imm);
  }
  void Op(Alu op, int dst, int src) { RR({static_cast<uint8_t>(op * 8 + 1)}, false, src, dst); }
  void OpB(Alu op, int dst, int src) { RR({static_cast<uint8_t>(op * 8)}, false, src, dst, true); }
  void OpImm(Alu op, int dst, uint32_t imm) {
    RR({0x81}, false, op, dst);
    D(imm);
  }
  void OpW(Alu op, int dst, int src) {
    B(0x66);
    RR({static_cast<uint8_t>(op * 8 + 1)}, false, src, dst);
  }
  void OpMemB(Alu op, Mem m, uint8_t imm) {
    RM({0x80}, false, op, m);
    B(imm);
  }
  void OpMemD(Alu op, Mem m, uint32_t imm) {
    RM({0x81}, false, op, m);
    D(imm);
  }
  void OpMemW(Alu op, Mem m, uint16_t imm) {
    B(0x66);
    RM({0x81}, false, op, m);
    B(static_cast<uint8_t>(imm));
    B(static_cast<uint8_t>(imm >> 8));
  }
  void OpRegMemB(Alu op, int dst, Mem m) { RM({static_cast<uint8_t>(op * 8 + 2)}, false, dst, m, true); }
  void OpMemRegB(Alu op, Mem m, int src) { RM({static_cast<uint8_t>(op * 8)}, false, src, m, true); }
  void Test(int a, int b) { RR({0x85}, false, b, a); }
  void TestImm(int r, uint32_t imm) {
    RR({0xF7}, false, 0, r);
    D(imm);
  }
  void Shl(int r, uint8_t n) { Shift(4, r, n); }
  void Shr(int r, uint8_t n) { Shift(5, r, n); }
  void RolB(int r, uint8_t n) {
    RR({0xC0}, false, 0, r, true);
    B(n);
  }
  void Setcc(Cond cc, int r) { RR({0x0F, static_cast<uint8_t>(0x90 | cc)}, false, 0, r, true); }
  void SetccMem(Cond cc, Mem m) { RM({0x0F, static_cast<uint8_t>(0x90 | cc)}, false, 0, m); }
  void Lea(int dst, Mem m) { RM({0x8D}, false, dst, m); }
  void Imul(int dst, int src) { RR({0x0F, 0xAF}, false, dst, src); }
  void Bt(int r, int bit) { RR({0x0F, 0xA3}, false, bit, r); }
  void BtImm(int r, uint8_t bit) {
    RR({0x0F, 0xBA}, false, 4, r);
    B(bit);
  }
  // Returns where the rel32 is, for Bind.
  size_t Jcc(Cond cc) {
    B(0x0F);
    B(static_cast<uint8_t>(0x80 | cc));
    D(0);
    return size_ - 4;
  }
  size_t Jmp() {
    B(0xE9);
    D(0);
    return size_ - 4;
  }
  void JmpTo(size_t target) { Bind(Jmp(), target); }
  void CallTo(size_t target) {
    B(0xE8);
    D(0);
    Bind(size_ - 4, target);
  }
  void JccTo(Cond cc, size_t target) { Bind(Jcc(cc), target); }
  void JmpMem(Mem m) { RM({0xFF}, false, 4, m); }
  void JmpReg(int r) { RR({0xFF}, false, 4, r); }
  void CallReg(int r) { RR({0xFF}, false, 2, r); }
  void Push(int r) {
    if (r >= 8) B(0x41);
    B(static_cast<uint8_t>(0x50 + (r & 7)));
  }
  void Pop(int r) {
    if (r >= 8) B(0x41);
    B(static_cast<uint8_t>(0x58 + (r & 7)));
  }
  void SubRsp(uint8_t n) {
    RR({0x83}, true, 5, RSP);
    B(n);
  }
  void AddRsp(uint8_t n) {
    RR({0x83}, true, 0, RSP);
    B(n);
  }
  void Ret() { B(0xC3); }

 private:
  void Rex(bool w, int reg, int index, int base, bool force) {
    const uint8_t rex = static_cast<uint8_t>(0x40 | (w ? 8 : 0) | (((reg >> 3) & 1) << 2) |
                                             (((index >> 3) & 1) << 1) | ((base >> 3) & 1));
    if (rex != 0x40 || force) B(rex);
  }
  void Shift(int kind, int r, uint8_t n) {
    RR({0xC1}, false, kind, r);
    B(n);
  }
  // reg field, register operand (mod 11). byteRegs: operands are byte registers,
  // so spl/bpl/sil/dil need a REX prefix to be named.
  void RR(std::initializer_list<uint8_t> opcode, bool w, int reg, int rm, bool byteRegs = false) {
    const bool force = byteRegs && ((reg >= 4 && reg < 8) || (rm >= 4 && rm < 8));
    Rex(w, reg, 0, rm, force);
    for (uint8_t b : opcode) B(b);
    B(static_cast<uint8_t>(0xC0 | ((reg & 7) << 3) | (rm & 7)));
  }
  // reg field, memory operand, always with a 32-bit displacement.
  void RM(std::initializer_list<uint8_t> opcode, bool w, int reg, Mem m, bool byteReg = false) {
    const bool force = byteReg && reg >= 4 && reg < 8;
    Rex(w, reg, m.index < 0 ? 0 : m.index, m.base, force);
    for (uint8_t b : opcode) B(b);
    if (m.index < 0 && (m.base & 7) != 4) {
      B(static_cast<uint8_t>(0x80 | ((reg & 7) << 3) | (m.base & 7)));
    } else {
      const int ss = m.scale == 1 ? 0 : m.scale == 2 ? 1 : m.scale == 4 ? 2 : 3;
      const int index = m.index < 0 ? 4 : m.index;
      B(static_cast<uint8_t>(0x80 | ((reg & 7) << 3) | 4));
      B(static_cast<uint8_t>((ss << 6) | ((index & 7) << 3) | (m.base & 7)));
    }
    D(static_cast<uint32_t>(m.disp));
  }

  uint8_t* code_;
  size_t capacity_;
  size_t size_ = 0;
};

// ---- the run's context and the unit's fields ----

struct RunContext {
  uint32_t left;
  uint32_t pc;
  uint32_t watchBackward;
  uint32_t scratch;
  TranslatedBatches* batches;
  uint32_t boundaries;  // batch ends met inside translated code
};

// The end of a batch met inside translated code: 1 to go on with a fresh count.
uint32_t BatchBoundary(RunContext* context) {
  ++context->boundaries;
  TranslatedBatches& batches = *context->batches;
  if (!batches.nextBatch(batches.owner)) return 0;
  context->left = static_cast<uint32_t>(batches.count);
  context->watchBackward = *batches.watchBackward ? 1 : 0;
  return 1;
}

constexpr int32_t ApuField(size_t offset) { return static_cast<int32_t>(offsetof(SoundUnit, apu) + offset); }
#define SORVEL_APU(field) ApuField(offsetof(ApuState, field))

Mem Ram(int32_t address) { return {kUnit, -1, 1, SORVEL_APU(ram) + address}; }
Mem RamAt(int reg, int32_t address = 0) { return {kUnit, reg, 1, SORVEL_APU(ram) + address}; }
Mem Field(int32_t offset) { return {kUnit, -1, 1, offset}; }
Mem Ctx(size_t offset) { return {kCtx, -1, 1, static_cast<int32_t>(offset)}; }

enum ExitCode : uint32_t {
  kExitDone = 0,
  kExitBackward = 1,
  kExitLeave = 2,
  kExitMissing = 3,
  kExitStale = 4,
  kExitReturned = 5,  // backward, by a return
};

using EnterFn = uint32_t (*)(RunContext*, SoundUnit*, const void* entry);

uint32_t Fallback(SoundUnit* unit, uint32_t pc) { return ExecuteInstructionAt(*unit, static_cast<uint16_t>(pc)); }
void WriteDsp(SoundUnit* unit, uint32_t value) { DspWriteRegister(*unit, static_cast<uint8_t>(value)); }

// Which opcodes end a stretch: those that can send control anywhere but the next
// instruction, and those that can change the direct page.
constexpr bool TransfersControl(uint8_t opcode) { return spc700::ShapeOf(opcode).transfers; }
constexpr bool Returns(int opcode) { return opcode == 0x6F || opcode == 0x7F; }
constexpr bool ChangesDirectPage(uint8_t opcode) { return spc700::ShapeOf(opcode).changesPage; }

// ---- the cache ----

constexpr size_t kCodeSize = 32u << 20;  // address space only: pages are taken as code fills them
constexpr size_t kWindow = 64u << 10;  // room one translation may take
constexpr int kMaxInstructions = 24;
constexpr int kMaxBytes = 64;
constexpr int kMaxStale = 32;  // retranslations of one address before it is left to the opcode map
// The cache starts afresh after this many translations, so that an address
// given up on as rewritten too often (or code of songs no longer played) does
// not stay so for the rest of the thread's life.
constexpr uint32_t kTranslationsPerGeneration = 32768;
constexpr uint8_t kWarmUp = 4;  // entries into an address before it is translated
constexpr uint32_t kStaleWindow = 4096;           // runs within which retranslations add up
constexpr uint32_t kRunsPerSecondChance = 1u << 16;
constexpr uint32_t kWorkPerWindow = 4096;  // about 130,000 instructions
constexpr uint32_t kTranslationsPerWindow = 16;

class Translator {
 public:
  // The code is never writable and executable in one view: the code area is
  // one shared memory object mapped twice, read-write where the translations
  // are written and read-execute where they run, so making a translation
  // changes no page protection. (x86 keeps instruction fetch coherent with
  // stores by physical address, so code written through one view runs from
  // the other once control has come back through a return and a call.)
  Translator() {
    const int file = memfd_create("sorvel-translations", MFD_CLOEXEC);
    if (file < 0) return;
    void* writable = MAP_FAILED;
    void* executable = MAP_FAILED;
    if (ftruncate(file, static_cast<off_t>(kCodeSize)) == 0) {
      writable = mmap(nullptr, kCodeSize, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
      executable = mmap(nullptr, kCodeSize, PROT_READ | PROT_EXEC, MAP_SHARED, file, 0);
    }
    close(file);  // the mappings keep the memory
    if (writable == MAP_FAILED || executable == MAP_FAILED) {
      if (writable != MAP_FAILED) munmap(writable, kCodeSize);
      if (executable != MAP_FAILED) munmap(executable, kCodeSize);
      return;
    }
    write_ = static_cast<uint8_t*>(writable);
    code_ = static_cast<uint8_t*>(executable);
    table_.resize(0x10000);
    stale_.assign(0x10000, 0);
    hits_.assign(0x10000, 0);
    rewritten_.assign(0x10000, 0);
    lastStale_.assign(0x10000, 0);
    Emitter e(write_, kCodeSize);
    EmitFixedCode(e);
    fixedEnd_ = e.Here();
    Flush();
  }
  ~Translator() {
    if (code_) munmap(code_, kCodeSize);
    if (write_) munmap(write_, kCodeSize);
  }
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  bool Ready() const { return code_ != nullptr; }

  TranslatedExit Run(SoundUnit& unit, uint16_t& pc, int& left, TranslatedBatches& batches) {
    RunContext context{static_cast<uint32_t>(left), pc, *batches.watchBackward ? 1u : 0u, 0, &batches, 0};
    const EnterFn enter = reinterpret_cast<EnterFn>(code_ + enterAt_);
    // Addresses given up on get another chance now and then (the program
    // that rewrote them so often may be gone).
    if (++runs_ % kRunsPerSecondChance == 0 && givenUp_ != 0) Flush();
    Credit(1);
    for (;;) {
      const uint32_t exit = enter(&context, &unit, table_[context.pc]);
      Credit(context.boundaries);
      context.boundaries = 0;
      if (exit == kExitMissing || exit == kExitStale) {
        const uint16_t at = static_cast<uint16_t>(context.pc);
        // Code is translated where control has come several times: a stretch
        // entered once (straight code run through once, a jump into the middle
        // of code) is cheaper to run through the opcode map than to translate.
        // Translations are rationed, so that code entered at ever new
        // places (a program running through garbage or empty RAM) costs
        // little more than the opcode map would.
        if ((exit == kExitMissing && hits_[at] < kWarmUp) || translatedInWindow_ >= kTranslationsPerWindow) {
          if (exit == kExitMissing && hits_[at] < kWarmUp) ++hits_[at];
          pc = at;
          left = static_cast<int>(context.left);
          return TranslatedExit::kLeave;
        }
        ++translatedInWindow_;
        // Code found rewritten is translated again with the operands that can
        // come from RAM read there, so that a program patching them (a
        // dispatch through the target of a jump) does not make it stale again.
        if (exit == kExitStale) rewritten_[at] = 1;
        if (exit == kExitStale && GiveUp(at)) table_[at] = code_ + leaveAt_;
        else if (!Translate(unit, at)) table_[at] = code_ + leaveAt_;
        continue;
      }
      pc = static_cast<uint16_t>(context.pc);
      left = static_cast<int>(context.left);
      if (exit == kExitDone) return TranslatedExit::kDone;
      if (exit == kExitBackward) return TranslatedExit::kBackward;
      if (exit == kExitReturned) return TranslatedExit::kReturned;
      return TranslatedExit::kLeave;
    }
  }

 private:
  // The ration of translations renews with the work done: entries here and
  // batches ended inside translated code.
  void Credit(uint32_t work) {
    work_ += work;
    if (work_ >= kWorkPerWindow) {
      work_ = 0;
      translatedInWindow_ = 0;
    }
  }

  // Retranslations of code found rewritten count toward giving its address up
  // only while they come close together: a loop that patches itself does so
  // all the time, while a new song at the same addresses does it once.
  bool GiveUp(uint16_t at) {
    if (runs_ - lastStale_[at] > kStaleWindow) stale_[at] = 0;
    lastStale_[at] = runs_;
    if (++stale_[at] <= kMaxStale) return false;
    ++givenUp_;
    return true;
  }

  void Flush() {
    givenUp_ = 0;
    translations_ = 0;
    for (auto& entry : table_) entry = code_ + missingAt_;
    std::fill(stale_.begin(), stale_.end(), 0);
    std::fill(hits_.begin(), hits_.end(), 0);
    std::fill(rewritten_.begin(), rewritten_.end(), 0);
    used_ = fixedEnd_;
  }

  // ---- code shared by all stretches ----
  void EmitFixedCode(Emitter& e) {
    // enter(context, unit, entry)
    enterAt_ = e.Here();
    for (int r : {RBX, RBP, R12, R13, R14, R15}) e.Push(r);
    e.SubRsp(8);
    e.Mov64(kCtx, RDI);
    e.Mov64(kUnit, RSI);
    ReloadAll(e);
    e.LdD(kLeft, Ctx(offsetof(RunContext, left)));
    e.LdD(RSI, Ctx(offsetof(RunContext, pc)));
    e.JmpReg(RDX);

    // exit with eax the code and esi the pc
    exitAt_ = e.Here();
    e.StD(Ctx(offsetof(RunContext, pc)), RSI);
    e.StD(Ctx(offsetof(RunContext, left)), kLeft);
    SpillAll(e);
    e.AddRsp(8);
    for (int r : {R15, R14, R13, R12, RBP, RBX}) e.Pop(r);
    e.Ret();

    // The batch boundary, called from inside a stretch (so the stack is 8 off).
    boundaryAt_ = e.Here();
    e.SubRsp(8);
    SpillVolatile(e);
    e.Mov64(RDI, kCtx);
    Call(e, reinterpret_cast<const void*>(&BatchBoundary));
    ReloadVolatile(e);
    e.LdD(kLeft, Ctx(offsetof(RunContext, left)));
    e.AddRsp(8);
    e.Ret();

    missingAt_ = e.Here();
    e.MovImm(RAX, kExitMissing);
    e.JmpTo(exitAt_);
    leaveAt_ = e.Here();
    e.MovImm(RAX, kExitLeave);
    e.JmpTo(exitAt_);
  }

  static void SpillVolatile(Emitter& e) {
    e.StB(Field(SORVEL_APU(sp)), kSp);
    e.StB(Field(SORVEL_APU(zeroSign)), kZs);
    e.StB(Field(SORVEL_APU(carry)), kC);
  }
  static void ReloadVolatile(Emitter& e) {
    e.MovzxB(kSp, Field(SORVEL_APU(sp)));
    e.MovzxB(kZs, Field(SORVEL_APU(zeroSign)));
    e.MovzxB(kC, Field(SORVEL_APU(carry)));
  }
  static void SpillAll(Emitter& e) {
    e.StB(Field(SORVEL_APU(a)), kA);
    e.StB(Field(SORVEL_APU(x)), kX);
    e.StB(Field(SORVEL_APU(y)), kY);
    SpillVolatile(e);
  }
  static void ReloadAll(Emitter& e) {
    e.MovzxB(kA, Field(SORVEL_APU(a)));
    e.MovzxB(kX, Field(SORVEL_APU(x)));
    e.MovzxB(kY, Field(SORVEL_APU(y)));
    ReloadVolatile(e);
  }
  static void Call(Emitter& e, const void* function) {
    e.MovImm64(RAX, reinterpret_cast<uint64_t>(function));
    e.CallReg(RAX);
  }

  // ---- one stretch ----

  struct Instruction {
    uint16_t pc;
    uint8_t op, op1, op2;
    int length;
    // The operand bytes that the program rewrites are read from RAM when the
    // instruction runs (a jump's target, an immediate), not when it is translated.
    bool operandAtRunTime = false;
  };

  // The bytes of in that operandAtRunTime leaves to RAM: none, the immediate, or the target word.
  static int RunTimeOperandBytes(const Instruction& in) {
    if (!in.operandAtRunTime) return 0;
    return in.op == 0x5F ? 2 : 1;
  }
  // The instructions whose operand can come from RAM at run time: JMP !abs and
  // the immediates (the loads, compares and operations on A, X and Y, MOV dp,#imm
  // and the operations on dp,#imm, whose immediate is op1).
  static bool OperandCanBeRead(uint8_t op) { return op == 0x5F || spc700::ShapeOf(op).immediate; }
  // The immediate into reg, from the translation or from RAM.
  static void Immediate(Emitter& e, const Instruction& in, int reg) {
    if (in.operandAtRunTime) e.MovzxB(reg, Ram(static_cast<uint16_t>(in.pc + 1)));
    else e.MovImm(reg, in.op1);
  }

  // A stretch may not touch the I/O page or the top 64 bytes (their bytes are
  // not plain code) and does not wrap.
  static bool Translatable(uint32_t first, int length) {
    const uint32_t last = first + static_cast<uint32_t>(length) - 1;
    if (last >= kBootRomBase) return false;
    return last < 0xF0 || first > 0xFF;
  }

  // Translates into the code area after the code made so far.
  bool Translate(SoundUnit& unit, uint16_t start) {
    if (!Translatable(start, 1)) return false;
    if (++translations_ >= kTranslationsPerGeneration || used_ + kWindow > kCodeSize) Flush();
    return TranslateWritable(unit, start, used_ + kWindow);
  }

  bool TranslateWritable(SoundUnit& unit, uint16_t start, size_t limit) {
    const bool operandsAtRunTime = rewritten_[start] != 0;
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
    e.Reset(used_);
    const size_t entry = e.Here();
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
    used_ = e.Here();
    table_[start] = code_ + entry;
    return true;
  }

  void EmitEntryChecks(Emitter& e, const uint8_t* ram, const std::array<bool, kMaxBytes>& checked) {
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

  // Cold fragments go after the stretch's code, off the straight path.
  void Cold(std::function<void(Emitter&)> fragment) { cold_.push_back(std::move(fragment)); }

  // Continue at a pc known now.
  void Chain(Emitter& e, uint16_t target) {
    e.MovImm(RSI, target);
    e.MovImm64(RAX, reinterpret_cast<uint64_t>(&table_[target]));
    e.JmpMem({RAX, -1, 1, 0});
  }
  // Continue at the pc in esi.
  void ChainDynamic(Emitter& e) {
    e.MovImm64(RAX, reinterpret_cast<uint64_t>(table_.data()));
    e.JmpMem({RAX, RSI, 8, 0});
  }
  // A transfer to target at or below the instruction's own pc hands control
  // back while the caller watches for loops.
  void WatchBackward(Emitter& e, uint16_t target) {
    e.OpMemB(kCmp, Ctx(offsetof(RunContext, watchBackward)), 0);
    const size_t watched = e.Jcc(kNe);
    Cold([this, watched, target](Emitter& c) {
      c.Bind(watched, c.Here());
      c.MovImm(RSI, target);
      c.MovImm(RAX, kExitBackward);
      c.JmpTo(exitAt_);
    });
  }
  void WatchBackwardDynamic(Emitter& e, uint16_t pc, ExitCode exit = kExitBackward) {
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
  // The batch boundary from a cold path: eax 1 to go on, 0 when the run is over.
  void Boundary(Emitter& c) { c.CallTo(boundaryAt_); }

  // Counts the instruction just run; when the batch ends there, its boundary
  // runs and the code goes on right after, or the run ends with pc = after.
  // The copy that took its count at entry only looks at its last instruction.
  void Count(Emitter& e, uint16_t after, bool last) {
    if (bulk_) {
      if (!last) return;
      e.Test(kLeft, kLeft);
    } else {
      e.OpImm(kSub, kLeft, 1);
    }
    CountedJump(e, after);
  }
  // Leaving the stretch early (after a store into it): the copy that took
  // its count at entry gives back what it did not run.
  void CountEarlyExit(Emitter& e, uint16_t after) {
    if (bulk_ && remainingAfter_ > 0) e.OpImm(kAdd, kLeft, static_cast<uint32_t>(remainingAfter_));
    if (bulk_) e.Test(kLeft, kLeft);
    else e.OpImm(kSub, kLeft, 1);
    CountedJump(e, after);
  }
  // The zero test of a count already taken.
  void CountedJump(Emitter& e, uint16_t after) {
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
  // The same with the next pc in esi.
  void CountedJumpDynamic(Emitter& e) {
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

  // A transfer to a pc known now: counted, watched when it goes backward, then chained.
  // A stretch that loops to its own start goes straight on past its source
  // check: nothing since the check can have changed its bytes (a store into
  // it leaves it; a batch boundary steps only the timers).
  void Goto(Emitter& e, uint16_t from, uint16_t target) {
    if (!bulk_) e.OpImm(kSub, kLeft, 1);
    if (target <= from) WatchBackward(e, target);
    if (target <= from || bulk_) e.Test(kLeft, kLeft);
    CountedJump(e, target);
    if (target == block_.start) e.JmpTo(bodyStart_);
    else Chain(e, target);
  }
  // The same with the target in esi.
  void GotoDynamic(Emitter& e, uint16_t from, bool watched, ExitCode backward = kExitBackward) {
    if (!bulk_) e.OpImm(kSub, kLeft, 1);
    if (watched) WatchBackwardDynamic(e, from, backward);
    if (watched || bulk_) e.Test(kLeft, kLeft);
    CountedJumpDynamic(e);
    ChainDynamic(e);
  }

  // The opcode map runs the instruction (registers through the ApuState).
  void EmitFallbackCall(Emitter& e, uint16_t pc) {
    SpillAll(e);
    e.Mov64(RDI, kUnit);
    e.MovImm(RSI, pc);
    Call(e, reinterpret_cast<const void*>(&Fallback));
    ReloadAll(e);
  }

  // ---- what a translation covers ----

  // The I/O registers read inline at a fixed address: all but the DSP data port.
  static bool InlineRead(uint32_t address) {
    if (address >= kBootRomBase) return false;
    if (address < 0xF0 || address > 0xFF) return true;
    return address != 0xF3;
  }
  // Written inline: RAM, the DSP address, the ports and $F8/$F9/$F0; the DSP
  // data port only where the store is the instruction's one effect.
  static bool InlineWrite(uint32_t address, bool pureStore) {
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

  // Read and written back inline at a fixed address: RAM, and the I/O
  // registers whose read and write are plain bytes or whose write is ignored:
  // $F0, the DSP address, the ports (an in-port read, an out-port written),
  // $F8/$F9 and the counters (cleared by the read).
  static bool InlineModify(uint32_t address) {
    if (address >= kBootRomBase) return false;
    if (address < 0xF0 || address > 0xFF) return true;
    return address != 0xF1 && address != 0xF3 && (address < 0xFA || address > 0xFC);
  }

  // Bytes a store at a fixed address reaches: two for the word operations.
  static int FixedStoreBytes(const Instruction& in) { return spc700::ShapeOf(in.op).bytes; }

  // -1 when the instruction stores nowhere fixed in RAM.
  static int FixedStoreTarget(const Instruction& in) {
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

  // Fixed operand addresses whose access is inline. Decided before any code of
  // the instruction is emitted, so an instruction is either all translated or
  // all run by the opcode map.
  static bool Native(const Instruction& in) {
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

  // ---- operands ----

  // Into eax: a byte at a fixed address that InlineRead accepts.
  void LoadFixed(Emitter& e, uint32_t address) {
    e.MovzxB(RAX, Ram(static_cast<int32_t>(address)));
    if (address >= 0xFD && address <= 0xFF) e.StBImm(Ram(static_cast<int32_t>(address)), 0);
  }

  // A store of dl at a fixed address that InlineWrite or InlineModify accepts.
  void StoreFixed(Emitter& e, uint32_t address) {
    if (address >= 0xFD && address <= 0xFF) return;  // the counters ignore writes
    if (address >= 0xF4 && address <= 0xF7) {
      e.StB(Field(SORVEL_APU(outPorts) + static_cast<int32_t>(address - 0xF4)), RDX);
    } else if (address == 0xF3) {
      // The DSP data port: a rewrite of an unchanged register that only acts on
      // change is skipped, as the register port does.
      e.MovzxB(RAX, Ram(0xF2));
      e.OpImm(kAnd, RAX, 0x7F);
      e.Mov(RCX, RAX);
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

  // A page-0 offset in ecx (0..255): the cold path runs the whole instruction
  // through the opcode map when it is an I/O register.
  void CheckPageOffset(Emitter& e) {
    e.OpImm(kCmp, RCX, 0xF0);
    OpcodeMapIf(e, kAe);
  }
  // A 16-bit address in ecx: the I/O page and the top 64 bytes go to the map.
  void CheckAddress(Emitter& e) {
    e.Lea(RAX, {RCX, -1, 1, -0xF0});
    e.OpImm(kCmp, RAX, 0x10);
    OpcodeMapIf(e, kB);
    e.OpImm(kCmp, RCX, kBootRomBase);
    OpcodeMapIf(e, kAe);
  }
  void OpcodeMapIf(Emitter& e, Cond cc) { pendingMapJumps_.push_back(e.Jcc(cc)); }
  // After a store through ecx: one into this stretch ends it.
  void CheckStoreInStretch(Emitter& e) {
    e.Lea(RAX, {RCX, -1, 1, -static_cast<int32_t>(block_.start)});
    e.OpImm(kCmp, RAX, block_.length);
    smcJumps_.push_back(e.Jcc(kB));
  }
  bool StackInStretch() const { return block_.start < 0x200 && block_.start + block_.length > 0x100; }

  // ecx = the page-0 offset (op1 + index) & $FF
  void PageOffset(Emitter& e, uint8_t op1, int index) {
    e.Lea(RCX, {index, -1, 1, op1});
    e.MovzxBR(RCX, RCX);
  }
  // ecx = the 16-bit address of the operand for the dynamic modes
  void DynamicAddress(Emitter& e, const Instruction& in, int mode) {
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
      default:
        break;
    }
  }

  enum Mode { kImm, kDp, kDpX, kDpY, kAbs, kAbsX, kAbsY, kIndX, kIndDpX, kIndDpY };

  // ecx = the address of a computed operand, already tested: the cold path runs
  // the whole instruction through the opcode map when it is not plain RAM.
  void MemoryAddress(Emitter& e, const Instruction& in, int mode) {
    if (mode == kDpX || mode == kDpY || mode == kIndX) {
      PageOffset(e, mode == kIndX ? 0 : in.op1, mode == kDpY ? kY : kX);
      CheckPageOffset(e);
    } else {
      DynamicAddress(e, in, mode);
      CheckAddress(e);
    }
  }

  // The source operand of a read into eax.
  void LoadOperand(Emitter& e, const Instruction& in, int mode) {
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

  // Stores dl to the operand (same modes, not kImm).
  void StoreOperand(Emitter& e, const Instruction& in, int mode) {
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

  // ---- operations; the value in eax, results into the registers ----

  static void SetNz(Emitter& e, int r) { e.Mov(kZs, r); }
  // N from bit 15, and bit 0 for any bit set: from eax (16-bit), clobbers ecx.
  static void SetNz16(Emitter& e) {
    e.Mov(kZs, RAX);
    e.Shr(kZs, 8);
    e.Test(RAX, RAX);
    e.Setcc(kNe, RCX);
    e.MovzxBR(RCX, RCX);
    e.Op(kOr, kZs, RCX);
  }
  static void ClearHalfCarry(Emitter& e) { e.OpMemB(kAnd, Field(SORVEL_APU(psw)), static_cast<uint8_t>(~kFlagH)); }

  // reg = reg op eax for the row's operation (0 OR, 1 AND, 2 EOR, 3 CMP, 4 ADC, 5 SBC, 7 MOV)
  static void Binary(Emitter& e, int row, int reg) {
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

  // eax = op(eax) for ASL ROL LSR ROR DEC INC (row 0, 2, 4, 6, 8, A of columns B and C)
  static void Unary(Emitter& e, int kind) {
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

  // ---- one instruction ----

  void EmitInstruction(Emitter& e, const Instruction& in, bool last) {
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

  // Branches, jumps, calls and returns; false for any other instruction.
  bool EmitControl(Emitter& e, const Instruction& in, uint16_t next) {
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
        case 0x1: e.TestImm(kZs, 0x80); conditional(kE, target); break;    // BPL
        case 0x3: e.TestImm(kZs, 0x80); conditional(kNe, target); break;   // BMI
        case 0x5: e.OpMemB(kCmp, Field(SORVEL_APU(overflow)), 0); conditional(kE, target); break;   // BVC
        case 0x7: e.OpMemB(kCmp, Field(SORVEL_APU(overflow)), 0); conditional(kNe, target); break;  // BVS
        case 0x9: e.Test(kC, kC); conditional(kE, target); break;          // BCC
        case 0xB: e.Test(kC, kC); conditional(kNe, target); break;         // BCS
        case 0xD: e.Test(kZs, kZs); conditional(kNe, target); break;       // BNE
        default: e.Test(kZs, kZs); conditional(kE, target); break;         // BEQ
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
      case 0x5F:  // JMP !abs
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
        e.MovzxB(RDX, Ram(in.op1));
        e.OpImm(kSub, RDX, 1);
        e.MovzxBR(RDX, RDX);
        e.StB(Ram(in.op1), RDX);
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
      default:
        return false;
    }
  }

  // The calls that push a return address; one that pushes into the stretch
  // being run is left to the opcode map.
  static bool PushesReturnAddress(uint8_t op) { return op == 0x3F || op == 0x4F || (op & 0x0F) == 0x01; }
  // The return address goes high byte first.
  void PushReturnAddress(Emitter& e, uint16_t next) {
    e.MovImm(RDX, next >> 8);
    Push(e);
    e.MovImm(RDX, next & 0xFF);
    Push(e);
  }

  // Push dl; the stack is page 1.
  void Push(Emitter& e) {
    e.StB(RamAt(kSp, 0x100), RDX);
    if (StackInStretch()) e.Lea(RCX, {kSp, -1, 1, 0x100});
    e.OpImm(kSub, kSp, 1);
    e.MovzxBR(kSp, kSp);
    if (StackInStretch()) CheckStoreInStretch(e);
  }
  void Pull(Emitter& e) {
    e.OpImm(kAdd, kSp, 1);
    e.MovzxBR(kSp, kSp);
    e.MovzxB(RAX, RamAt(kSp, 0x100));
  }

  // Every other translated instruction. A store to a fixed address inside the
  // stretch needs no test here: Translate has ended the stretch right after it.
  void EmitOperation(Emitter& e, const Instruction& in) {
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

  struct Stretch {
    uint16_t start;
    uint32_t length;
    int instructions;
  };

  uint8_t* code_ = nullptr;   // the code area where it runs
  uint8_t* write_ = nullptr;  // the same memory, where it is written
  size_t used_ = 0;
  uint32_t translations_ = 0;  // since the last Flush
  size_t fixedEnd_ = 0;
  size_t enterAt_ = 0, exitAt_ = 0, missingAt_ = 0, leaveAt_ = 0, boundaryAt_ = 0;
  std::vector<const void*> table_;
  std::vector<uint8_t> stale_;
  std::vector<uint8_t> hits_;  // entries into an address not translated yet
  std::vector<uint8_t> rewritten_;  // 1 where the code was found rewritten since the last Flush
  std::vector<uint32_t> lastStale_;  // runs_ at the address's last retranslation
  uint32_t runs_ = 0;                // calls of Run
  uint32_t givenUp_ = 0;             // addresses left to the opcode map since the last Flush
  uint32_t translatedInWindow_ = 0;  // translations in the current window of work
  uint32_t work_ = 0;                // entries and batch ends in the current window
  std::vector<std::function<void(Emitter&)>> cold_;
  std::vector<size_t> pendingMapJumps_;
  std::vector<size_t> smcJumps_;
  bool bulk_ = false;        // the copy being emitted took the stretch's whole count at entry
  int remainingAfter_ = 0;   // instructions of the stretch after the one being emitted
  size_t bodyStart_ = 0;     // just after the source check  // stores into the stretch: count the instruction, then go on at the next
  Stretch block_{};
};

bool TranslationWanted() {
  const char* setting = std::getenv("SORVEL_TRANSLATE");
  return !(setting && std::strcmp(setting, "0") == 0);
}

Translator& ThreadTranslator() {
  thread_local Translator translator;
  return translator;
}

}  // namespace

bool TranslationAvailable() {
  static const bool wanted = TranslationWanted();
  return wanted && ThreadTranslator().Ready();
}

TranslatedExit RunTranslated(SoundUnit& unit, uint16_t& pc, int& left, TranslatedBatches& batches) {
  return ThreadTranslator().Run(unit, pc, left, batches);
}

#endif

}  // namespace sorvel
