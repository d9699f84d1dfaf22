// The watched pass of an idle loop: the opcode map built a second time, on
// memory paths that do what the plain ones do and also note whether an access
// changed the unit or depended on something a timer step changes.
#include "emulation/spc700_idle.h"

#include <algorithm>

#include "dsp_internal.h"
#include "spc700_algorithms.h"
#include "spc700_memory.h"

namespace sorvel {
namespace spc700::watched {

// What the accesses of the pass being watched found. Only one pass per thread
// is watched at a time, and only this file's handlers touch it.
//
// A pass may change bytes for a while and put them back: a DSP address set to
// several registers in turn, a return address or a pushed register on the
// stack, a scratch byte, an out-port. Each byte the pass changes is noted with
// the value it had at the head, the first time it changes; the pass left the
// unit as it found it only if every noted byte holds that value again at its
// end. (The pass really runs: the notes are only there to compare.)
struct PassWatch {
  struct Undo {
    uint8_t* at;
    uint8_t original;
  };
  // Enough for a few stack bytes, the DSP address and some scratch; a pass that
  // changes more counts as changed.
  static constexpr int kUndoCapacity = 16;

  bool changed = false;  // something other than a register changed, or may have
  uint8_t counters = 0;  // timer counters read (through any path)
  int noted = 0;         // entries of undo in use
  Undo undo[kUndoCapacity] = {};

  // A new pass: nothing found yet (the entries past noted are not looked at).
  void Start() {
    changed = false;
    counters = 0;
    noted = 0;
  }
};
thread_local PassWatch tWatch;

inline void NoteCounters(uint32_t first, uint32_t count) {
  for (uint32_t at = first; at < first + count; ++at)
    if (at >= 0xFD && at <= 0xFF) tWatch.counters |= static_cast<uint8_t>(1u << (at - 0xFD));
}

// Before value is stored at *at (RAM, the bytes under the boot ROM or an out-port).
// A byte still holding its value from the head is noted when it first changes.
inline void NoteStore(uint8_t* at, uint8_t value) {
  if (*at == value) return;
  PassWatch& watch = tWatch;
  for (int n = 0; n < watch.noted; ++n)
    if (watch.undo[n].at == at) return;
  if (watch.noted == PassWatch::kUndoCapacity) {
    watch.changed = true;
    return;
  }
  watch.undo[watch.noted++] = {at, *at};
}

// True when every byte the pass changed holds its value from the head again.
inline bool AllStoresUndone() {
  const PassWatch& watch = tWatch;
  for (int n = 0; n < watch.noted; ++n)
    if (*watch.undo[n].at != watch.undo[n].original) return false;
  return true;
}

// True when writing value to the DSP register $F2 selects has no effect at
// all: neither the register nor anything the DSP derives from it changes. This
// follows what each register's write does in dsp_registers.cpp, and must
// follow it when that changes.
inline bool DspWriteHasNoEffect(const SoundUnit& unit, uint8_t value) {
  // VOLL, VOLR, SRCN, ADSR1, ADSR2 and GAIN with the value held; KON with 0; a KOF
  // that holds its value and keys off no voice that sounds.
  if (DspWriteChangesNothing(unit, value)) return true;
  const ApuState& apu = unit.apu;
  const DspState& dsp = unit.dsp;
  const uint8_t index = apu.ram[0xF2] & 0x7F;  // as the register port takes it
  const uint8_t reg = index & 0x0F;
  const bool held = apu.dsp[index] == value;
  if (reg == kRegFir) return held && dsp.fir_taps[index >> 4] == SignExtend(value);
  if (reg == 0x0C || reg == 0x0D) {
    switch (index) {
      case kRegKon:
      case kRegKof:
        return false;  // the register port's own test above is the whole rule
      case kRegEndx:
        return apu.dsp[kRegEndx] == 0;  // any write clears every end bit
      case kRegFlg: {
        // Without the soft reset, FLG sets the echo writes and the mute from
        // its bits: no effect when both already stand so.
        if (!held || (value & kFlgSoftReset)) return false;
        const int32_t echoWrites = (value & kFlgEchoWriteDisable) ? 0 : 1;
        const int32_t echoActive = echoWrites ? dsp.echo_channel_mask : 0;
        if (dsp.muted != ((value & kFlgMute) != 0) || dsp.echo_writes_enabled != echoWrites ||
            dsp.echo_active_mask != echoActive)
          return false;
        for (int v = 0; v < 8; ++v)
          if (dsp.voices[v].feeds_echo != (((echoActive >> v) & 1) != 0)) return false;
        return true;
      }
      case kRegEfb:
        // The feedback is set from the value on every write.
        return held && dsp.echo_feedback == std::max<int32_t>(SignExtend(value), -127);
      default:
        // MVOL, EVOL, PMON, NON, EON and EDL act only when they change; DIR,
        // ESA and $1D are only stored.
        return held;
    }
  }
  if (reg == kRegPitchL || reg == kRegPitchH) {
    // The pitch is worked out from both registers on every write (a noise
    // voice keyed on holds the noise rate instead).
    const uint8_t* regs = apu.dsp + (index & 0x70);
    return held && dsp.voices[index >> 4].pitch == PitchFromRegisters(regs[kRegPitchL], regs[kRegPitchH]);
  }
  return held;  // ENVX, OUTX and the unused voice registers are only stored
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
  ApuState& apu = unit.apu;
  switch (address) {
    case 0xF1:  // the control register acts on every write
      tWatch.changed = true;
      break;
    case 0xF3:
      if (!DspWriteHasNoEffect(unit, value)) tWatch.changed = true;
      break;
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7:
      NoteStore(&apu.outPorts[address - 0xF4], value);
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
      NoteStore(&apu.ram[address], value);  // $F0, the DSP address $F2, $F8-$F9: plain bytes
      break;
  }
  WriteIoRegister(unit, value, address);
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
  NoteStore(&apu.ram[apu.directPage + offset], value);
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
  NoteStore(a >= kBootRomBase ? &apu.extraRam[a - kBootRomBase] : &apu.ram[a], value);
  spc700::StoreAbsolute(unit, a, value);
}

// The pointers are read from RAM as it stands, so one that lies on a timer
// counter changes when the timer steps.
inline uint16_t DirectPointer(const ApuState& apu, uint8_t offset) {
  NoteCounters(apu.directPage + offset, 2);
  return spc700::DirectPointer(apu, offset);
}

inline void Push(ApuState& apu, uint8_t value) {
  NoteStore(&apu.ram[kStackPage + apu.sp], value);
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
  tWatch.Start();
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
  if (tWatch.changed || !spc700::watched::AllStoresUndone() || !(LoopRegisters::Of(apu) == before))
    return PassResult::kChanged;
  return PassResult::kIdle;
}

}  // namespace sorvel
