// Songs dumped from games by other tools (the shared fixture folder): they load with the registers
// their header holds, they make sound, and the chunked run that playback uses (instructions in
// batches, idle polling loops skipped) gives exactly what single instructions give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulation/dsp.h"
#include "emulation/sound_unit.h"
#include "songfiles/spc_loader.h"
#include "support/test_files.h"

namespace sorvel {
namespace {

// One chunk as playback runs it: 1/100 s at 32 kHz 16-bit stereo (320 frames), after 640 timer
// steps of 32 instructions each (the default tempo).
constexpr int kSamplesPerChunk = 640;
constexpr int kStepsPerChunk = 640;
constexpr int kInstructionsPerStep = 32;
// Five seconds of song: some 10 million instructions.
constexpr int kChunks = 500;

std::filesystem::path FixtureSongs() {
  const char* root = std::getenv("SORVEL_FIXTURES_DIR");
  return root ? std::filesystem::path(root) / "spc" : std::filesystem::path();
}

std::unique_ptr<SoundUnit> LoadedUnit(const std::filesystem::path& path) {
  auto unit = std::make_unique<SoundUnit>();
  if (!LoadSpcFile(*unit, path.string())) return nullptr;
  SetDspOutputFormat(*unit, 32000, true, true);
  return unit;
}

// The same chunk with every instruction run on its own and no idle skipping.
void RunChunkOneInstructionAtATime(SoundUnit& unit, int16_t* destination) {
  for (int step = 0; step < kStepsPerChunk; ++step) {
    for (int i = 0; i < kInstructionsPerStep; ++i) ExecuteInstruction(unit);
    AdvanceTimers(unit.apu);
  }
  MixSamples(unit, destination, kSamplesPerChunk);
}

class RealSongTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::filesystem::path folder = FixtureSongs();
    if (folder.empty()) GTEST_SKIP() << "SORVEL_FIXTURES_DIR is not set";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "fixture folder " << folder << " is missing";
    path_ = folder / GetParam();
    if (!std::filesystem::exists(path_)) GTEST_SKIP() << "fixture " << path_ << " is missing";
  }
  std::filesystem::path path_;
};

TEST_P(RealSongTest, LoadsTheRegistersOfItsHeader) {
  const std::vector<uint8_t> bytes = test::FileBytes(path_);
  ASSERT_GE(bytes.size(), 44u);
  const auto unit = LoadedUnit(path_);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->apu.pc, bytes[37] | (bytes[38] << 8));
  EXPECT_EQ(unit->apu.a, bytes[39]);
  EXPECT_EQ(unit->apu.sp, bytes[43]);
}

TEST_P(RealSongTest, ChunksSoundAndMatchSingleInstructions) {
  const auto batched = LoadedUnit(path_);
  const auto single = LoadedUnit(path_);
  ASSERT_TRUE(batched && single);

  std::vector<int16_t> batchedSound(kSamplesPerChunk);
  std::vector<int16_t> singleSound(kSamplesPerChunk);
  int peak = 0;
  for (int chunk = 0; chunk < kChunks; ++chunk) {
    RunChunk(*batched, batchedSound.data(), kSamplesPerChunk, kStepsPerChunk);
    RunChunkOneInstructionAtATime(*single, singleSound.data());
    ASSERT_EQ(batchedSound, singleSound) << "the sound differs in chunk " << chunk;
    for (int16_t sample : batchedSound) peak = std::max(peak, std::abs(int{sample}));
  }
  // Not silence and not a click: some part of the five seconds is at least -30 dBFS.
  EXPECT_GE(peak, 1000) << "the song's first five seconds are (nearly) silent";

  EXPECT_EQ(batched->apu.pc, single->apu.pc);
  EXPECT_EQ(batched->apu.a, single->apu.a);
  EXPECT_EQ(batched->apu.x, single->apu.x);
  EXPECT_EQ(batched->apu.y, single->apu.y);
  EXPECT_EQ(batched->apu.sp, single->apu.sp);
  EXPECT_EQ(std::memcmp(batched->apu.ram, single->apu.ram, sizeof batched->apu.ram), 0)
      << "the RAM differs after " << kChunks << " chunks";
  EXPECT_EQ(std::memcmp(batched->apu.dsp, single->apu.dsp, sizeof batched->apu.dsp), 0)
      << "the DSP registers differ after " << kChunks << " chunks";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealSongTest, ::testing::Values("Twinkle.spc", "ItaloTest.spc"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace sorvel
