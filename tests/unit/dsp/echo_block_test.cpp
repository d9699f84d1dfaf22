// The echo output, which runs in block passes, against the rule taken one
// sample at a time: delayed input, eight-tap filter over the interleaved
// history, unclipped feedback into the line, main and echo volumes, clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "emulation/dsp_internal.h"
#include "emulation/sound_unit.h"

namespace sorvel::test {
namespace {

// The rule, written out one sample at a time.
std::vector<uint8_t> ReferenceEcho(DspState& dsp, int count, const OutputVolumes& v) {
  const bool wide = dsp.sixteen_bit;
  const int shift = wide ? 1 : 9;
  const int32_t low = wide ? -32768 : -128, high = wide ? 32767 : 127;
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) {
    const int32_t a = dsp.mix_main[i] >> shift;
    const int32_t e = dsp.mix_echo[i] >> shift;
    const int32_t x = dsp.echo_length != 0 ? dsp.echo_line[dsp.echo_position] : 0;
    int32_t f = x * dsp.fir_taps[0];
    if (dsp.stereo) {
      dsp.fir_history[dsp.fir_index & 15] = x;
      for (int k = 1; k < 8; ++k) f += dsp.fir_history[(dsp.fir_index - 2 * k) & 15] * dsp.fir_taps[k];
    } else {
      dsp.fir_history[dsp.fir_index & 7] = x;
      for (int k = 1; k < 8; ++k) f += dsp.fir_history[(dsp.fir_index - k) & 7] * dsp.fir_taps[k];
    }
    f = std::clamp(f >> 7, low, high);
    dsp.fir_index = static_cast<int32_t>((static_cast<uint32_t>(dsp.fir_index) + 1) & 0x7FFFFFFF);
    dsp.echo_line[dsp.echo_position] = (f * dsp.echo_feedback >> 7) + e;
    if (++dsp.echo_position >= dsp.echo_length) dsp.echo_position = 0;
    const bool right = dsp.stereo && (i & 1);
    const int32_t s = std::clamp(
        (a * (right ? v.main_right : v.main_left) >> 7) + (f * (right ? v.echo_right : v.echo_left) >> 7), low, high);
    if (wide) {
      out.push_back(static_cast<uint8_t>(s));
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    } else {
      out.push_back(static_cast<uint8_t>(s + 128));
    }
  }
  return out;
}

struct EchoCase {
  bool stereo, sixteenBit;
  int32_t length, position;
  int count;
  int32_t firIndex;
};

TEST(EchoBlocks, MatchTheRuleSampleBySample) {
  const EchoCase cases[] = {
      {true, true, 1024, 0, 640, 0},                  // one chunk at 32 kHz
      {true, true, 2048, 2000, 640, 5},               // the block wraps round the end of the line
      {true, false, 15360, 15359, 1003, 0x7FFFFFF0},  // odd count, fir_index about to wrap
      {false, true, 512, 100, 441, 3},
      {false, false, 7680, 7000, 16384, 9},  // the largest request
      {true, true, 1, 0, 300, 2},            // a one-sample line
      {true, true, 0, 0, 300, 1},            // no delay at all
      {true, true, 1024, 17, 1, 0},          // a single sample
      {false, true, 1024, 3, 7, 6},          // fewer samples than the history
  };
  std::mt19937 random(1234);
  for (const EchoCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.stereo ? "stereo" : "mono") << (c.sixteenBit ? " 16" : " 8")
                                      << "-bit, length " << c.length << ", position " << c.position << ", count "
                                      << c.count);
    auto block = std::make_unique<SoundUnit>();
    DspState& dsp = block->dsp;
    dsp.stereo = c.stereo;
    dsp.sixteen_bit = c.sixteenBit;
    dsp.echo_length = c.length;
    dsp.echo_position = c.position;
    dsp.fir_index = c.firIndex;
    dsp.echo_feedback = 100;
    const int32_t taps[8] = {127, -64, 33, -17, 90, -128, 5, 60};
    std::copy(taps, taps + 8, dsp.fir_taps);
    std::uniform_int_distribution<int32_t> mix(-90000, 90000), line(-300000, 300000);
    for (int i = 0; i < c.count; ++i) dsp.mix_main[i] = mix(random), dsp.mix_echo[i] = mix(random);
    for (int32_t& slot : dsp.echo_line) slot = line(random);
    for (int32_t& h : dsp.fir_history) h = line(random);
    auto reference = std::make_unique<SoundUnit>();
    reference->dsp = block->dsp;
    const OutputVolumes volumes{300, 280, 90, -70};

    std::vector<uint8_t> got(static_cast<size_t>(c.count) * (c.sixteenBit ? 2 : 1));
    WriteEchoOutput(*block, got.data(), c.count, volumes);
    const std::vector<uint8_t> expected = ReferenceEcho(reference->dsp, c.count, volumes);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(block->dsp.echo_position, reference->dsp.echo_position);
    EXPECT_EQ(block->dsp.fir_index & 15, reference->dsp.fir_index & 15);
    EXPECT_TRUE(
        std::equal(std::begin(dsp.fir_history), std::end(dsp.fir_history), std::begin(reference->dsp.fir_history)));
    EXPECT_EQ(0, std::memcmp(dsp.echo_line, reference->dsp.echo_line, sizeof dsp.echo_line));
  }
}

}  // namespace
}  // namespace sorvel::test
