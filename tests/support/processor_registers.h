// The six SPC700 registers a test expects of the live state (ApuState) or of a loaded image
// (ApuSnapshot), and one check that names the first register that differs.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

namespace sorvel::test {

struct Spc700Registers {
  uint16_t pc = 0;
  uint8_t a = 0;
  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t psw = 0;
  uint8_t sp = 0;
};

// Empty when `got` (an ApuState or ApuSnapshot) holds `want`; else "x is $22, expected $23" for
// the first register in the order pc, a, x, y, psw, sp that differs.
template <typename State>
std::string RegistersDifference(const State& got, const Spc700Registers& want) {
  // clang-format off
  const struct {
    const char* name;
    unsigned got;
    unsigned want;
  } registers[] = {{"pc", got.pc, want.pc},   {"a", got.a, want.a},       {"x", got.x, want.x},
                   {"y", got.y, want.y},      {"psw", got.psw, want.psw}, {"sp", got.sp, want.sp}};
  // clang-format on
  for (const auto& r : registers) {
    if (r.got != r.want) {
      std::ostringstream out;
      out << std::hex << r.name << " is $" << r.got << ", expected $" << r.want;
      return out.str();
    }
  }
  return {};
}

}  // namespace sorvel::test
