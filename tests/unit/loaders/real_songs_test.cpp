#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "songfiles/spc_loader.h"

namespace sorvel {
namespace {

std::filesystem::path FixtureSongs() {
  const char* root = std::getenv("SORVEL_FIXTURES_DIR");
  return root ? std::filesystem::path(root) / "spc" : std::filesystem::path();
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

class RealSongTest : public ::testing::TestWithParam<const char*> {};

// Songs dumped from games load with their registers and run ten million
// instructions (with the timers stepped every 32, as playback does).
TEST_P(RealSongTest, LoadsAndRunsTenMillionInstructions) {
  const std::filesystem::path folder = FixtureSongs();
  if (folder.empty() || !std::filesystem::is_directory(folder)) GTEST_SKIP() << "no fixture songs";
  const std::filesystem::path path = folder / GetParam();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " absent";

  const std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_GE(bytes.size(), 44u);
  auto unit = std::make_unique<SoundUnit>();
  ASSERT_TRUE(LoadSpcFile(*unit, path.string()));
  EXPECT_EQ(unit->apu.pc, bytes[37] | (bytes[38] << 8));
  EXPECT_EQ(unit->apu.a, bytes[39]);
  EXPECT_EQ(unit->apu.sp, bytes[43]);

  constexpr int kInstructions = 10'000'000;
  for (int i = 0; i < kInstructions / 32; ++i) {
    for (int k = 0; k < 32; ++k) ExecuteInstruction(*unit);
    AdvanceTimers(unit->apu);
  }
  SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealSongTest, ::testing::Values("Twinkle.spc", "ItaloTest.spc"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace sorvel
