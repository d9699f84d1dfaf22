/*
 * Encodes generated waves and seeded noise to BRR and checks the block layout, the header flags
 * and how closely the decoded sound matches the input. Most tests decode with DecodeBrrForTest;
 * one compares that decoder with the emulated DSP's own, which is what entitles the others to rely
 * on it. DecodeWithDsp takes the longer way, copying the stream into sound RAM and stepping voice
 * 0 through it. The last test covers PlaceSample, which puts such streams and their directory
 * entry into RAM.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "unit/dsp/dsp_fixture.h"

namespace sorvel::test {
namespace {

// The period is in samples and need not be whole. The amplitude must stay within 32767, as the
// rounded value is cast to 16 bits without clamping.
std::vector<int16_t> Sine(size_t samples, double period, double amplitude) {
  std::vector<int16_t> pcm(samples);
  for (size_t i = 0; i < samples; ++i)
    pcm[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * static_cast<double>(i) / period)));
  return pcm;
}

// Decodes brr through the emulated DSP's own block decoder, block by block.
std::vector<int16_t> DecodeWithDsp(std::span<const uint8_t> brr) {
  // A new unit for each stream, since the voice carries its filter history from block to block and
  // an earlier stream would colour the first samples. The stream has to fit between
  // kTestSampleStart and the top of RAM.
  auto unit = MakeDspUnit();
  std::copy(brr.begin(), brr.end(), unit->apu.ram + kTestSampleStart);
  VoiceState& voice = unit->dsp.voices[0];
  voice.block_address = kTestSampleStart;
  std::vector<int16_t> out;
  for (size_t b = 0; b < brr.size() / kBrrBlockBytes; ++b) {
    // Moves block_address on by nine bytes itself, so the address is set only once, before the
    // loop.
    DecodeBrrBlock(*unit, 0);
    out.insert(out.end(), std::begin(voice.decoded), std::end(voice.decoded));
  }
  return out;
}

TEST(BrrEncoder, BlockCountsAndFlags) {
  struct Case {
    size_t samples;
    bool loop;
    size_t blocks;
  };
  // Blocks are samples / 16 rounded up, with at least one even for empty input: 100 samples fill
  // six blocks and leave 4 for a seventh, which decodes to 112 samples.
  const Case cases[] = {{0, false, 1}, {1, false, 1}, {16, true, 1}, {17, false, 2}, {100, true, 7}};
  for (const Case& c : cases) {
    const auto pcm = Sine(c.samples, 20, 8000);
    const auto brr = EncodeBrr(pcm, c.loop);
    ASSERT_EQ(brr.size(), c.blocks * kBrrBlockBytes) << c.samples << " samples";
    for (size_t b = 0; b < c.blocks; ++b) {
      const uint8_t header = brr[b * kBrrBlockBytes];
      const bool last = b + 1 == c.blocks;
      EXPECT_EQ((header & kBrrEndFlag) != 0, last) << c.samples << " samples, block " << b;
      EXPECT_EQ((header & kBrrLoopFlag) != 0, last && c.loop) << c.samples << " samples, block " << b;
      EXPECT_LE(header >> 4, 12) << "shifts above 12 are never chosen";
    }
    const auto decoded = DecodeBrrForTest(brr);
    EXPECT_EQ(decoded.size(), c.blocks * kBrrBlockSamples);
  }
}

TEST(BrrEncoder, ReferenceDecoderAgreesWithTheDsp) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(-32768, 32767);
  std::vector<int16_t> noise(800);
  for (int16_t& s : noise) s = static_cast<int16_t>(value(random));
  const std::vector<std::vector<int16_t>> inputs = {Sine(640, 37.5, 30000), Sine(300, 5, 32767), noise};
  for (const auto& pcm : inputs) {
    const auto brr = EncodeBrr(pcm, false);
    EXPECT_EQ(DecodeBrrForTest(brr), DecodeWithDsp(brr));
  }
  // Hand-made blocks with shifts 13-15 and every filter, which the encoder never makes.
  std::vector<uint8_t> brr;
  // Twelve headers: shifts 13, 14 and 15, each with filters 0 to 3 in bits 2 and 3.
  for (int header = 0xD0; header <= 0xFC; header += 0x04) {
    brr.push_back(static_cast<uint8_t>(header & 0xFC));
    for (int i = 0; i < 8; ++i) brr.push_back(static_cast<uint8_t>(0x7A + i * 0x13));
  }
  // Only the last block's header, nine bytes from the end, gets the end flag.
  brr[brr.size() - kBrrBlockBytes] |= kBrrEndFlag;
  EXPECT_EQ(DecodeBrrForTest(brr), DecodeWithDsp(brr));
}

TEST(BrrEncoder, SmoothSignalsRoundTripClosely) {
  const auto pcm = Sine(1024, 64, 12000);
  const auto decoded = DecodeBrrForTest(EncodeBrr(pcm, true));
  ASSERT_GE(decoded.size(), pcm.size());
  double squared = 0;
  for (size_t i = 0; i < pcm.size(); ++i) squared += std::pow(decoded[i] - pcm[i], 2);
  const double rms = std::sqrt(squared / static_cast<double>(pcm.size()));
  EXPECT_LT(rms, 120.0) << "1% of the amplitude";
}

TEST(BrrEncoder, RepresentableBlocksAreExact) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> nibble(-8, 7);
  std::vector<int16_t> pcm(160);
  // Each block has its own scale, from 16 up. In the last, the scale is 8192 and the cast wraps: 5
  // * 8192 = 40960 becomes -24576, which is -6 * 4096 and so still fits shift 12 exactly.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(nibble(random) * (1 << (4 + i / 16)));
  EXPECT_EQ(DecodeBrrForTest(EncodeBrr(pcm, false)), pcm);
}

TEST(BrrEncoder, FirstAndLoopBlocksNeedNoHistory) {
  const auto pcm = Sine(160, 40, 20000);
  // Sample 70 lies in block 70 / 16 = 4. That block is also entered from the end of the sample,
  // where the preceding samples differ, so it must use filter 0.
  const auto brr = EncodeBrr(pcm, true, 70);  // block 4
  EXPECT_EQ(brr[0] & 0x0C, 0);
  EXPECT_EQ(brr[4 * kBrrBlockBytes] & 0x0C, 0);
  // Without this check an encoder that never used a filter would pass.
  bool anyFiltered = false;
  for (size_t b = 1; b < brr.size() / kBrrBlockBytes; ++b) anyFiltered |= (brr[b * kBrrBlockBytes] & 0x0C) != 0;
  EXPECT_TRUE(anyFiltered) << "a smooth wave should use prediction somewhere";
}

TEST(BrrEncoder, PlaceSampleWritesTheDirectoryEntryAndData) {
  auto unit = MakeDspUnit();
  const auto brr = ConstantBrr(3, 4, 2, true);
  PlaceSample(*unit, 0x05, 2, 0x3456, brr, 0x345F);
  // Page 0x05 starts at 0x0500 and entries take four bytes, so entry 2 is at 0x0508: start
  // address, then loop address, low byte first.
  const uint8_t* entry = unit->apu.ram + 0x0508;
  EXPECT_EQ(entry[0], 0x56);
  EXPECT_EQ(entry[1], 0x34);
  EXPECT_EQ(entry[2], 0x5F);
  EXPECT_EQ(entry[3], 0x34);
  EXPECT_TRUE(std::equal(brr.begin(), brr.end(), unit->apu.ram + 0x3456));

  // Data that would pass the top of RAM is cut off there.
  PlaceSample(*unit, 0x05, 3, 0xFFFA, brr, 0xFFFA);
  // 0x10000 - 0xFFFA leaves room for six bytes.
  EXPECT_TRUE(std::equal(brr.begin(), brr.begin() + 6, unit->apu.ram + 0xFFFA));
}

}  // namespace
}  // namespace sorvel::test
