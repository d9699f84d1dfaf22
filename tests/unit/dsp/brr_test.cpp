#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "unit/dsp/dsp_fixture.h"

namespace sorvel::test {
namespace {

// Far enough below the top of RAM that the special rules for the last blocks stay out of the way.
constexpr uint16_t kBlockAt = 0x3000;

// Decodes one block placed at address with the given filter history.
VoiceState& DecodeAt(SoundUnit& unit, uint16_t address, uint8_t header, uint8_t data, int16_t old = 0,
                     int16_t older = 0) {
  unit.apu.ram[address] = header;
  // The sum is an int and does not wrap at 16 bits, so the fill stops at $FFFF for blocks that
  // would pass it.
  for (int i = 1; i < 9 && address + i <= 0xFFFF; ++i) unit.apu.ram[address + i] = data;
  VoiceState& voice = unit.dsp.voices[0];
  voice.block_address = address;
  voice.brr_old = old;
  voice.brr_older = older;
  // The flags and the decoded samples are not set here, so a test can preset them before the call.
  // The returned reference points into the unit, which must outlive it.
  DecodeBrrBlock(unit, 0);
  return voice;
}

TEST(BrrDecode, ShiftsApplyAsTheyStandAndClamp) {
  struct Case {
    uint8_t header;
    int16_t high, low;  // the values of the 0x7 and 0xF nibbles of each 0x7F byte
  };
  // clang-format off
  const Case cases[] = {
      {0x00, 7, -1},          {0x40, 112, -16},       {0xC0, 28672, -4096},
      {0xD0, 32767, -8192},   {0xE0, 32767, -16384},  {0xF0, 32767, -32768},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto unit = MakeDspUnit();
    const VoiceState& voice = DecodeAt(*unit, kBlockAt, c.header, 0x7F);
    for (int n = 0; n < 16; ++n)
      EXPECT_EQ(voice.decoded[n], (n & 1) ? c.low : c.high) << "header " << int(c.header) << " sample " << n;
    // The high nibble comes first, so the last sample, 15, is a low one and sample 14 a high one.
    EXPECT_EQ(voice.brr_old, c.low);
    EXPECT_EQ(voice.brr_older, c.high);
    EXPECT_EQ(voice.block_address, kBlockAt + 9u);
  }
}

TEST(BrrDecode, FiltersPredictFromTheLastTwoSamples) {
  struct Case {
    const char* name;
    uint8_t header;
    uint8_t data;
    int16_t old, older;
    int16_t first, second;
  };
  // Bits 2 and 3 of the header choose the filter. Rounding is downwards, not towards zero: -1000 *
  // 240 / 256 is -937.5 and gives -938, and from that -879.4 gives -880. The clamping cases add a
  // nibble of 7 or -8 at shift 12 to a prediction already near or past the limit.
  const Case cases[] = {
      {"filter 0", 0x00, 0x00, 1000, 500, 0, 0},
      {"filter 1", 0x04, 0x00, 1000, 0, 937, 878},  // 1000 * 240 >> 8, then 937 * 240 >> 8
      {"filter 1 rounds down", 0x04, 0x00, -1000, 0, -938, -880},
      {"filter 2", 0x08, 0x00, 1000, 500, 1437, 1801},  // (488*1000 - 240*500) >> 8, (488*1437 - 240*1000) >> 8
      {"filter 3", 0x0C, 0x00, 1000, 500, 1390, 1685},  // (460*1000 - 208*500) >> 8, (460*1390 - 208*1000) >> 8
      {"filter 2 clamps high", 0xC8, 0x77, 32767, 0, 32767, 32767},
      {"filter 2 clamps low", 0xC8, 0x88, -32768, 0, -32768, -32768},
  };
  for (const Case& c : cases) {
    auto unit = MakeDspUnit();
    const VoiceState& voice = DecodeAt(*unit, kBlockAt, c.header, c.data, c.old, c.older);
    EXPECT_EQ(voice.decoded[0], c.first) << c.name;
    EXPECT_EQ(voice.decoded[1], c.second) << c.name;
    // The last two samples become the history for the next block, the newest in brr_old.
    EXPECT_EQ(voice.brr_old, voice.decoded[15]) << c.name;
    EXPECT_EQ(voice.brr_older, voice.decoded[14]) << c.name;
  }
}

TEST(BrrDecode, EndAndLoopFlags) {
  struct Case {
    uint8_t header;
    uint8_t lastBefore, loopBefore;
    uint8_t lastAfter, loopAfter;
  };
  // clang-format off
  const Case cases[] = {
      {0x00, 0, 0, 0, 0}, {0x01, 0, 0, 1, 0}, {0x03, 0, 0, 1, 1},
      {0x02, 0, 0, 0, 0},  // the loop bit counts only on an end block
      {0x00, 1, 1, 1, 1},  // decoding never clears the flags
  };
  // clang-format on
  for (const Case& c : cases) {
    auto unit = MakeDspUnit();
    // Set before decoding, so the last case can show that a block without flags leaves both
    // standing.
    unit->dsp.voices[0].last_block = c.lastBefore;
    unit->dsp.voices[0].loop_flag = c.loopBefore;
    const VoiceState& voice = DecodeAt(*unit, kBlockAt, c.header, 0x11);
    EXPECT_EQ(voice.last_block, c.lastAfter) << "header " << int(c.header);
    EXPECT_EQ(voice.loop_flag, c.loopAfter) << "header " << int(c.header);
  }
}

TEST(BrrDecode, BlocksAtTheTopOfSoundRam) {
  struct Case {
    uint16_t address;
    uint8_t header;
    bool decodes;
    uint32_t nextAddress;
    uint8_t last, loop;  // before decoding: last 0, loop 1
  };
  const Case cases[] = {
      {0xFFE5, 0xC0, true, 0xFFEE, 0, 1},
      {0xFFEE, 0xC0, true, 0x0000, 1, 0},   // the next block would start at $FFF7: the sample ends, the address wraps
      {0xFFEE, 0xC3, true, 0x0000, 1, 0},   // and the block's own loop request is dropped
      {0xFFF7, 0xC3, true, 0x0009, 1, 0},   // the last whole block, read up to $FFFF
      {0xFFF8, 0xC0, false, 0xFFF8, 1, 0},  // would pass $FFFF: nothing is read
      {0xFFFF, 0xC0, false, 0xFFFF, 1, 0},
  };
  for (const Case& c : cases) {
    auto unit = MakeDspUnit();
    VoiceState& voice = unit->dsp.voices[0];
    std::fill(std::begin(voice.decoded), std::end(voice.decoded), int16_t{99});
    voice.loop_flag = 1;
    DecodeAt(*unit, c.address, c.header, 0x11);  // shift 12, nibbles 1
    const std::string what = std::to_string(c.address) + " header " + std::to_string(c.header);
    EXPECT_EQ(voice.block_address, c.nextAddress) << what;
    EXPECT_EQ(voice.last_block, c.last) << what;
    EXPECT_EQ(voice.loop_flag, c.loop) << what;
    EXPECT_EQ(voice.decoded[0], c.decodes ? 4096 : 99) << what;
  }
}

TEST(BrrDecode, SampleRunningIntoTheTopOfRamEnds) {
  auto unit = MakeDspUnit();
  const auto brr = ConstantBrr(2, 10, 2, false);  // the first block has no end flag
  std::vector<uint8_t> first(brr.begin(), brr.begin() + 9);
  // Only the first block is placed, so the sample has no end flag of its own and only the top of
  // RAM can end it.
  PlaceSample(*unit, kTestDirPage, 0, 0xFFEE, first, 0x1000);
  KeyOnHeldVoice(*unit, 0, 0, 0x1000, 0x40);
  // Cleared after key-on, so the bit seen at the end was set by this sample running out.
  WriteDsp(*unit, kEndx, 0);
  // The block holds 16 samples: the voice still runs after 15 frames and has fallen silent after
  // 17.
  RunVoiceFrames(*unit, 15);
  EXPECT_NE(unit->dsp.voices[0].phase, kPhaseSilent);
  RunVoiceFrames(*unit, 2);
  EXPECT_EQ(unit->dsp.voices[0].phase, kPhaseSilent);
  // Bit 0 stands for voice 0: running into the top of RAM is reported like an ordinary sample end.
  EXPECT_EQ(unit->apu.dsp[kEndx], 0x01);
}

}  // namespace
}  // namespace sorvel::test
