// The watched pass of an idle loop: the opcode map built a second time, on
// memory paths that do what the plain ones do and also note whether an access
// changed the unit or depended on something a timer step changes.
#include "emulation/spc700_idle.h"

#include "dsp_internal.h"
#include "spc700_algorithms.h"
#include "spc700_memory.h"

namespace sorvel {
namespace spc700::watched {

// What the accesses of the pass being watched found. Only one pass per thread
// is watched at a time, and only this file's handlers touch it.
struct PassWatch {
  bool changed = false;  // something other than a register changed, or may have
  uint8_t counters = 0;  // timer counters read (through any path)
};
thread_local PassWatch tWatch;

inline void NoteCounters(uint32_t first, uint32_t count) {
  for (uint32_t at = first; at < first + count; ++at)
    if (at >= 0xFD && at <= 0xFF) tWatch.counters |= static_cast<uint8_t>(1u << (at - 0xFD));
}

// address is $00F0-$00FF, as ReadIoRegister takes it.
inline uint8_t WatchedIoRead(SoundUnit& unit, uint16_t address) {
  const ApuState& apu = unit.apu;
  if (address >= 0xFD) {
    // Reading a counter clears it: a pass that finds it nonzero changes it.
    NoteCounters(address, 1);
    if (apu.ram[address] != 0) tWatch.changed = true;
  } else if (address == 0xF3 && (apu.ram[0xF2] & 0x7F) == kRegEndx && apu.dsp[kRegEndx] != 0) {
    tWatch.changed = true;  // reading the end bits acknowledges them
  }
  return ReadIoRegister(unit, address);
}

inline void WatchedIoWrite(SoundUnit& unit, uint8_t value, uint16_t address) {
  const ApuState& apu = unit.apu;
  switch (address) {
    case 0xF1:  // the control register and the DSP port act on every write
    case 0xF3:
      tWatch.changed = true;
      break;
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7:
      if (apu.outPorts[address - 0xF4] != value) tWatch.changed = true;
      break;
    case 0xFA:
    case 0xFB:
    case 0xFC:
      if (apu.ram[address] != value || apu.timerTarget[address - 0xFA] != TimerTargetFromByte(value))
        tWatch.changed = true;
      break;
    case 0xFD:
    case 0xFE:
    case 0xFF:
      break;  // ignored by the hardware
    default:
      if (apu.ram[address] != value) tWatch.changed = true;
      break;
  }
  WriteIoRegister(unit, value, address);
}

inline void NoteStore(uint8_t old, uint8_t value) {
  if (old != value) tWatch.changed = true;
}

inline uint8_t LoadDirect(SoundUnit& unit, uint8_t offset) {
  if (offset >= 0xF0 && unit.apu.directPage == 0) return WatchedIoRead(unit, offset);
  return spc700::LoadDirect(unit, offset);
}

inline void StoreDirect(SoundUnit& unit, uint8_t offset, uint8_t value) {
  ApuState& apu = unit.apu;
  if (offset >= 0xF0 && apu.directPage == 0) {
    WatchedIoWrite(unit, value, offset);
    return;
  }
  NoteStore(apu.ram[apu.directPage + offset], value);
  spc700::StoreDirect(unit, offset, value);
}

inline uint8_t LoadAbsolute(SoundUnit& unit, uint32_t address) {
  const uint16_t a = static_cast<uint16_t>(address);
  if ((a & 0xFFF0) == 0x00F0) return WatchedIoRead(unit, a);
  return spc700::LoadAbsolute(unit, a);
}

inline void StoreAbsolute(SoundUnit& unit, uint32_t address, uint8_t value) {
  ApuState& apu = unit.apu;
  const uint16_t a = static_cast<uint16_t>(address);
  if ((a & 0xFFF0) == 0x00F0) {
    WatchedIoWrite(unit, value, a);
    return;
  }
  NoteStore(a >= kBootRomBase ? apu.extraRam[a - kBootRomBase] : apu.ram[a], value);
  spc700::StoreAbsolute(unit, a, value);
}

// The pointers are read from RAM as it stands, so one that lies on a timer
// counter changes when the timer steps.
inline uint16_t DirectPointer(const ApuState& apu, uint8_t offset) {
  NoteCounters(apu.directPage + offset, 2);
  return spc700::DirectPointer(apu, offset);
}

inline void Push(ApuState& apu, uint8_t value) {
  NoteStore(apu.ram[kStackPage + apu.sp], value);
  spc700::Push(apu, value);
}

inline void PushWord(ApuState& apu, uint16_t value) {
  Push(apu, static_cast<uint8_t>(value >> 8));
  Push(apu, static_cast<uint8_t>(value));
}

using spc700::Pull;
using spc700::PullWord;

using Unit = SoundUnit;
using Core = ApuState;
inline ApuState& CoreOf(SoundUnit& unit) { return unit.apu; }
#define SORVEL_SPC700_HANDLER inline
#include "spc700_patterns.inc"
#include "spc700_opcode_map.inc"
#undef SORVEL_SPC700_HANDLER

}  // namespace spc700::watched

PassResult RunWatchedPass(SoundUnit& unit, int budget, int& ran, uint8_t& counters) {
  using spc700::watched::tWatch;
  ApuState& apu = unit.apu;
  const uint16_t head = apu.pc;
  const LoopRegisters before = LoopRegisters::Of(apu);
  tWatch = {};
  uint16_t pc = head;
  ran = 0;
  while (ran < budget) {
    // Code fetched from the timer counters changes when a timer steps.
    if (pc >= 0x00FB && pc <= 0x00FF) tWatch.changed = true;
    pc = spc700::watched::kInstructions[apu.ram[pc]](unit, pc);
    ++ran;
    if (pc == head) break;
  }
  apu.pc = pc;
  if (ran == 0 || pc != head) return PassResult::kUnfinished;
  counters = tWatch.counters;
  if (tWatch.changed || !(LoopRegisters::Of(apu) == before)) return PassResult::kChanged;
  return PassResult::kIdle;
}

}  // namespace sorvel
