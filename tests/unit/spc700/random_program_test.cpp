// Random programs run two ways from the same start: through the batch paths
// (RunChunk, RunTimerSteps, ExecuteInstructions) and one instruction at a time
// with a timer step after every 32. After every chunk or batch the whole unit
// must be the same: registers, flags, all of RAM, the RAM under the boot ROM,
// the DSP registers, the ports and the timers, and in chunks the mixed sound.
//
// Kinds of program: random bytes; random code built from instruction
// templates over every addressing mode, with calls, branches, loops that poll
// the timers and the in-ports, and stores into its own immediates, placed
// across $FFFF or with the stack wrapping in some kinds; loops that rewrite
// their own opcodes, operands and branch offsets; code in the RAM of the I/O
// registers; and loops that switch the direct page or the boot ROM's
// visibility. Voices sound under every program, so that the mix between
// chunks changes what the DSP registers read. Every program comes from a
// fixed generator key, which a failure prints with the pace and the first
// difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cpu_test_support.h"
#include "emulation/spc700_execute.h"

namespace sorvel::test {
namespace {

// ---- the ways to run ----

enum class Drive {
  kChunks,      // RunChunk(speed, samples) against RunChunkBySingleSteps
  kTimerSteps,  // RunTimerSteps(steps, perStep) with one detector across calls
  kBatches,     // ExecuteInstructions(count) with one detector, then a timer step on both
  kNoTries,     // as kBatches with a detector that never tries a pass, so no batch looks for loops
};

struct Pace {
  Drive drive;
  int amount;        // speed, timer steps or instructions
  int perStep = 32;  // instructions per timer step (kTimerSteps)
  int samples = 0;   // samples mixed per chunk (kChunks)
};

std::string PaceText(const Pace& pace) {
  switch (pace.drive) {
    case Drive::kChunks:
      return "RunChunk speed " + std::to_string(pace.amount) + ", " + std::to_string(pace.samples) + " samples";
    case Drive::kTimerSteps:
      return "RunTimerSteps " + std::to_string(pace.amount) + " x " + std::to_string(pace.perStep);
    case Drive::kBatches: return "ExecuteInstructions " + std::to_string(pace.amount);
    case Drive::kNoTries: return "ExecuteInstructions " + std::to_string(pace.amount) + " without idle tries";
  }
  return {};
}

// Instructions one round of the pace runs (at most).
long RoundInstructions(const Pace& pace) {
  return pace.drive == Drive::kBatches || pace.drive == Drive::kNoTries ? pace.amount
         : pace.drive == Drive::kChunks                                 ? 32L * pace.amount
                                                                        : static_cast<long>(pace.amount) * pace.perStep;
}

constexpr long kMostRounds = 2000;

// Runs `fast` through the batch path and `single` an instruction at a time for
// about `instructions` instructions, comparing after every round. Returns the
// first difference, with where it showed, or "" when there was none.
std::string RunBothWays(SoundUnit& fast, SoundUnit& single, const Pace& pace, long instructions) {
  IdleLoop loop;
  if (pace.drive == Drive::kNoTries) loop.retryAt = UINT32_MAX;
  std::vector<int16_t> fastSound(pace.samples * 2 + 2), singleSound(pace.samples * 2 + 2);
  // Short rounds compare the whole unit so often that they get fewer of them.
  const long rounds = std::clamp(instructions / RoundInstructions(pace), 4L, kMostRounds);
  for (long round = 0; round < rounds; ++round) {
    switch (pace.drive) {
      case Drive::kChunks:
        RunChunk(fast, fastSound.data(), pace.samples, pace.amount);
        RunChunkBySingleSteps(single, pace.amount, singleSound.data(), pace.samples);
        break;
      case Drive::kTimerSteps: {
        const int ran = RunTimerSteps(fast, pace.amount, pace.perStep, loop);
        if (ran < 1 || ran > pace.amount) return "RunTimerSteps ran " + std::to_string(ran) + " steps";
        for (int step = 0; step < ran; ++step) {
          Step(single, pace.perStep);
          AdvanceTimers(single.apu);
        }
        break;
      }
      case Drive::kBatches:
      case Drive::kNoTries:
        ExecuteInstructions(fast, pace.amount, loop);
        Step(single, pace.amount);
        AdvanceTimers(fast.apu);
        AdvanceTimers(single.apu);
        break;
    }
    std::string difference = FirstDifference(single, fast);
    if (difference.empty() && fastSound != singleSound) difference = "the mixed sound";
    if (!difference.empty()) {
      const uint16_t pc = single.apu.pc;
      char where[64];
      std::snprintf(where, sizeof where, "pc $%04X, code %02X %02X %02X", pc, single.apu.ram[pc],
                    single.apu.ram[static_cast<uint16_t>(pc + 1)], single.apu.ram[static_cast<uint16_t>(pc + 2)]);
      return difference + " after round " + std::to_string(round) + " (" + PaceText(pace) +
             "); single steps stand at " + where + ", " + OpcodeName(single.apu.ram[pc]);
    }
  }
  return {};
}

// ---- the memory a generated program keeps to ----
//
// Direct page (the same offsets in page 0 and page 1): $00-$BF free for
// stores, $C0-$C7 loop counters, $C8-$DF pointers for stored-through
// indirect modes, $E0-$EF only read (but $EF, the low half of a word store
// onto $F0); in page 0 $F0-$FF are the I/O registers, in page 1 the top of
// the stack. $0300-$05FF free for absolute stores; the voices' sample and
// directory at $0600-$0747 (StartVoices). The
// subroutines sit at $3000, a short one at $FF00 for PCALL; TCALL 0-3 and BRK
// take their vectors from the RAM under the boot ROM at $FFD8-$FFE1, which
// stores leave alone.

constexpr uint8_t kScratchEnd = 0xC0;
constexpr uint8_t kCounters = 0xC0;
constexpr uint8_t kPointers = 0xC8;
constexpr int kPointerCount = 12;
constexpr uint16_t kAbsScratch = 0x0300;
constexpr uint16_t kSubroutines = 0x3000;
constexpr uint16_t kUpperPageCall = 0xFF00;
constexpr int kSubroutineCount = 6;

struct Layout {
  const char* name;
  uint16_t origin;       // the main code
  uint8_t scratchFrom;   // first free direct-page offset (page 0 code after a wrap lies below)
  uint16_t continueAt;   // where main code goes on once it has wrapped past $FFFF (0: never wraps)
  int statements;        // top-level statements in the main loop
  int pageOneWeight;     // out of 100: how often a statement is a SETP or CLRP
  uint8_t stack = 0xFF;  // sp at the start; a low one makes the stack wrap from $0100 to $01FF
};

class CodeWriter {
 public:
  CodeWriter(uint32_t key, const Layout& layout, SoundUnit& unit)
      : rng_(key), layout_(layout), ram_(unit.apu.ram), unit_(unit) {}

