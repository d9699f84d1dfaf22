// The parts of the SPC700 translation that its files share (see
// spc700_translator.h): the host registers the translated code keeps the
// processor in, the context a run hands it, and the translator of one stretch,
// whose emitters live in the spc700_emit_*.cpp files by what they emit.
//
// Host registers while translated code runs:
//   r12d A, ebx X, ebp Y      (kept across calls)
//   r8d SP, r9d N/Z byte, r10d C   (written to the ApuState around calls)
//   r13d instructions left, r14 the run's context, r15 the SoundUnit
//   eax ecx edx esi edi r11   scratch; esi carries a target pc between stretches
// V and the P/B/H/I bits stay in the ApuState. Every 8-bit value is kept
// zero-extended in its 32-bit register.
#pragma once

#if defined(__x86_64__) && defined(__linux__)
#define SORVEL_TRANSLATOR 1
#endif

#ifdef SORVEL_TRANSLATOR

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "emulation/sound_unit.h"
#include "spc700_shapes.h"
#include "spc700_translator.h"
#include "x86_64_encoder.h"

namespace sorvel::translation {

using namespace sorvel::x86;
using spc700::BinaryOperation;
using spc700::UnaryOperation;
using spc700::WordOperation;

constexpr int kA = R12, kX = RBX, kY = RBP, kSp = R8, kZs = R9, kC = R10, kLeft = R13, kCtx = R14, kUnit = R15;

// ---- the run's context and the unit's fields ----

struct RunContext {
  uint32_t left;
  uint32_t pc;
  uint32_t watchBackward;
  uint32_t scratch;
  TranslatedBatches* batches;
  uint32_t boundaries;  // batch ends met inside translated code
};

constexpr int32_t ApuField(size_t offset) { return static_cast<int32_t>(offsetof(SoundUnit, apu) + offset); }
#define SORVEL_APU(field) ApuField(offsetof(ApuState, field))

inline Mem Ram(int32_t address) { return {kUnit, -1, 1, SORVEL_APU(ram) + address}; }
inline Mem RamAt(int reg, int32_t address = 0) { return {kUnit, reg, 1, SORVEL_APU(ram) + address}; }
inline Mem Field(int32_t offset) { return {kUnit, -1, 1, offset}; }
inline Mem Ctx(size_t offset) { return {kCtx, -1, 1, static_cast<int32_t>(offset)}; }

enum ExitCode : uint32_t {
  kExitDone = 0,
  kExitBackward = 1,
  kExitLeave = 2,
  kExitMissing = 3,
  kExitStale = 4,
  kExitReturned = 5,  // backward, by a return
};

using EnterFn = uint32_t (*)(RunContext*, SoundUnit*, const void* entry);

// Called from translated code (spc700_translation_cache.cpp): one instruction
// through the opcode map, returning the next pc; a write to the DSP data port.
uint32_t Fallback(SoundUnit* unit, uint32_t pc);
void WriteDsp(SoundUnit* unit, uint32_t value);

// Which opcodes end a stretch: those that can send control anywhere but the next
// instruction, and those that can change the direct page.
constexpr bool TransfersControl(uint8_t opcode) { return spc700::ShapeOf(opcode).transfers; }
constexpr bool Returns(int opcode) { return opcode == 0x6F || opcode == 0x7F; }
constexpr bool ChangesDirectPage(uint8_t opcode) { return spc700::ShapeOf(opcode).changesPage; }

constexpr int kMaxInstructions = 24;
constexpr int kMaxBytes = 64;

// A stretch may not touch the I/O page or the top 64 bytes (their bytes are
// not plain code) and does not wrap.
inline bool Translatable(uint32_t first, int length) {
  const uint32_t last = first + static_cast<uint32_t>(length) - 1;
  if (last >= kBootRomBase) return false;
  return last < 0xF0 || first > 0xFF;
}

// The registers that calls clobber, to the ApuState and back; all of them.
inline void SpillVolatile(Emitter& e) {
  e.StB(Field(SORVEL_APU(sp)), kSp);
  e.StB(Field(SORVEL_APU(zeroSign)), kZs);
  e.StB(Field(SORVEL_APU(carry)), kC);
}
inline void ReloadVolatile(Emitter& e) {
  e.MovzxB(kSp, Field(SORVEL_APU(sp)));
  e.MovzxB(kZs, Field(SORVEL_APU(zeroSign)));
  e.MovzxB(kC, Field(SORVEL_APU(carry)));
}
inline void SpillAll(Emitter& e) {
  e.StB(Field(SORVEL_APU(a)), kA);
  e.StB(Field(SORVEL_APU(x)), kX);
  e.StB(Field(SORVEL_APU(y)), kY);
  SpillVolatile(e);
}
inline void ReloadAll(Emitter& e) {
  e.MovzxB(kA, Field(SORVEL_APU(a)));
  e.MovzxB(kX, Field(SORVEL_APU(x)));
  e.MovzxB(kY, Field(SORVEL_APU(y)));
  ReloadVolatile(e);
}
inline void Call(Emitter& e, const void* function) {
  e.MovImm64(RAX, reinterpret_cast<uint64_t>(function));
  e.CallReg(RAX);
}

// Where the code shared by all stretches is, from the start of the code area.
struct FixedCode {
  size_t enter = 0, exit = 0, boundary = 0, missing = 0, leave = 0;
};

// Translates one stretch of SPC700 code at a time into the code area.
class StretchTranslator {
 public:
  // code is where the translations are written; table the entry of every
  // address, as the translated code jumps through it.
  StretchTranslator(uint8_t* code, const void* const* table, const FixedCode& fixed)
      : write_(code), table_(table), exitAt_(fixed.exit), boundaryAt_(fixed.boundary) {}

