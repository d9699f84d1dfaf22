/*
 * Checks the WAV writer mostly by the bytes it leaves on disk. The header test builds headers in
 * memory and decodes them with U32At, U16At and TextAt; the writer tests call Open, Write and
 * Finish in that order inside a fresh folder_ and then read the target back. Data gathers under
 * another name until Finish, so a target that existed before has to survive Abandon, destruction
 * and a failed write. Entries lists the folder to prove that the temporary file is gone
 * afterwards.
 */
#include "playback/wav_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_folder_test.h"
#include "support/test_files.h"

namespace sorvel {
namespace {

namespace fs = std::filesystem;

// Reads four bytes as a little-endian number: 0x24 0x08 0x00 0x00 gives 0x0824. The top byte is
// cast first because a byte of 0x80 or more, shifted by 24, does not fit in the int that uint8_t
// promotes to. The index is not checked: b must hold at least at + 4 bytes.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
std::string TextAt(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Every file in folder, for checking that no temporary file is left behind.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  // directory_iterator promises no order. The tests here compare with lists of a single name; a
  // test that expects several names would have to sort them first.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

using WavFileTest = test::ScratchFolderTest;

TEST(WavHeader, CarriesEveryOfferedFormat) {
  for (uint32_t rate : kOfferedSampleRates) {
    for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
      for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz " + std::to_string(bits) + " bit " + std::to_string(channels) + " ch");
        const SoundFormat format = MakeSoundFormat(rate, bits, channels);
        // For 8000 Hz, 16 bit and 2 channels this is 80 * 2 * 16 / 8 * 300 = 96000 bytes, three
        // times the 32000 bytes of one second.
        const uint32_t dataBytes = rate / 100 * channels * bits / 8 * 300;  // three seconds
        const auto h = MakeWavHeader(format, dataBytes);
        const std::vector<uint8_t> b(h.begin(), h.end());
        EXPECT_EQ(TextAt(b, 0), "RIFF");
        // The RIFF size leaves out the 8 bytes of the id and of the size field itself, so the
        // 44-byte header counts as 36.
        EXPECT_EQ(U32At(b, 4), 36 + dataBytes);
        EXPECT_EQ(TextAt(b, 8), "WAVE");
        EXPECT_EQ(TextAt(b, 12), "fmt ");
        EXPECT_EQ(U32At(b, 16), 16u);
        EXPECT_EQ(U16At(b, 20), 1) << "PCM";
        EXPECT_EQ(U16At(b, 22), channels);
        EXPECT_EQ(U32At(b, 24), rate);
        EXPECT_EQ(U32At(b, 28), rate * channels * bits / 8);
        EXPECT_EQ(U16At(b, 32), channels * bits / 8);
        EXPECT_EQ(U16At(b, 34), bits);
        EXPECT_EQ(TextAt(b, 36), "data");
        EXPECT_EQ(U32At(b, 40), dataBytes);
      }
    }
  }
}

TEST_F(WavFileTest, FinishPutsHeaderAndDataUnderTheTargetName) {
  const fs::path target = folder_ / "out.wav";
  WavFileWriter writer;
  ASSERT_TRUE(writer.Open(target, MakeSoundFormat(8000, 8, 1))) << writer.LastError();
  EXPECT_FALSE(fs::exists(target)) << "the target appears only when the file is complete";
  const std::vector<uint8_t> first = {0x80, 0x81, 0x82};
  const std::vector<uint8_t> second = {0x7F, 0x7E, 0x7D, 0x7C};
  ASSERT_TRUE(writer.Write(first.data(), first.size()));
  ASSERT_TRUE(writer.Write(second.data(), second.size()));
  ASSERT_TRUE(writer.Finish()) << writer.LastError();

  const auto bytes = test::FileBytes(target);
  ASSERT_EQ(bytes.size(), kWavHeaderBytes + 8) << "7 data bytes and the RIFF pad byte";
  EXPECT_EQ(U32At(bytes, 40), 7u);
  // 44 header bytes, 7 data bytes and 1 pad byte make 52; less the first 8 that is 44. The data
  // chunk's own size stays at 7, without the pad byte.
  EXPECT_EQ(U32At(bytes, 4), 36u + 8) << "the RIFF size counts the pad byte";
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.begin() + 51),
            (std::vector<uint8_t>{0x80, 0x81, 0x82, 0x7F, 0x7E, 0x7D, 0x7C}));
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"out.wav"});
}

TEST_F(WavFileTest, AbandonedOrDestroyedWriterKeepsTheOldTarget) {
  const fs::path target = folder_ / "keep.wav";
  { std::ofstream(target) << "old content"; }
  const uint8_t sample[2] = {1, 2};
  {
    WavFileWriter writer;
    ASSERT_TRUE(writer.Open(target, SoundFormat{}));
    ASSERT_TRUE(writer.Write(sample, sizeof sample));
    writer.Abandon();
    EXPECT_FALSE(writer.Finish()) << "nothing left to finish after Abandon";
  }
  {
    WavFileWriter writer;
    ASSERT_TRUE(writer.Open(target, SoundFormat{}));
    ASSERT_TRUE(writer.Write(sample, sizeof sample));
  }  // destroyed without Finish
  const auto bytes = test::FileBytes(target);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old content");
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"keep.wav"});
}

TEST_F(WavFileTest, MissingFolderFailsWithTheReason) {
  WavFileWriter writer;
  EXPECT_FALSE(writer.Open(folder_ / "no-such-folder" / "out.wav", SoundFormat{}));
  EXPECT_NE(writer.LastError().find("No such file"), std::string::npos) << writer.LastError();
  EXPECT_FALSE(writer.IsOpen());
}

// A disk that fills up in the middle: the write fails, the partial temporary
// file goes away and the old target stays as it was.
TEST_F(WavFileTest, FailedWriteRemovesThePartialFile) {
  const fs::path target = folder_ / "full.wav";
  { std::ofstream(target) << "previous render"; }
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // write then fails with EFBIG
  rlimit small = old;
  // The limit leaves room for the 44-byte header but not for the 8192 data bytes, so the failure
  // comes in the middle of the data.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  WavFileWriter writer;
  const bool opened = writer.Open(target, SoundFormat{});
  const std::vector<uint8_t> second(8192, 0x11);
  const bool wrote = opened && writer.Write(second.data(), second.size());
  // Limit and signal handler belong to the whole process. Both go back before the first assertion
  // that could leave the test, and the results wait in opened and wrote until then.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  ASSERT_TRUE(opened);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(writer.LastError().empty());
  EXPECT_FALSE(writer.Finish());
  const auto bytes = test::FileBytes(target);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous render");
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"full.wav"});
}

TEST_F(WavFileTest, NewFileFollowsTheUmask) {
  const fs::path target = folder_ / "mode.wav";
  // A new file asks for 0666; mask 027 takes away group write and all rights of others, leaving
  // 0640. A temporary file made with 0600, as mkstemp does, would lack the group's read right if
  // nobody adjusted it. The mask covers Open and Finish, so it does not matter which of them sets
  // the mode.
  const mode_t oldMask = ::umask(027);
  WavFileWriter writer;
  const bool ok = writer.Open(target, SoundFormat{}) && writer.Finish();
  ::umask(oldMask);
  ASSERT_TRUE(ok) << writer.LastError();
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace sorvel