  // Fills RAM with the program and its data, and sets the registers.
  void Write() {
    ApuState& apu = unit_.apu;
    for (int n = 0; n < 0x100; ++n) {
      if (n < kScratchEnd || (n >= 0xE0 && n < 0xF0)) ram_[n] = Byte(), ram_[0x100 + n] = Byte();
    }
    for (int n = 0; n < 8; ++n) ram_[kCounters + n] = ram_[0x100 + kCounters + n] = 1;
    for (int page = 0; page < 2; ++page) {
      for (int n = 0; n < kPointerCount; ++n) {
        // Pointers into the absolute scratch (any Y keeps below $0600), and,
        // where page 0's low half is free, one at $FFC0 that Y carries across
        // $FFFF into page 0.
        uint16_t target = static_cast<uint16_t>(kAbsScratch + Below(0x200));
        if (n == 0 && layout_.continueAt == 0) target = 0xFFC0;
        ram_[page * 0x100 + kPointers + 2 * n] = static_cast<uint8_t>(target);
        ram_[page * 0x100 + kPointers + 2 * n + 1] = static_cast<uint8_t>(target >> 8);
      }
    }
    for (int n = 0; n < 0x300; ++n) ram_[kAbsScratch + n] = Byte();
    for (int port = 0; port < 4; ++port) ram_[0xF4 + port] = Byte();
    for (int n = 0; n < 64; ++n) apu.extraRam[n] = Byte();
    apu.ram[0xFA] = 1 + static_cast<uint8_t>(Below(8));
    apu.ram[0xFB] = 1 + static_cast<uint8_t>(Below(8));
    apu.ram[0xFC] = 1 + static_cast<uint8_t>(Below(16));
    WriteControlRegister(unit_, static_cast<uint8_t>(0x07 | (Below(2) << 7)));
    apu.sp = layout_.stack;

    // Subroutines: the CALL targets, the TCALL and BRK vectors, the PCALL page.
    at_ = kSubroutines;
    for (int n = 0; n < kSubroutineCount; ++n) {
      subroutines_.push_back(at_);
      inSubroutine_ = true;
      const int length = 1 + Below(5);
      for (int s = 0; s < length; ++s) Statement(1);
      Emit(n == kSubroutineCount - 1 ? 0x7F : 0x6F);  // the last returns as BRK's handler, by RETI
      inSubroutine_ = false;
    }
    for (int n = 0; n < 4; ++n) Vector(0xFFDE - 2 * n, subroutines_[n]);
    Vector(0xFFE0, subroutines_[kSubroutineCount - 1]);
    at_ = kUpperPageCall;
    Emit(0x9F), Emit(0x3D), Emit(0x6F);  // XCN A; INC X; RET

    at_ = layout_.origin;
    const uint16_t start = at_;
    for (int s = 0; s < layout_.statements; ++s) {
      Statement(0);
      if (layout_.continueAt != 0 && at_ < layout_.origin && at_ < 0x8000) {
        Jump(layout_.continueAt);
        at_ = layout_.continueAt;
      }
    }
    // The end of a pass: wait for timer 0 (started here, so the wait ends),
    // then go round again.
    Emit(0x20);                                            // CLRP
    Emit(0x8F), Emit(0x07 | (Below(2) << 7)), Emit(0xF1);  // MOV $F1,#
    const uint16_t wait = at_;
    Emit(0xE4), Emit(0xFD);  // MOV A,$FD
    Branch(0xF0, wait);      // BEQ wait
    Jump(start);
    apu.pc = start;
  }

 private:
  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  uint8_t Byte() { return static_cast<uint8_t>(rng_()); }
  bool Chance(int percent) { return Below(100) < percent; }

  void Emit(uint8_t value) { ram_[at_++] = value; }
  void Word(uint16_t value) { Emit(static_cast<uint8_t>(value)), Emit(static_cast<uint8_t>(value >> 8)); }
  void Jump(uint16_t to) { Emit(0x5F), Word(to); }
  void Vector(uint16_t address, uint16_t to) {
    unit_.apu.extraRam[address - kBootRomBase] = static_cast<uint8_t>(to);
    unit_.apu.extraRam[address - kBootRomBase + 1] = static_cast<uint8_t>(to >> 8);
  }
  // A branch whose last byte is its offset, to a target already written.
  void Branch(uint8_t opcode, uint16_t target) {
    Emit(opcode);
    Emit(static_cast<uint8_t>(target - (at_ + 1)));
  }

