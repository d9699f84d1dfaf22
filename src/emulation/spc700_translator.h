// Running SPC700 code as x86-64 machine code: each stretch of straight-line
// code up to its branch, jump, call or return is translated once into host
// instructions that keep the processor's registers and flags in host registers
// and reach RAM at fixed offsets, and the stretches jump straight into one
// another. The result of every instruction is exactly that of the opcode map;
// an instruction or a memory access the translation does not cover runs
// through the opcode map itself, from inside the translated code.
//
// Translations live in a per-thread cache keyed by address and are checked
// against the bytes they were made from each time they are entered, so code
// that is rewritten (by the program itself, or a new song) is translated
// again; a store into the stretch being run ends it after that store.
//
// The cache is per thread, not per unit, on purpose: it is not the unit's
// state (what it holds never changes a result, only how fast one comes), a
// unit is run by one thread at a time, so a cache per thread needs no locks,
// and the units a thread runs one after another (songs of a playlist, a
// plug-in's own unit beside the built-in one) share its code area instead of
// each mapping one.
//
// The files: spc700_translation_cache.cpp (the cache: code area, address
// table, warm-up, ration, staleness), spc700_translation.h and the
// spc700_emit_*.cpp files (one stretch: its flow, operands, operations and
// transfers), x86_64_encoder.h (the host instruction forms).
#pragma once

#include <cstdint>

#include "emulation/sound_unit.h"

namespace sorvel {

// Why the translated code handed control back.
enum class TranslatedExit {
  kDone,      // nextBatch said the run is over; pc is where it stopped
  kBackward,  // a transfer to a lower or the same address was taken while watched (left may be 0)
  kReturned,  // the same, by a return (RET, RETI)
  kLeave,     // pc is where translations do not run (page 1 selected, the I/O page, the top 64 bytes)
};

// How the caller's batches go on inside translated code: when a batch's count
// runs out, nextBatch(owner) ends it (its timer step) and starts the next, or
// returns false when the run is over; count is each batch's length, and
// *watchBackward whether the current batch looks for loops.
struct TranslatedBatches {
  void* owner;
  bool (*nextBatch)(void* owner);
  int count;
  const bool* watchBackward;
};

// The length in bytes of the instruction with this opcode.
int InstructionLength(uint8_t opcode);

// True where translated code can run (x86-64 builds) and SORVEL_TRANSLATE is not "0".
bool TranslationAvailable();

// Runs translated code from pc with the unit's registers and flags (the
// ApuState's own fields, written back on return), left instructions (at least
// 1) before the current batch ends. While *batches.watchBackward, it returns at
// every taken transfer to a lower or the same address, pc being the target.
// pc and left are updated; the unit must have page 0 selected.
TranslatedExit RunTranslated(SoundUnit& unit, uint16_t& pc, int& left, TranslatedBatches& batches);

}  // namespace sorvel