  // Translates the stretch at start into the code area from offset from, not
  // past limit; entry is then where it begins and codeEnd where the code made
  // ends. false when nothing could be translated there.
  bool TranslateWritable(const SoundUnit& unit, uint16_t start, bool operandsAtRunTime, size_t from, size_t limit,
                         size_t& entry, size_t& codeEnd);

 private:
  struct Instruction {
    uint16_t pc;
    uint8_t op, op1, op2;
    int length;
    // The operand bytes that the program rewrites are read from RAM when the
    // instruction runs (a jump's target, an immediate), not when it is translated.
    bool operandAtRunTime = false;
  };

  enum Mode { kImm, kDp, kDpX, kDpY, kAbs, kAbsX, kAbsY, kIndX, kIndDpX, kIndDpY };

  struct Stretch {
    uint16_t start;
    uint32_t length;
    int instructions;
  };

  // ---- the stretch, its flow and what it covers (spc700_emit_stretch.cpp) ----
  // The bytes of in that operandAtRunTime leaves to RAM: none, the immediate, or the target word.
  static int RunTimeOperandBytes(const Instruction& in);
  // The instructions whose operand can come from RAM at run time: JMP !abs and
  // the immediates (the loads, compares and operations on A, X and Y, MOV dp,#imm
  // and the operations on dp,#imm, whose immediate is op1).
  static bool OperandCanBeRead(uint8_t op);
  void EmitEntryChecks(Emitter& e, const uint8_t* ram, const std::array<bool, kMaxBytes>& checked);
  // Cold fragments go after the stretch's code, off the straight path.
  void Cold(std::function<void(Emitter&)> fragment);
  // Continue at a pc known now.
  void Chain(Emitter& e, uint16_t target);
  // Continue at the pc in esi.
  void ChainDynamic(Emitter& e);
  // A transfer to target at or below the instruction's own pc hands control
  // back while the caller watches for loops.
  void WatchBackward(Emitter& e, uint16_t target);
  void WatchBackwardDynamic(Emitter& e, uint16_t pc, ExitCode exit = kExitBackward);
  // The batch boundary from a cold path: eax 1 to go on, 0 when the run is over.
  void Boundary(Emitter& c);
  // Counts the instruction just run; when the batch ends there, its boundary
  // runs and the code goes on right after, or the run ends with pc = after.
  // The copy that took its count at entry only looks at its last instruction.
  void Count(Emitter& e, uint16_t after, bool last);
  // Leaving the stretch early (after a store into it): the copy that took
  // its count at entry gives back what it did not run.
  void CountEarlyExit(Emitter& e, uint16_t after);
  // The zero test of a count already taken.
  void CountedJump(Emitter& e, uint16_t after);
  // The same with the next pc in esi.
  void CountedJumpDynamic(Emitter& e);
  // A transfer to a pc known now: counted, watched when it goes backward, then chained.
  // A stretch that loops to its own start goes straight on past its source
  // check: nothing since the check can have changed its bytes (a store into
  // it leaves it; a batch boundary steps only the timers).
  void Goto(Emitter& e, uint16_t from, uint16_t target);
  // The same with the target in esi.
  void GotoDynamic(Emitter& e, uint16_t from, bool watched, ExitCode backward = kExitBackward);
  // The opcode map runs the instruction (registers through the ApuState).
  void EmitFallbackCall(Emitter& e, uint16_t pc);