  // Operands.
  uint8_t ReadDirect() {
    switch (Below(4)) {
      case 0: return static_cast<uint8_t>(0xF0 + Below(16));
      case 1: return static_cast<uint8_t>(0xFE + Below(2));
      default: return Byte();
    }
  }
  uint8_t StoreDirect(int width = 1) {
    return static_cast<uint8_t>(layout_.scratchFrom + Below(kScratchEnd - width + 1 - layout_.scratchFrom));
  }
  uint16_t ReadAbsolute() {
    switch (Below(6)) {
      case 0: return static_cast<uint16_t>(0x00F0 + Below(16));
      case 1: return static_cast<uint16_t>(0xFFC0 + Below(64));
      case 2: return static_cast<uint16_t>(kAbsScratch + Below(0x300));
      case 3: return static_cast<uint16_t>(layout_.origin + Below(0x80));  // the code itself
      default: return static_cast<uint16_t>(rng_());
    }
  }
  uint16_t StoreAbsolute() {
    switch (Below(5)) {
      case 0: return static_cast<uint16_t>(0xFFC0 + Below(0x18));  // under the boot ROM, below the vectors
      case 1: return static_cast<uint16_t>(0xFFE2 + Below(0x1E));
      case 2: {
        static constexpr uint16_t kIo[] = {0x00F0, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9};
        return kIo[Below(7)];
      }
      default: return static_cast<uint16_t>(kAbsScratch + Below(0x200));
    }
  }
  // A 13-bit address and bit number as m.b takes them.
  void BitOperand(uint16_t address) { Word(static_cast<uint16_t>((address & 0x1FFF) | (Below(8) << 13))); }
  uint8_t Pointer() { return static_cast<uint8_t>(kPointers + 2 * Below(kPointerCount)); }

  // One statement: one instruction or a small group that keeps its stores in
  // the free memory and its control flow inside the program.
  void Statement(int depth) {
    const int kind = Below(100);
    if (kind < layout_.pageOneWeight) return Emit(Chance(50) ? 0x40 : 0x20);  // SETP / CLRP
    if (kind < 22) return RegisterOperation();
    if (kind < 34) return ReadOperation();
    if (kind < 46) return DirectStore();
    if (kind < 54) return AbsoluteStore();
    if (kind < 60) return IndirectStore();
    if (kind < 66) return BitOperation();
    if (kind < 74) return InputOutput();
    if (kind < 78) return StackPair(depth);
    if (depth < 2 && kind < 86) return ForwardBranch(depth);
    if (depth < 1 && kind < 90) return CountedLoop(depth);
    if (depth < 1 && kind < 93) return PollLoop();
    if (kind < 96 && !inSubroutine_) return Call();
    if (kind < 99) return StoreIntoCode();
    if (depth < 2) return JumpTable(depth);
    return RegisterOperation();
  }

  void RegisterOperation() {
    static constexpr uint8_t kImplied[] = {0xBC, 0x3D, 0xFC, 0x9C, 0x1D, 0xDC, 0x1C, 0x3C, 0x5C, 0x7C,
                                           0x9F, 0xDF, 0xBE, 0xCF, 0x9E, 0x7D, 0xDD, 0x5D, 0xFD, 0x9D,
                                           0x60, 0x80, 0xED, 0xE0, 0xA0, 0xC0, 0x00, 0xEF, 0xFF};
    static constexpr uint8_t kImmediate[] = {0xE8, 0xCD, 0x8D, 0x08, 0x28, 0x48, 0x68, 0x88, 0xA8, 0xC8, 0xAD};
    if (Chance(55)) return Emit(kImplied[Below(std::size(kImplied))]);
    Emit(kImmediate[Below(std::size(kImmediate))]);
    FreeImmediate();
  }

  // An immediate operand whose value nothing depends on: a later store may
  // rewrite it.
  void FreeImmediate() {
    freeImmediates_.push_back(at_);
    Emit(Byte());
  }

  // A store into the program's own code: into the immediate operand of the
  // instruction right after it (which the same stretch of code then runs),
  // or into one of the immediates written before (code that has run, whose
  // next pass sees the new value). Where that code lies at $FFC0 or above the
  // store goes to the RAM under the boot ROM and the code stays as it is.
  void StoreIntoCode() {
    static constexpr uint8_t kStore[] = {0xC5, 0xC9, 0xCC, 0xAC, 0x8C, 0x0C, 0x2C, 0x4C, 0x6C, 0x0E, 0x4E};
    static constexpr uint8_t kImmediate[] = {0xE8, 0xCD, 0x8D, 0x08, 0x28, 0x48, 0x68, 0x88, 0xA8, 0xC8, 0xAD};
    const uint8_t store = kStore[Below(std::size(kStore))];
    if (freeImmediates_.empty() || Chance(50)) {
      Emit(store), Word(static_cast<uint16_t>(at_ + 3));  // the operand of the next instruction
      Emit(kImmediate[Below(std::size(kImmediate))]);
      FreeImmediate();
      return;
    }
    Emit(store), Word(freeImmediates_[Below(static_cast<int>(freeImmediates_.size()))]);
  }

  void ReadOperation() {
    static constexpr uint8_t kDirect[] = {0x04, 0x24, 0x44, 0x64, 0x84, 0xA4, 0xE4, 0xF8, 0xEB, 0x3E, 0x7E, 0x14, 0x34,
                                          0x54, 0x74, 0x94, 0xB4, 0xF4, 0xF9, 0xFB, 0xBA, 0x7A, 0x9A, 0x5A, 0x07, 0x27,
                                          0x47, 0x67, 0x87, 0xA7, 0xE7, 0x17, 0x37, 0x57, 0x77, 0x97, 0xB7, 0xF7};
    static constexpr uint8_t kAbsolute[] = {0x05, 0x25, 0x45, 0x65, 0x85, 0xA5, 0xE5, 0xE9, 0xEC,
                                            0x1E, 0x5E, 0x15, 0x35, 0x55, 0x75, 0x95, 0xB5, 0x16,
                                            0x36, 0x56, 0x76, 0x96, 0xB6, 0xF5, 0xF6};
    static constexpr uint8_t kIndexed[] = {0x06, 0x26, 0x46, 0x66, 0x86, 0xA6, 0xE6, 0xBF};
    const int form = Below(10);
    if (form < 5) {
      Emit(kDirect[Below(std::size(kDirect))]);
      Emit(ReadDirect());
    } else if (form < 9) {
      Emit(kAbsolute[Below(std::size(kAbsolute))]);
      Word(ReadAbsolute());
    } else {
      Emit(kIndexed[Below(std::size(kIndexed))]);
    }
  }

