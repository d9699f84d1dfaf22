// SPC700 throughput: instructions per second through ExecuteInstruction, paced
// as the audio driver runs it (32 instructions, then one timer step).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulation/sound_unit.h"
#include "emulation/spc700_execute.h"
#include "songfiles/spc_loader.h"
#include "support/driver_programs.h"
#include "tools/spc700_assembler.h"

namespace {

using sorvel::SoundUnit;

constexpr int kInstructionsPerTimerStep = 32;
constexpr int kTimerStepsPerIteration = 64;

// How the batch between two timer steps is run: one ExecuteInstruction call per
// instruction, or one ExecuteInstructions call for all 32.
enum class Dispatch { kSingle, kBatch };

void RunPaced(benchmark::State& state, SoundUnit& unit, Dispatch dispatch) {
  // The idle-loop detector lives across batches, as in a chunk of playback.
  sorvel::IdleLoop loop;
  for (auto _ : state) {
    for (int step = 0; step < kTimerStepsPerIteration; ++step) {
      if (dispatch == Dispatch::kBatch) {
        sorvel::ExecuteInstructions(unit, kInstructionsPerTimerStep, loop);
      } else {
        for (int i = 0; i < kInstructionsPerTimerStep; ++i) sorvel::ExecuteInstruction(unit);
      }
      sorvel::AdvanceTimers(unit.apu);
    }
    benchmark::DoNotOptimize(unit.apu.a);
  }
  state.counters["instructions"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kTimerStepsPerIteration * kInstructionsPerTimerStep,
                         benchmark::Counter::kIsRate);
}

// A sound driver's shape: wait on timer 0, then walk eight voices writing DSP
// registers through $F2/$F3, keep per-voice state in RAM, and do some 16-bit
// arithmetic in a subroutine.
constexpr char kDriverLoop[] = R"(
        MOV $FA,#$02          // timer 0 fires every 2 steps of 8
        MOV $F1,#$01
        MOV X,#$EF
        MOV SP,X
        MOVW YA,$40
main:   MOV Y,$FD             // poll the timer counter
        BEQ main
        MOV X,#$00
voice:  MOV A,X
        XCN A
        MOV $F2,A             // voice volume register
        MOV A,$20+X
        ADC A,#$03
        MOV $20+X,A
        MOV $F3,A
        OR $F2,#$02           // pitch low
        MOV A,!table+X
        MOV $F3,A
        CMP A,#$80
        BCC low
        LSR A
low:    MOV $30+X,A
        INC X
        CMP X,#$08
        BNE voice
        CALL tick
        MOV $F2,#$4C          // key on
        MOV A,$50
        AND A,#$0F
        MOV $F3,A
        BRA main
tick:   MOVW YA,$40
        ADDW YA,$42
        MOVW $40,YA
        INC $50
        DBNZ $51,done
        MOV $51,#$10
done:   RET
table:  .db $10,$20,$40,$80,$A0,$C0,$E0,$F0
)";

void BM_DriverLoop(benchmark::State& state, Dispatch dispatch) {
  auto unit = std::make_unique<SoundUnit>();
  sorvel::ResetApu(*unit);
  const std::vector<uint8_t> program = sorvel::test::Assemble(kDriverLoop, 0x0200);
  std::memcpy(unit->apu.ram + 0x0200, program.data(), program.size());
  unit->apu.pc = 0x0200;
  RunPaced(state, *unit, dispatch);
}
BENCHMARK_CAPTURE(BM_DriverLoop, single, Dispatch::kSingle);
BENCHMARK_CAPTURE(BM_DriverLoop, batch, Dispatch::kBatch);

// The never-idling driver of tests/support: every pass of its main loop
// changes RAM, so every instruction runs; this is the interpreter's own speed.
void BM_NeverIdle(benchmark::State& state, Dispatch dispatch) {
  for (const sorvel::test::DriverProgram& program : sorvel::test::DriverPrograms()) {
    if (std::string(program.name) != "never-idle") continue;
    auto unit = std::make_unique<SoundUnit>();
    sorvel::ResetApu(*unit);
    const std::vector<uint8_t> code = sorvel::test::Assemble(program.source, 0x0200);
    std::memcpy(unit->apu.ram + 0x0200, code.data(), code.size());
    unit->apu.pc = 0x0200;
    RunPaced(state, *unit, dispatch);
    return;
  }
  state.SkipWithError("no never-idle driver");
}
BENCHMARK_CAPTURE(BM_NeverIdle, single, Dispatch::kSingle);
BENCHMARK_CAPTURE(BM_NeverIdle, batch, Dispatch::kBatch);

// What dispatch alone costs: one-byte register instructions (INC X, DEC Y,
// XCN A, ...) that touch no memory, in a loop that never idles.
void BM_RegisterOnly(benchmark::State& state, Dispatch dispatch) {
  auto unit = std::make_unique<SoundUnit>();
  sorvel::ResetApu(*unit);
  const std::vector<uint8_t> code = sorvel::test::Assemble(R"(
loop:   INC X
        DEC Y
        XCN A
        MOV A,X
        INC A
        MOV Y,A
        ASL A
        DEC X
        BRA loop
)",
                                                           0x0200);
  std::memcpy(unit->apu.ram + 0x0200, code.data(), code.size());
  unit->apu.pc = 0x0200;
  RunPaced(state, *unit, dispatch);
}
BENCHMARK_CAPTURE(BM_RegisterOnly, single, Dispatch::kSingle);
BENCHMARK_CAPTURE(BM_RegisterOnly, batch, Dispatch::kBatch);

// A real song, loaded as the player loads it.
void BM_SpcFile(benchmark::State& state, const std::string& name, Dispatch dispatch) {
  const std::string path = (std::filesystem::path(SORVEL_FIXTURES_DIR) / "spc" / name).string();
  auto unit = std::make_unique<SoundUnit>();
  if (!sorvel::LoadSpcFile(*unit, path)) {
    state.SkipWithError(("cannot open " + path).c_str());
    return;
  }
  RunPaced(state, *unit, dispatch);
}
BENCHMARK_CAPTURE(BM_SpcFile, Twinkle_single, std::string("Twinkle.spc"), Dispatch::kSingle);
BENCHMARK_CAPTURE(BM_SpcFile, Twinkle_batch, std::string("Twinkle.spc"), Dispatch::kBatch);
BENCHMARK_CAPTURE(BM_SpcFile, ItaloTest_single, std::string("ItaloTest.spc"), Dispatch::kSingle);
BENCHMARK_CAPTURE(BM_SpcFile, ItaloTest_batch, std::string("ItaloTest.spc"), Dispatch::kBatch);

}  // namespace

BENCHMARK_MAIN();
