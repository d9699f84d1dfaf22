// The SPC700 translated into x86-64 code (see spc700_translator.h): the cache
// of translations, keyed by address. It owns the code area (one memory
// object mapped twice), the address table the stretches jump through, and the
// rules for what is translated when: a warm-up before an address is first
// translated, a ration of translations per window of work, code found
// rewritten translated again (with the operands a program patches read at
// run time) or, when rewritten too often, left to the opcode map.
//
// A stretch begins by checking its source bytes. When the batch has room for
// all of it, it takes its whole length off the count at once; otherwise a
// second copy counts instruction by instruction and runs the batch's end
// where it falls. A transfer out of a stretch looks the target up in the
// address table, whose empty entries lead back here to translate.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emulation/spc700_execute.h"
#include "spc700_shapes.h"
#include "spc700_translation.h"
#include "spc700_translator.h"

#ifdef SORVEL_TRANSLATOR
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sorvel {

int InstructionLength(uint8_t op) { return spc700::ShapeOf(op).length; }

#ifndef SORVEL_TRANSLATOR

bool TranslationAvailable() { return false; }
TranslatedExit RunTranslated(SoundUnit&, uint16_t&, int&, TranslatedBatches&) { return TranslatedExit::kLeave; }

#else

namespace translation {

uint32_t Fallback(SoundUnit* unit, uint32_t pc) { return ExecuteInstructionAt(*unit, static_cast<uint16_t>(pc)); }
void WriteDsp(SoundUnit* unit, uint32_t value) { DspWriteRegister(*unit, static_cast<uint8_t>(value)); }

}  // namespace translation

namespace {

using namespace translation;

// The end of a batch met inside translated code: 1 to go on with a fresh count.
uint32_t BatchBoundary(RunContext* context) {
  ++context->boundaries;
  TranslatedBatches& batches = *context->batches;
  if (!batches.nextBatch(batches.owner)) return 0;
  context->left = static_cast<uint32_t>(batches.count);
  context->watchBackward = *batches.watchBackward ? 1 : 0;
  return 1;
}

// ---- the cache ----

constexpr size_t kCodeSize = 32u << 20;  // address space only: pages are taken as code fills them
constexpr size_t kWindow = 64u << 10;    // room one translation may take
constexpr int kMaxStale = 32;            // retranslations of one address before it is left to the opcode map
// The cache starts afresh after this many translations, so that an address
// given up on as rewritten too often (or code of songs no longer played) does
// not stay so for the rest of the thread's life.
constexpr uint32_t kTranslationsPerGeneration = 32768;
constexpr uint8_t kWarmUp = 4;           // entries into an address before it is translated
constexpr uint32_t kStaleWindow = 4096;  // runs within which retranslations add up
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
    const EnterFn enter = reinterpret_cast<EnterFn>(code_ + fixed_.enter);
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
        if (exit == kExitStale && GiveUp(at))
          table_[at] = code_ + fixed_.leave;
        else if (!Translate(unit, at))
          table_[at] = code_ + fixed_.leave;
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
    for (auto& entry : table_) entry = code_ + fixed_.missing;
    std::fill(stale_.begin(), stale_.end(), 0);
    std::fill(hits_.begin(), hits_.end(), 0);
    std::fill(rewritten_.begin(), rewritten_.end(), 0);
    used_ = fixedEnd_;
  }

  // ---- code shared by all stretches ----
  void EmitFixedCode(Emitter& e) {
    size_t& enterAt_ = fixed_.enter;
    size_t& exitAt_ = fixed_.exit;
    size_t& boundaryAt_ = fixed_.boundary;
    size_t& missingAt_ = fixed_.missing;
    size_t& leaveAt_ = fixed_.leave;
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

  // Translates into the code area after the code made so far.
  bool Translate(SoundUnit& unit, uint16_t start) {
    if (!Translatable(start, 1)) return false;
    if (++translations_ >= kTranslationsPerGeneration || used_ + kWindow > kCodeSize) Flush();
    size_t entry = 0, end = 0;
    StretchTranslator stretch(write_, table_.data(), fixed_);
    if (!stretch.TranslateWritable(unit, start, rewritten_[start] != 0, used_, used_ + kWindow, entry, end))
      return false;
    used_ = end;
    table_[start] = code_ + entry;
    return true;
  }

  uint8_t* code_ = nullptr;   // the code area where it runs
  uint8_t* write_ = nullptr;  // the same memory, where it is written
  size_t used_ = 0;
  uint32_t translations_ = 0;  // since the last Flush
  size_t fixedEnd_ = 0;
  FixedCode fixed_;
  std::vector<const void*> table_;
  std::vector<uint8_t> stale_;
  std::vector<uint8_t> hits_;        // entries into an address not translated yet
  std::vector<uint8_t> rewritten_;   // 1 where the code was found rewritten since the last Flush
  std::vector<uint32_t> lastStale_;  // runs_ at the address's last retranslation
  uint32_t runs_ = 0;                // calls of Run
  uint32_t givenUp_ = 0;             // addresses left to the opcode map since the last Flush
  uint32_t translatedInWindow_ = 0;  // translations in the current window of work
  uint32_t work_ = 0;                // entries and batch ends in the current window
};

bool TranslationWanted() {
  const char* setting = std::getenv("SORVEL_TRANSLATE");
  return !(setting && std::strcmp(setting, "0") == 0);
}

// Each thread that runs units has a code cache of its own, made on first use:
// the cache is keyed by SPC700 address, not by unit, and a unit is run by one
// thread at a time, so one cache per thread needs no locks, and a unit that
// moves to another thread only meets code to check and translate again there.
// It is a cache, not a unit's state: what it holds never changes a result.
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