  void DirectStore() {
    static constexpr uint8_t kFromRegister[] = {0xC4, 0xD8, 0xCB, 0xAB, 0x8B, 0x0B, 0x2B, 0x4B, 0x6B};
    static constexpr uint8_t kIndexed[] = {0xD4, 0xDB, 0xBB, 0x9B, 0x1B, 0x3B, 0x5B, 0x7B};
    static constexpr uint8_t kWord[] = {0xDA, 0x3A, 0x1A};
    static constexpr uint8_t kTwoOperand[] = {0x09, 0x29, 0x49, 0x69, 0x89, 0xA9, 0xFA};
    static constexpr uint8_t kImmediate[] = {0x18, 0x38, 0x58, 0x78, 0x98, 0xB8, 0x8F};
    switch (Below(7)) {
      case 0:
      case 1: Emit(kFromRegister[Below(std::size(kFromRegister))]); return Emit(StoreDirect());
      case 2: {
        // d+X (or d+Y for MOV d+Y,X) with the index set just before, so the
        // sum wraps in the page onto a free byte.
        const uint8_t target = StoreDirect();
        const uint8_t index = Byte();
        const bool byY = Chance(15);
        Emit(byY ? 0x8D : 0xCD), Emit(index);
        Emit(byY ? 0xD9 : kIndexed[Below(std::size(kIndexed))]);
        return Emit(static_cast<uint8_t>(target - index));
      }
      case 3: Emit(kWord[Below(std::size(kWord))]); return Emit(StoreDirect(2));
      case 4:
        Emit(0x02 + 0x20 * Below(8) + 0x10 * Below(2));  // SET1 / CLR1 d.b
        return Emit(StoreDirect());
      case 5:
        Emit(kTwoOperand[Below(std::size(kTwoOperand))]);
        Emit(ReadDirect());
        return Emit(StoreDirect());
      default:
        Emit(kImmediate[Below(std::size(kImmediate))]);
        FreeImmediate();
        return Emit(StoreDirect());
    }
  }

  void AbsoluteStore() {
    static constexpr uint8_t kPlain[] = {0xC5, 0xC9, 0xCC, 0xAC, 0x8C, 0x0C, 0x2C, 0x4C, 0x6C, 0x0E, 0x4E};
    if (Chance(70)) {
      Emit(kPlain[Below(std::size(kPlain))]);
      return Word(StoreAbsolute());
    }
    Emit(Chance(50) ? 0xD5 : 0xD6);  // MOV !a+X,A / MOV !a+Y,A: any index stays below $0600
    Word(static_cast<uint16_t>(kAbsScratch + Below(0x200)));
  }

  void IndirectStore() {
    switch (Below(4)) {
      case 0: {
        const uint8_t pointer = Pointer();
        const uint8_t index = Byte();
        Emit(0xCD), Emit(index);                                  // MOV X,#
        Emit(0xC7), Emit(static_cast<uint8_t>(pointer - index));  // MOV [d+X],A
        return;
      }
      case 1:
        Emit(0xD7), Emit(Pointer());  // MOV [d]+Y,A
        return;
      case 2:
        Emit(0xCD), Emit(static_cast<uint8_t>(StoreDirect(2)));
        Emit(Chance(50) ? 0xC6 : 0xAF);  // MOV (X),A / MOV (X)+,A
        return;
      default: {
        static constexpr uint8_t kPair[] = {0x19, 0x39, 0x59, 0x79, 0x99, 0xB9};
        Emit(0xCD), Emit(StoreDirect());
        Emit(0x8D), Emit(Byte());
        Emit(kPair[Below(std::size(kPair))]);  // OP (X),(Y)
        return;
      }
    }
  }

  void BitOperation() {
    static constexpr uint8_t kRead[] = {0x4A, 0x6A, 0x0A, 0x2A, 0x8A, 0xAA};
    if (Chance(60)) {
      Emit(kRead[Below(std::size(kRead))]);
      return BitOperand(ReadAbsolute());
    }
    Emit(Chance(50) ? 0xEA : 0xCA);  // NOT1 m.b / MOV1 m.b,C
    switch (Below(3)) {
      case 0: return BitOperand(static_cast<uint16_t>(StoreDirect()));
      case 1: return BitOperand(static_cast<uint16_t>(0x00F4 + Below(6)));
      default: return BitOperand(static_cast<uint16_t>(kAbsScratch + Below(0x300)));
    }
  }