  // what a translation covers
  // The I/O registers read inline at a fixed address: all but the DSP data port.
  static bool InlineRead(uint32_t address);
  // Written inline: RAM, the DSP address, the ports and $F8/$F9/$F0; the DSP
  // data port only where the store is the instruction's one effect.
  static bool InlineWrite(uint32_t address, bool pureStore);
  // Read and written back inline at a fixed address: RAM, and the I/O
  // registers whose read and write are plain bytes or whose write is ignored:
  // $F0, the DSP address, the ports (an in-port read, an out-port written),
  // $F8/$F9 and the counters (cleared by the read).
  static bool InlineModify(uint32_t address);
  // Bytes a store at a fixed address reaches: two for the word operations.
  static int FixedStoreBytes(const Instruction& in);
  // -1 when the instruction stores nowhere fixed in RAM.
  static int FixedStoreTarget(const Instruction& in);
  // Fixed operand addresses whose access is inline. Decided before any code of
  // the instruction is emitted, so an instruction is either all translated or
  // all run by the opcode map.
  // Translated rather than run through the opcode map: the emitters have code
  // for it, and its fixed addresses are ones that code can reach inline.
  bool Native(const Instruction& in) const;
  // The fixed addresses the instruction's shape names, as InlineRead,
  // InlineWrite and InlineModify take them.
  static bool AddressesInline(const Instruction& in);
  // A dry run of the emitters: true when one of them has code for it.
  bool Emits(const Instruction& in) const;

  // one instruction
  void EmitInstruction(Emitter& e, const Instruction& in, bool last);

  // ---- operands, by addressing pattern (spc700_emit_operands.cpp) ----
  // The immediate into reg, from the translation or from RAM.
  static void Immediate(Emitter& e, const Instruction& in, int reg);
  // Into eax: a byte at a fixed address that InlineRead accepts.
  void LoadFixed(Emitter& e, uint32_t address);
  // A store of dl at a fixed address that InlineWrite or InlineModify accepts.
  void StoreFixed(Emitter& e, uint32_t address);
  // A page-0 offset in ecx (0..255): the cold path runs the whole instruction
  // through the opcode map when it is an I/O register.
  void CheckPageOffset(Emitter& e);
  // A 16-bit address in ecx: the I/O page and the top 64 bytes go to the map.
  void CheckAddress(Emitter& e);
  void OpcodeMapIf(Emitter& e, Cond cc);
  // After a store through ecx: one into this stretch ends it.
  void CheckStoreInStretch(Emitter& e);
  bool StackInStretch() const;
  // ecx = the page-0 offset (op1 + index) & $FF
  void PageOffset(Emitter& e, uint8_t op1, int index);
  // ecx = the 16-bit address of the operand for the dynamic modes
  void DynamicAddress(Emitter& e, const Instruction& in, int mode);
  // ecx = the address of a computed operand, already tested: the cold path runs
  // the whole instruction through the opcode map when it is not plain RAM.
  void MemoryAddress(Emitter& e, const Instruction& in, int mode);
  // The source operand of a read into eax.
  void LoadOperand(Emitter& e, const Instruction& in, int mode);
  // Stores dl to the operand (same modes, not kImm).
  void StoreOperand(Emitter& e, const Instruction& in, int mode);
  // The calls that push a return address; one that pushes into the stretch
  // being run is left to the opcode map.
  static bool PushesReturnAddress(uint8_t op);
  // The return address goes high byte first.
  void PushReturnAddress(Emitter& e, uint16_t next);
  // Push dl; the stack is page 1.
  void Push(Emitter& e);
  void Pull(Emitter& e);

  // ---- operations (spc700_emit_operations.cpp) ----
  // the value in eax, results into the registers
  static void SetNz(Emitter& e, int r);
  // N from bit 15, and bit 0 for any bit set: from eax (16-bit), clobbers ecx.
  static void SetNz16(Emitter& e);
  static void ClearHalfCarry(Emitter& e);
  // reg = reg op eax, built from the operation's description (spc700_algorithms.h)
  static void Binary(Emitter& e, const BinaryOperation& op, int reg);
  // eax = op(eax), the same for ASL ROL LSR ROR INC DEC
  static void Unary(Emitter& e, const UnaryOperation& op);
  // Every other translated instruction. A store to a fixed address inside the
  // stretch needs no test here: Translate has ended the stretch right after it.
  // false for an instruction it has no code for.
  bool EmitOperation(Emitter& e, const Instruction& in);

  // ---- branches, jumps, calls and returns (spc700_emit_control.cpp) ----
  // Branches, jumps, calls and returns; false for any other instruction.
  bool EmitControl(Emitter& e, const Instruction& in, uint16_t next);

  uint8_t* write_;
  const void* const* table_;
  size_t exitAt_, boundaryAt_;
  std::vector<std::function<void(Emitter&)>> cold_;
  std::vector<size_t> pendingMapJumps_;
  std::vector<size_t> smcJumps_;
  bool bulk_ = false;       // the copy being emitted took the stretch's whole count at entry
  int remainingAfter_ = 0;  // instructions of the stretch after the one being emitted
  size_t bodyStart_ = 0;    // just after the source check
  Stretch block_{};
};

}  // namespace sorvel::translation

#endif  // SORVEL_TRANSLATOR
