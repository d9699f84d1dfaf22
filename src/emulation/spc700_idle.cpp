// The watched pass of an idle loop: the opcode map built a second time, on
// memory paths that do what the plain ones do and also note, in the watch the
// runner hands them, whether an access changed the unit or depended on
// something a timer step changes.
#include "emulation/spc700_idle.h"

#include <algorithm>

#include "dsp_internal.h"
#include "spc700_algorithms.h"
#include "spc700_memory.h"

namespace sorvel {
namespace spc700::watched {

// The registers and flags a watched pass runs on, copied from the ApuState
// and written back when the pass stops (as the batch loop keeps them), with
// the unit it runs in and the watch that its memory paths report to. The
// watch belongs to the detector that runs the pass (IdleLoop), so passes on
// several units, or threads, never share one.
struct WatchedCore {
  SoundUnit* unit;
  PassWatch* watch;
  uint16_t directPage;
  uint8_t a, x, y, sp, psw, carry, zeroSign, overflow;

  static WatchedCore Of(SoundUnit& unit, PassWatch& watch) {
    const ApuState& apu = unit.apu;
    return {&unit, &watch, apu.directPage, apu.a, apu.x, apu.y, apu.sp, apu.psw, apu.carry, apu.zeroSign, apu.overflow};
  }
  void StoreTo(ApuState& apu) const {
    apu.directPage = directPage;
    apu.a = a, apu.x = x, apu.y = y, apu.sp = sp, apu.psw = psw;
    apu.carry = carry, apu.zeroSign = zeroSign, apu.overflow = overflow;
  }
};

inline uint8_t* RamOf(const WatchedCore& core) { return core.unit->apu.ram; }
inline uint8_t* RamOf(WatchedCore& core) { return core.unit->apu.ram; }
inline uint8_t* ExtraRamOf(const WatchedCore& core) { return core.unit->apu.extraRam; }
inline uint8_t* ExtraRamOf(WatchedCore& core) { return core.unit->apu.extraRam; }

inline void NoteCounters(PassWatch& watch, uint32_t first, uint32_t count) {
  for (uint32_t at = first; at < first + count; ++at)
    if (at >= 0xFD && at <= 0xFF) watch.counters |= static_cast<uint8_t>(1u << (at - 0xFD));
}

// Before value is stored at *at (RAM, the bytes under the boot ROM or an out-port).
// A byte still holding its value from the head is noted when it first changes.
inline void NoteStore(PassWatch& watch, uint8_t* at, uint8_t value) {
  if (*at == value) return;
  for (int n = 0; n < watch.noted; ++n)
    if (watch.undo[n].at == at) return;
  if (watch.noted == PassWatch::kUndoCapacity) {
    watch.changed = true;
    return;
  }
  watch.undo[watch.noted++] = {at, *at};
}

// True when every byte the pass changed holds its value from the head again.
inline bool AllStoresUndone(const PassWatch& watch) {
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
      case kRegKof: return false;                    // the register port's own test above is the whole rule
      case kRegEndx: return apu.dsp[kRegEndx] == 0;  // any write clears every end bit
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
inline uint8_t WatchedIoRead(WatchedCore& core, uint16_t address) {
  SoundUnit& unit = *core.unit;
  const ApuState& apu = unit.apu;
  if (address >= 0xFD) {
    // Reading a counter clears it: a pass that finds it nonzero changes it.
    NoteCounters(*core.watch, address, 1);
    if (apu.ram[address] != 0) core.watch->changed = true;
  } else if (address == 0xF3 && (apu.ram[0xF2] & 0x7F) == kRegEndx && apu.dsp[kRegEndx] != 0) {
    core.watch->changed = true;  // reading the end bits acknowledges them
  }
  return ReadIoRegister(unit, address);
}

inline void WatchedIoWrite(WatchedCore& core, uint8_t value, uint16_t address) {
  SoundUnit& unit = *core.unit;
  ApuState& apu = unit.apu;
  PassWatch& watch = *core.watch;
  switch (address) {
    case 0xF1:  // the control register acts on every write
      watch.changed = true;
      break;
    case 0xF3:
      if (!DspWriteHasNoEffect(unit, value)) watch.changed = true;
      break;
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7: NoteStore(watch, &apu.outPorts[address - 0xF4], value); break;
    case 0xFA:
    case 0xFB:
    case 0xFC:
      if (apu.ram[address] != value || apu.timerTarget[address - 0xFA] != TimerTargetFromByte(value))
        watch.changed = true;
      break;
    case 0xFD:
    case 0xFE:
    case 0xFF: break;  // ignored by the hardware
    default:
      NoteStore(watch, &apu.ram[address], value);  // $F0, the DSP address $F2, $F8-$F9: plain bytes
      break;
  }
  WriteIoRegister(unit, value, address);
}

// The selected page's offsets $F0-$FF are the I/O registers in page 0; every
// other direct-page byte is RAM.
inline uint8_t LoadDirect(WatchedCore& core, uint8_t offset) {
  if (offset >= 0xF0 && core.directPage == 0) return WatchedIoRead(core, offset);
  return RamOf(core)[core.directPage + offset];
}

inline void StoreDirect(WatchedCore& core, uint8_t offset, uint8_t value) {
  if (offset >= 0xF0 && core.directPage == 0) {
    WatchedIoWrite(core, value, offset);
    return;
  }
  uint8_t* at = &RamOf(core)[core.directPage + offset];
  NoteStore(*core.watch, at, value);
  *at = value;
}

inline uint8_t LoadAbsolute(WatchedCore& core, uint32_t address) {
  const uint16_t a = static_cast<uint16_t>(address);
  if ((a & 0xFFF0) == 0x00F0) return WatchedIoRead(core, a);
  return ReadMemory(*core.unit, a);
}

inline void StoreAbsolute(WatchedCore& core, uint32_t address, uint8_t value) {
  ApuState& apu = core.unit->apu;
  const uint16_t a = static_cast<uint16_t>(address);
  if ((a & 0xFFF0) == 0x00F0) {
    WatchedIoWrite(core, value, a);
    return;
  }
  NoteStore(*core.watch, a >= kBootRomBase ? &apu.extraRam[a - kBootRomBase] : &apu.ram[a], value);
  WriteMemory(*core.unit, value, a);
}

// The pointers are read from RAM as it stands, so one that lies on a timer
// counter changes when the timer steps.
inline uint16_t DirectPointer(const WatchedCore& core, uint8_t offset) {
  NoteCounters(*core.watch, core.directPage + offset, 2);
  return spc700::DirectPointer(core, offset);
}

inline void Push(WatchedCore& core, uint8_t value) {
  NoteStore(*core.watch, &RamOf(core)[kStackPage + core.sp], value);
  spc700::Push(core, value);
}

inline void PushWord(WatchedCore& core, uint16_t value) {
  Push(core, static_cast<uint8_t>(value >> 8));
  Push(core, static_cast<uint8_t>(value));
}

using spc700::Pull;
using spc700::PullWord;

using Unit = WatchedCore;
using Core = WatchedCore;
inline WatchedCore& CoreOf(WatchedCore& core) { return core; }
#define SORVEL_SPC700_HANDLER inline
#include "spc700_patterns.inc"
#include "spc700_opcode_map.inc"
#undef SORVEL_SPC700_HANDLER

}  // namespace spc700::watched

void StartWatchedPass(const SoundUnit& unit, PassWatch& watch) {
  watch.head = unit.apu.pc;
  watch.atHead = LoopRegisters::Of(unit.apu);
  watch.ran = 0;
  watch.changed = false;
  watch.counters = 0;
  watch.noted = 0;
}

PassResult ContinueWatchedPass(SoundUnit& unit, PassWatch& watch, int budget, int& ran) {
  using spc700::watched::WatchedCore;
  ApuState& apu = unit.apu;
  WatchedCore core = WatchedCore::Of(unit, watch);
  uint16_t pc = apu.pc;
  ran = 0;
  bool back = false;
  while (ran < budget) {
    // Code fetched from the timer counters changes when a timer steps.
    if (pc >= 0x00FB && pc <= 0x00FF) watch.changed = true;
    pc = spc700::watched::kInstructions[apu.ram[pc]](core, pc);
    ++ran;
    if (pc == watch.head) {
      back = true;
      break;
    }
  }
  core.StoreTo(apu);
  apu.pc = pc;
  watch.ran += ran;
  if (!back) return PassResult::kUnfinished;
  // A counter the pass read that a timer step in the middle of the pass has
  // ticked: the next pass would read it.
  bool counterTicked = false;
  for (int n = 0; n < 3; ++n)
    if (((watch.counters >> n) & 1) && apu.ram[0xFD + n] != 0) counterTicked = true;
  if (watch.changed || counterTicked || !spc700::watched::AllStoresUndone(watch) ||
      !(LoopRegisters::Of(apu) == watch.atHead))
    return PassResult::kChanged;
  return PassResult::kIdle;
}

PassResult RunWatchedPass(SoundUnit& unit, int budget, int& ran, uint8_t& counters) {
  PassWatch watch;
  StartWatchedPass(unit, watch);
  const PassResult result = ContinueWatchedPass(unit, watch, budget, ran);
  if (result == PassResult::kUnfinished || ran == 0) return PassResult::kUnfinished;
  counters = watch.counters;
  return result;
}

}  // namespace sorvel