  // The I/O registers through the direct page (after CLRP) and absolute.
  void InputOutput() {
    switch (Below(8)) {
      case 0:  // control: timers, port clears, the boot ROM
        Emit(0x20), Emit(0x8F), Emit(static_cast<uint8_t>(Byte() & 0xB7)), Emit(0xF1);
        return;
      case 1:  // a timer target, kept small
        Emit(0x20), Emit(0x8F), Emit(static_cast<uint8_t>(1 + Below(12))), Emit(0xFA + Below(3));
        return;
      case 2: {  // a DSP register through both ports; FLG keeps echo writes off
        const uint8_t reg = static_cast<uint8_t>(Below(0x80));
        Emit(0x20), Emit(0x8F), Emit(reg), Emit(0xF2);
        if (reg == 0x6C) {
          Emit(0x8F), Emit(static_cast<uint8_t>(Byte() | 0x20)), Emit(0xF3);
        } else if (Chance(50)) {
          Emit(0xC4), Emit(0xF3);  // MOV $F3,A
        } else {
          Emit(0xCC), Word(0x00F3);  // MOV !$00F3,Y
        }
        return;
      }
      case 3: {  // both DSP ports by one MOVW: A is the address, Y the value
        uint8_t reg = static_cast<uint8_t>(Below(0x80));
        if (reg == 0x6C) reg = 0x7C;
        Emit(0x20), Emit(0xE8), Emit(reg), Emit(0xDA), Emit(0xF2);
        return;
      }
      case 4:  // a DSP register read, or both ports as a word
        Emit(0x20), Emit(0x8F), Emit(static_cast<uint8_t>(Byte())), Emit(0xF2);
        if (Chance(50))
          Emit(0xE4), Emit(0xF3);
        else
          Emit(0xBA), Emit(0xF2);
        return;
      case 5: {  // a store or word store onto the ports and $F8-$F9
        static constexpr uint8_t kStore[] = {0xC4, 0xD8, 0xCB, 0xAB, 0x8B, 0x0B, 0x6B, 0xDA, 0x3A, 0x1A};
        static constexpr uint8_t kPlace[] = {0xF4, 0xF5, 0xF6, 0xF8, 0xF0, 0xEF};  // $EF: a word half RAM, half I/O
        Emit(0x20), Emit(kStore[Below(std::size(kStore))]), Emit(kPlace[Below(std::size(kPlace))]);
        return;
      }
      case 6:  // the counters: read and cleared, also as a word and by a store that reads first
        Emit(0x20);
        switch (Below(4)) {
          case 0: Emit(0xE4), Emit(0xFD + Below(3)); return;
          case 1: Emit(0xBA), Emit(0xFE); return;
          case 2: Emit(0xAB), Emit(0xFD + Below(3)); return;
          default: Emit(0xBA), Emit(0xFF); return;  // the high byte wraps to $00
        }
      default:  // the ports as absolute operands
        Emit(Chance(50) ? 0xE5 : 0xC5), Word(static_cast<uint16_t>(0x00F4 + Below(4)));
        return;
    }
  }

  void StackPair(int depth) {
    static constexpr uint8_t kPush[] = {0x2D, 0x4D, 0x6D, 0x0D};
    static constexpr uint8_t kPop[] = {0xAE, 0xCE, 0xEE, 0x8E};
    Emit(kPush[Below(4)]);
    if (Chance(50)) Statement(depth + 1);
    Emit(kPop[Below(4)]);
  }

  // A branch forward over a few statements; when they do not fit in a
  // branch's reach the statements are dropped.
  void ForwardBranch(int depth) {
    switch (Below(6)) {
      case 0: Emit(0x10 + 0x20 * Below(8)); break;                                        // Bxx r
      case 1: Emit(0x03 + 0x20 * Below(8) + 0x10 * Below(2)), Emit(ReadDirect()); break;  // BBS/BBC
      case 2: Emit(0x2E), Emit(ReadDirect()); break;                                      // CBNE d
      case 3:
        Emit(0xDE), Emit(ReadDirect());
        break;  // CBNE d+X
      // DBNZ d on counters 4-7, which no loop counts on
      case 4: Emit(0x6E), Emit(static_cast<uint8_t>(kCounters + 4 + Below(4))); break;
      default: Emit(Chance(50) ? 0xFE : 0x2F); break;  // DBNZ Y / BRA
    }
    const uint16_t offset = at_;
    Emit(0);
    const uint16_t blockStart = at_;
    const size_t immediates = freeImmediates_.size();
    const int count = 1 + Below(3);
    for (int s = 0; s < count; ++s) Statement(depth + 1);
    const int distance = static_cast<uint16_t>(at_ - blockStart);
    if (distance > 127) at_ = blockStart, freeImmediates_.resize(immediates);
    ram_[offset] = static_cast<uint8_t>(at_ - blockStart);
  }

  // A loop counted down in one of counters 0-3; loops do not nest and
  // subroutines have none, so nothing inside a loop restarts its counter.
  void CountedLoop(int depth) {
    const uint8_t counter = static_cast<uint8_t>(kCounters + Below(4));
    Emit(0x8F), Emit(static_cast<uint8_t>(1 + Below(6))), Emit(counter);
    const uint16_t head = at_;
    const size_t immediates = freeImmediates_.size();
    const int count = 1 + Below(4);
    for (int s = 0; s < count; ++s) Statement(depth + 1);
    if (static_cast<uint16_t>(at_ - head) > 120) at_ = head, freeImmediates_.resize(immediates);
    Emit(0x6E), Emit(counter);
    Emit(static_cast<uint8_t>(head - (at_ + 1)));
  }

  // Waiting loops: on a timer counter, or on an in-port with the timer as the
  // way out, or a tight DBNZ Y. The timers are started first.
  void PollLoop() {
    Emit(0x20), Emit(0x8F), Emit(static_cast<uint8_t>(0x07 | (Below(2) << 7))), Emit(0xF1);
    const uint8_t counter = static_cast<uint8_t>(0xFD + Below(3));
    const uint16_t head = at_;
    switch (Below(6)) {
      case 0:
        Emit(0xE4), Emit(counter);  // MOV A,$FD
        Branch(0xF0, head);         // BEQ
        return;
      case 1:
        Emit(0x13), Emit(counter);  // BBC $FD.0
        Emit(static_cast<uint8_t>(head - (at_ + 1)));
        return;
      case 2:
        Emit(Chance(50) ? 0xE9 : 0xEC), Word(counter);  // MOV X,!$00FD / MOV Y,!$00FD
        Branch(0xF0, head);
        return;
      case 3: {
        // MOV A,$F4; CMP A,#v; BEQ out; MOV A,$FD; BEQ head; out:
        Emit(0xE4), Emit(static_cast<uint8_t>(0xF4 + Below(4)));
        Emit(0x68), Emit(Byte());
        Emit(0xF0), Emit(4);
        Emit(0xE4), Emit(counter);
        Branch(0xF0, head);
        return;
      }
      case 4: {
        // MOV A,#0; head: CBNE $FD,out; BRA head; out:
        Emit(0xE8), Emit(0);
        const uint16_t loop = at_;
        Emit(0x2E), Emit(counter), Emit(2);
        Branch(0x2F, loop);
        return;
      }
      default:
        Emit(0x8D), Emit(Byte());  // MOV Y,#
        Branch(0xFE, at_);         // DBNZ Y to itself
        return;
    }
  }

