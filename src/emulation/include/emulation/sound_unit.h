// One emulated sound unit and the operations on it. Every operation takes the
// unit by reference, like a `this`, so tests start from a fresh unit and a
// plug-in core can run a unit of its own beside the built-in one.
#pragma once

#include <cstdint>

#include "emulation/apu_state.h"
#include "emulation/dsp_state.h"

namespace sorvel {

struct SoundUnit {
  ApuState apu;
  DspState dsp;
  ApuSnapshot snapshot;  // the loaded song image (zero before the first load)
};

// The built-in core's unit, made on first use and kept for the process
// (built_in_unit.cpp).
SoundUnit& BuiltInUnit();

// Reset and restore (apu_reset.cpp).
void ResetApu(SoundUnit& unit);
void RestoreApu(SoundUnit& unit);

// The status word and the live flags (status_word.cpp).
void PackStatus(ApuState& apu);
void UnpackStatus(ApuState& apu);

// Timers and the control register (timers.cpp).
void WriteControlRegister(SoundUnit& unit, uint8_t value);
void AdvanceTimers(ApuState& apu);

// The SPC700 (spc700_table.cpp): runs the instruction at pc.
void ExecuteInstruction(SoundUnit& unit);

// S-DSP register port and state (dsp_registers.cpp).
void DspWriteRegister(SoundUnit& unit, uint8_t value);
uint8_t ReadDspRegister(SoundUnit& unit);
void DspReset(SoundUnit& unit);
void DspRebuildFromRegisters(SoundUnit& unit);

// Mixing (mixer.cpp): count interleaved samples into buffer, 16-bit signed
// little-endian or 8-bit unsigned by the DSP's sixteen_bit field.
void MixSamples(SoundUnit& unit, void* buffer, int count);

// One chunk of sound (run_chunk.cpp): speed times (32 instructions, one timer
// step), then samples interleaved samples mixed into destination.
void RunChunk(SoundUnit& unit, void* destination, int samples, int speed);

}  // namespace sorvel
