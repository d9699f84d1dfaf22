// Small sound drivers written with the assembler, each waiting between timer
// ticks the way real drivers do: parked on a branch to itself, polling a timer
// with work between the polls, polling the in-ports and the timer in a command
// loop, refreshing DSP registers between the polls, or never idling at all
// while it walks its sequence on every tick, or going round a chain of calls
// that each poll one thing, as tracker-module drivers do. They
// measure the processor in render_bench and show in the tests that running
// them in batches gives what single steps give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvel::test {

struct DriverProgram {
  const char* name;    // also the benchmark's file name, without ".spc"
  std::string source;  // assembled at $0200
};

const std::vector<DriverProgram>& DriverPrograms();

// A complete SPC file image: the program, a looping sample for its voices and
// a sample directory; registers pc = $0200, sp = $EF.
std::vector<uint8_t> DriverSongImage(const DriverProgram& program);

}  // namespace sorvel::test