  void Call() {
    switch (Below(5)) {
      case 0: Emit(0x4F), Emit(0x00); return;                                        // PCALL $00
      case 1: Emit(0x01 + 0x10 * Below(4)); return;                                  // TCALL 0-3
      case 2: Emit(0x0F); return;                                                    // BRK
      default: Emit(0x3F), Word(subroutines_[Below(kSubroutineCount - 1)]); return;  // CALL
    }
  }

  // JMP [!table+X] to one of two places: just past the table, or past the
  // statement after it; or a JMP !abs over bytes that never run. The table
  // is read as data, so one that would lie at $FFC0 or above (where the boot
  // ROM or the RAM under it answers) takes the JMP !abs.
  void JumpTable(int depth) {
    if (Chance(30) || at_ >= 0xFFB0) {
      const uint16_t jump = at_;
      Jump(0);
      const int skipped = Below(4);
      for (int n = 0; n < skipped; ++n) Emit(Byte());
      ram_[static_cast<uint16_t>(jump + 1)] = static_cast<uint8_t>(at_);
      ram_[static_cast<uint16_t>(jump + 2)] = static_cast<uint8_t>(at_ >> 8);
      return;
    }
    const uint8_t index = static_cast<uint8_t>(2 * Below(2));
    Emit(0xCD), Emit(index);  // MOV X,#
    const uint16_t table = static_cast<uint16_t>(at_ + 3);
    Emit(0x1F), Word(table);
    Word(0), Word(0);
    const uint16_t first = at_;
    Statement(depth + 1);
    const uint16_t second = at_;
    ram_[table] = static_cast<uint8_t>(first), ram_[static_cast<uint16_t>(table + 1)] = first >> 8;
    ram_[static_cast<uint16_t>(table + 2)] = static_cast<uint8_t>(second);
    ram_[static_cast<uint16_t>(table + 3)] = second >> 8;
  }

  std::mt19937 rng_;
  const Layout& layout_;
  uint8_t* ram_;
  SoundUnit& unit_;
  uint16_t at_ = 0;
  bool inSubroutine_ = false;
  std::vector<uint16_t> subroutines_;
  std::vector<uint16_t> freeImmediates_;  // where code written so far has them
};

// ---- the table ----

struct ProgramCase {
  const char* test;  // the test's name
  const char* name;
  std::function<void(SoundUnit&, uint32_t key)> make;  // the same for both units
  uint32_t keys;                                       // generator keys 0 .. keys-1
  long instructions;                                   // per key and pace
  std::vector<Pace> paces;
};

// Sounding voices under every program, so that the mix between chunks moves
// the envelopes, the outputs and the end bits that the program can read
// through $F3: a looping BRR sample at $0600, its directory at $0700, and
// some voices keyed on with random pitches and envelopes, the output unmuted
// and echo writes off (the program may still change any of it).
void StartVoices(SoundUnit& unit, uint32_t key) {
  std::mt19937 rng(key ^ 0x5A5A5A5Au);
  ApuState& apu = unit.apu;
  for (int block = 0; block < 8; ++block) {
    uint8_t* at = apu.ram + 0x0600 + 9 * block;
    at[0] = static_cast<uint8_t>((rng() % 12) << 4 | (rng() % 4) << 2 | (block == 7 ? 3 : 0));
    for (int n = 1; n < 9; ++n) at[n] = static_cast<uint8_t>(rng());
  }
  for (int entry = 0; entry < 4; ++entry) {
    apu.ram[0x0700 + 4 * entry] = 0x00, apu.ram[0x0701 + 4 * entry] = 0x06;
    apu.ram[0x0702 + 4 * entry] = static_cast<uint8_t>(9 * entry), apu.ram[0x0703 + 4 * entry] = 0x06;
  }
  auto write = [&](uint8_t reg, uint8_t value) {
    apu.ram[0xF2] = reg;
    DspWriteRegister(unit, value);
  };
  write(0x6C, 0x20);  // FLG: sound on, echo writes off
  write(0x0C, 0x60), write(0x1C, 0xA0), write(0x5D, 0x07);
  for (int v = 0; v < 8; ++v) {
    const uint8_t base = static_cast<uint8_t>(v << 4);
    write(base | 0x0, static_cast<uint8_t>(rng())), write(base | 0x1, static_cast<uint8_t>(rng()));
    write(base | 0x2, static_cast<uint8_t>(rng())), write(base | 0x3, static_cast<uint8_t>(rng() & 0x3F));
    write(base | 0x4, static_cast<uint8_t>(rng() % 4));
    write(base | 0x5, static_cast<uint8_t>(rng())), write(base | 0x6, static_cast<uint8_t>(rng()));
    write(base | 0x7, static_cast<uint8_t>(rng()));
  }
  const auto sparse = rng();  // two draws ANDed: about a quarter of the bits set
  write(0x3D, static_cast<uint8_t>(sparse & rng())), write(0x2D, static_cast<uint8_t>(rng() & 0xFE));
  write(0x4C, static_cast<uint8_t>(rng() | 0x01));
  apu.ram[0xF2] = static_cast<uint8_t>(rng());
}

// The paces every kind of program runs at: chunks at odd speeds and the
// player's, with sound; timer steps and plain batches of lengths around 32;
// batches that never look for idle loops, which translated code runs whole.
std::vector<Pace> AllPaces() {
  // clang-format off
  return {{Drive::kChunks, 640, 32, 64},    {Drive::kChunks, 517, 32, 40},   {Drive::kChunks, 1, 32, 1},
          {Drive::kChunks, 33, 32, 7},      {Drive::kTimerSteps, 1, 32},     {Drive::kTimerSteps, 7, 31},
          {Drive::kTimerSteps, 300, 32},    {Drive::kTimerSteps, 40, 33},    {Drive::kBatches, 1},
          {Drive::kBatches, 7},             {Drive::kBatches, 31},           {Drive::kBatches, 32},
          {Drive::kBatches, 33},            {Drive::kBatches, 1000},         {Drive::kNoTries, 1},
          {Drive::kNoTries, 5},             {Drive::kNoTries, 32},           {Drive::kNoTries, 3000}};
  // clang-format on
}

// Random bytes over a stretch of RAM with pc in it; the stack pointer, the
// boot ROM vectors and the I/O registers as a reset leaves them, and the
// timers running. Stores can land anywhere, the code included.
void RandomBytes(SoundUnit& unit, uint32_t key) {
  std::mt19937 rng(key);
  ApuState& apu = unit.apu;
  const uint16_t from = static_cast<uint16_t>(0x0200 + (rng() % 0xE000));
  const uint32_t length = 0x100 + rng() % 0x700;
  for (uint32_t n = 0; n < length; ++n) {
    const uint16_t at = static_cast<uint16_t>(from + n);
    if ((at & 0xFFF0) != 0x00F0) apu.ram[at] = static_cast<uint8_t>(rng());
  }
  for (int n = 0; n < 0xF0; ++n) apu.ram[n] = static_cast<uint8_t>(rng());
  for (int n = 0; n < 4; ++n) apu.ram[0xF4 + n] = static_cast<uint8_t>(rng());
  for (int n = 0; n < 64; ++n) apu.extraRam[n] = static_cast<uint8_t>(rng());
  apu.ram[0xFA] = 2, apu.ram[0xFB] = 3, apu.ram[0xFC] = 5;
  WriteControlRegister(unit, static_cast<uint8_t>(0x07 | (rng() & 0x80)));
  SetStatus(unit, static_cast<uint8_t>(rng()));
  apu.a = static_cast<uint8_t>(rng()), apu.x = static_cast<uint8_t>(rng()), apu.y = static_cast<uint8_t>(rng());
  apu.pc = static_cast<uint16_t>(from + rng() % length);
}

void Generated(SoundUnit& unit, uint32_t key, const Layout& layout) { CodeWriter(key, layout, unit).Write(); }

// Self-modifying loops. Each pass stores into code that has run already and
// into the very next instruction: an immediate operand (MOV !abs), an opcode
// through [dp]+Y, a branch offset, the high byte of an absolute operand by INC
// !abs, and (in the stack page) a PUSH onto an opcode ahead.
void SelfModifying(SoundUnit& unit, uint32_t key) {
  std::mt19937 rng(key);
  // Code in page 1 so the stack can be pointed onto it, or elsewhere.
  static constexpr uint16_t kOrigins[] = {0x0140, 0x0800, 0x1F80, 0xFF40, 0x0100};
  const uint16_t origin = kOrigins[key % std::size(kOrigins)];
  const bool stackOverCode = origin < 0x0200;
  const int add = 1 + static_cast<int>(rng() % 9);
  const int mask = 1 + static_cast<int>(rng() % 3);
  char source[4096];
  std::snprintf(source, sizeof source, R"(
        MOV $FA,#$02
        MOV $F1,#$01
        MOV $E0,#<slot
        MOV $E1,#>slot
        MOV Y,#$00
  loop: MOV A,#$00            // its operand is rewritten below
        CLRC
        ADC A,#%d
        MOV !loop+1,A         // code that has run: the next pass loads the new value
        MOV !next+1,A         // the next instruction's operand
  next: MOV X,#$00
        MOV $E2,X
        AND A,#%d
        MOV !skip+1,A         // the branch offset just ahead
  skip: BRA land
  land: NOP
        NOP
        NOP
        INC !high+2           // the high byte of an absolute operand
  high: MOV A,!$0400
        MOV $E3,A
        MOV A,$E2
        AND A,#$03
        MOV X,A
        MOV A,!opcodes+X
        MOV [$E0]+Y,A         // an opcode ahead, one byte long
  slot: NOP
        %s
        MOV A,$FD
        BEQ loop
        INC $E4
        BRA loop
opcodes: .db $3D, $9C, $BC, $00
  )",
                add, mask,
                stackOverCode ? R"(MOV X,SP
        MOV $E5,X
        MOV X,#<push          // sp onto the opcode below
        MOV SP,X
        MOV A,$E2
        AND A,#$01
        MOV X,A
        MOV A,!opcodes+X
        PUSH A
        MOV X,$E5
        MOV SP,X
  push: NOP)"
                              : "NOP");
  if (stackOverCode) unit.apu.sp = 0x3F;  // the stack below the code
  LoadProgram(unit, source, origin);
}

// SETP and CLRP in a loop, with the same offsets read and stored in both
// pages, page 1 words across its end, POP PSW and RETI bringing P back, and
// the I/O registers reached only while page 0 is selected.
void PageSwitching(SoundUnit& unit, uint32_t key) {
  std::mt19937 rng(key);
  for (int n = 0; n < 0x200; ++n)
    if ((n & 0xF0) != 0xF0) unit.apu.ram[n] = static_cast<uint8_t>(rng());
  unit.apu.extraRam[0x20] = 0x00, unit.apu.extraRam[0x21] = 0x30;  // BRK's vector: $3000
  LoadProgram(unit, R"(
        MOV $FA,#$01
        MOV $F1,#$01
  loop: SETP
        MOV A,$20
        INC $20
        MOVW YA,$FE           // page 1 RAM at $01FE-$01FF, no counters
        ADDW YA,$22
        MOVW $24,YA
        DBNZ $26,same
  same: CLRP
        ADC A,$20
        MOV $21,A
        MOV X,#$10
        MOV A,$20+X
        SETP
        MOV $20+X,A
        PUSH PSW
        CLRP
        MOV A,$FD
        POP PSW               // page 1 again
        MOV $27,A
        BBS $20.0,odd
        CLRP
  odd:  BRK                   // the handler runs in page 0, RETI brings the caller's P back
        MOV (X)+,A
        MOV A,$F2
        CLRP
        MOV $F2,#$0C
        MOV $F3,$27
        BRA loop
  )");
  LoadProgram(unit, R"(
        CLRP
        INC $28
        MOV A,$FE
        RETI
  )",
              0x3000);
  unit.apu.pc = kProgramStart;
}

// Running just below the boot ROM and across $FFFF while $F1 hides and shows
// the ROM: the reads of $FFC0-$FFFF see the ROM or the RAM under it, the code
// itself always runs from RAM, and stores there go to the RAM under the ROM.
void BootRomToggling(SoundUnit& unit, uint32_t key) {
  std::mt19937 rng(key);
  for (int n = 0; n < 64; ++n) unit.apu.extraRam[n] = static_cast<uint8_t>(rng());
  const uint16_t origin = static_cast<uint16_t>(0xFFB0 + rng() % 0x30);
  // Assembled elsewhere (the assembler stops at $FFFF) and placed at origin:
  // the one absolute reference to the code is the closing JMP's.
  std::vector<uint8_t> code = Assemble(R"(
  loop: MOV $F1,#$81
        MOV A,!$FFC0+X
        MOV $F1,#$01
        ADC A,!$FFC0+X
        MOV !$FFC0+X,A
        MOV $F1,#$80
        CMP A,!$FFFF
        INC X
        MOV A,X
        AND A,#$3F
        MOV X,A
        MOVW YA,$10
        MOV $F1,#$00
        MOV A,!$FFE0
        JMP !loop
  )");
  code[code.size() - 2] = static_cast<uint8_t>(origin);
  code[code.size() - 1] = static_cast<uint8_t>(origin >> 8);
  PlaceCode(unit, code, origin);
}

// Code in the RAM of the I/O registers: $F8-$F9 are plain RAM and $FA-$FC
// keep the timer targets written there, so stores to them rewrite the code
// that the calls run.
void CodeInIoPage(SoundUnit& unit, uint32_t key) {
  std::mt19937 rng(key);
  char source[1024];
  std::snprintf(source, sizeof source, R"(
        MOV $F1,#$07
        MOV X,#$%02X
  loop: MOV $F8,#$BC          // INC A
        MOV $F9,#$6F          // RET
        CALL !$00F8
        MOV $FA,#$E8          // MOV A,#
        MOV $FB,X
        MOV $FC,#$6F          // RET
        CALL !$00FA
        MOV $F8,#$3D          // INC X
        CALL !$00F8
        MOV $F8,#$9C          // DEC A
        INC $F8               // now MOV X,SP
        CALL !$00F8
        MOV A,$FD
        BEQ loop
        INC $20
        BRA loop
  )",
                static_cast<unsigned>(rng() & 0xFF));
  LoadProgram(unit, source);
}

const std::vector<ProgramCase>& Cases() {
  static const Layout kPlain = {"code at $1000", 0x1000, 0x00, 0, 90, 3};
  static const Layout kPageOne = {"code at $0800, often in page 1", 0x0800, 0x00, 0, 90, 12};
  static const Layout kWrap = {"code across $FFFF", 0xFF60, 0x80, 0x2000, 70, 4};
  // The stack wraps: the free bytes start above the ones it reaches in page 1.
  static const Layout kStackWrap = {"stack across $0100", 0x1800, 0x10, 0, 90, 6, 0x03};
  static const std::vector<ProgramCase> cases = {
      {"Bytes", "random bytes", RandomBytes, 24, 20000, AllPaces()},
      {"Code", "generated code at $1000", [](SoundUnit& u, uint32_t k) { Generated(u, k, kPlain); }, 48, 40000,
       AllPaces()},
      {"CodeInPageOne", "generated code, often in page 1", [](SoundUnit& u, uint32_t k) { Generated(u, k, kPageOne); },
       24, 40000, AllPaces()},
      {"CodeAcrossFFFF", "generated code across $FFFF", [](SoundUnit& u, uint32_t k) { Generated(u, 1000 + k, kWrap); },
       32, 40000, AllPaces()},
      {"StackAcross0100", "generated code, the stack across $0100",
       [](SoundUnit& u, uint32_t k) { Generated(u, 2000 + k, kStackWrap); }, 16, 40000, AllPaces()},
      {"SelfModifying", "self-modifying loops", SelfModifying, 20, 40000, AllPaces()},
      {"PageSwitching", "direct page switched in a loop", PageSwitching, 3, 40000, AllPaces()},
      {"CodeInIoRam", "code in the I/O registers' RAM", CodeInIoPage, 2, 40000, AllPaces()},
      {"BootRomToggling", "boot ROM hidden and shown below $FFFF", BootRomToggling, 4, 40000, AllPaces()},
  };
  return cases;
}

// Failures name the kind of program, not its bytes.
void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

class RandomProgram : public testing::TestWithParam<ProgramCase> {};

TEST_P(RandomProgram, BatchesMatchSingleSteps) {
  const ProgramCase& c = GetParam();
  for (uint32_t key = 0; key < c.keys; ++key) {
    for (const Pace& pace : c.paces) {
      auto fast = FreshUnit();
      auto single = FreshUnit();
      for (SoundUnit* unit : {fast.get(), single.get()}) {
        StartVoices(*unit, key);
        c.make(*unit, key);
      }
      ASSERT_EQ(FirstDifference(*single, *fast), "") << c.name << ": the two starts differ";
      const std::string difference = RunBothWays(*fast, *single, pace, c.instructions);
      ASSERT_EQ(difference, "") << c.name << ", generator key " << key;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RandomProgram, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.test); });

}  // namespace
}  // namespace sorvel::test
