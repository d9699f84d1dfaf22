/*
 * Tests the audio devices that MakeNullAudioDevice and MakeAudioDevice create, on their own
 * without a driver. A playback test opens a device with a completion callback, queues a batch of
 * numbered buffers and checks which came back, in what order, with which event and on which
 * thread. The file-writing device is checked through the bytes of its WAV file, and the remaining
 * tests cover devices that cannot open and names that are refused.
 */
#include "playback/audio_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

namespace sorvel {
namespace {

// What a device handed back, and on which thread.
struct HandBacks {
  // Guards events and threads, which the device's thread appends to while the test thread waits.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, BufferEvent>> events;
  std::vector<std::thread::id> threads;

  // The callback captures this, so the HandBacks must outlive the device's last hand-back; the
  // tests declare it before the device or close the device first.
  AudioDevice::Completion Completion() {
    return [this](int buffer, BufferEvent event) {
      std::lock_guard<std::mutex> guard(mutex);
      events.emplace_back(buffer, event);
      threads.push_back(std::this_thread::get_id());
      changed.notify_all();
    };
  }
  // The predicate is checked before sleeping, so hand-backs that came early count too. There is no
  // timeout: a buffer that never returns hangs the test.
  void WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return events.size() >= count; });
  }
};

// The batch points into the given vectors, which must stay alive and unchanged until their buffers
// come back. The id is the index, so the order of hand-backs can be checked.
std::vector<AudioDevice::QueuedBuffer> Batch(const std::vector<std::vector<uint8_t>>& buffers) {
  std::vector<AudioDevice::QueuedBuffer> batch;
  for (size_t i = 0; i < buffers.size(); ++i) {
    batch.push_back({static_cast<int>(i), buffers[i].data(), static_cast<uint32_t>(buffers[i].size())});
  }
  return batch;
}

TEST(AudioDevice, PacedNullDevicePlaysInOrderOnItsOwnThread) {
  // 8 kHz 8-bit mono: 80 bytes are 10 ms of sound.
  const SoundFormat format = MakeSoundFormat(8000, 8, 1);
  const std::vector<std::vector<uint8_t>> buffers(3, std::vector<uint8_t>(80, 128));
  HandBacks back;
  auto device = MakeNullAudioDevice({});
  ASSERT_TRUE(device->Open(format, "song", back.Completion()));
  device->Queue(Batch(buffers));
  back.WaitFor(3);
  device->Close();
  // The events are read without the mutex from here on, which relies on Close having ended the
  // hand-backs.
  ASSERT_EQ(back.events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.events[i], std::make_pair(i, BufferEvent::kPlayed));
    EXPECT_NE(back.threads[i], std::this_thread::get_id()) << "handed back on the caller's thread";
  }
}

TEST(AudioDevice, ResetHandsBackEverythingQueuedAtOnce) {
  // Four quarter seconds queued; a reset must not wait for any of them to play.
  const SoundFormat format = MakeSoundFormat(32000, 16, 2);
  const std::vector<std::vector<uint8_t>> buffers(4, std::vector<uint8_t>(32000));
  for (const bool instantLimited : {false, true}) {
    SCOPED_TRACE(instantLimited ? "instant, held by its play limit" : "paced");
    HandBacks back;
    NullDeviceOptions options;
    options.instant = instantLimited;
    // A limit of 0 keeps the instant device from playing anything, so all four buffers are still
    // queued at the reset; -1 sets no limit.
    options.play_limit = instantLimited ? 0 : -1;
    auto device = MakeNullAudioDevice(std::move(options));
    ASSERT_TRUE(device->Open(format, "song", back.Completion()));
    device->Queue(Batch(buffers));
    device->Reset();
    {
      std::lock_guard<std::mutex> guard(back.mutex);
      ASSERT_EQ(back.events.size(), 4u) << "Reset returned before every buffer came back";
      for (int i = 0; i < 4; ++i) EXPECT_EQ(back.events[i], std::make_pair(i, BufferEvent::kReturned));
    }
    device->Reset();  // nothing queued
    device->Close();
    device->Close();
  }
}

TEST(AudioDevice, WavDeviceWritesWhatItPlays) {
  const test::ScratchFolder scratch;
  const auto& folder = scratch.Path();
  ASSERT_FALSE(folder.empty());
  const auto path = folder / "out.wav";
  std::string error;
  auto device = MakeAudioDevice("wav:" + path.string(), &error);
  ASSERT_TRUE(device) << error;

  const SoundFormat format = MakeSoundFormat(8000, 8, 1);
  std::vector<std::vector<uint8_t>> buffers(2, std::vector<uint8_t>(80));
  // One buffer rises from 0 to 79, the other falls from 200 to 121, so swapped or repeated buffers
  // would show in the file.
  for (size_t i = 0; i < 80; ++i) {
    buffers[0][i] = static_cast<uint8_t>(i);
    buffers[1][i] = static_cast<uint8_t>(200 - i);
  }
  HandBacks back;
  ASSERT_TRUE(device->Open(format, "song", back.Completion())) << device->LastError();
  device->Queue(Batch(buffers));
  back.WaitFor(2);
  device->Close();

  const std::vector<uint8_t> file = test::FileBytes(path);
  ASSERT_EQ(file.size(), 44u + 160u);
  auto le32 = [&](size_t at) {
    return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24;
  };
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  // The RIFF size leaves out the 8 bytes of its own tag and size field: 204 - 8 = 196.
  EXPECT_EQ(le32(4), 36u + 160u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(24), 8000u);
  EXPECT_EQ(file[34], 8);
  EXPECT_EQ(le32(40), 160u);
  EXPECT_TRUE(std::equal(buffers[0].begin(), buffers[0].end(), file.begin() + 44));
  EXPECT_TRUE(std::equal(buffers[1].begin(), buffers[1].end(), file.begin() + 124));

  // Sound of odd length (8-bit mono at 23.9 kHz): the data chunk gets its pad
  // byte, and the RIFF size still counts the file to its end.
  {
    const auto oddPath = folder / "odd.wav";
    auto odd = MakeAudioDevice("wav:" + oddPath.string(), &error);
    ASSERT_TRUE(odd) << error;
    HandBacks oddBack;
    std::vector<std::vector<uint8_t>> oddBuffers(1, std::vector<uint8_t>(239, 0x80));
    ASSERT_TRUE(odd->Open(MakeSoundFormat(23900, 8, 1), "song", oddBack.Completion())) << odd->LastError();
    odd->Queue(Batch(oddBuffers));
    oddBack.WaitFor(1);
    odd->Close();
    const std::vector<uint8_t> oddFile = test::FileBytes(oddPath);
    ASSERT_EQ(oddFile.size(), 44u + 239u + 1u);
    auto oddLe32 = [&](size_t at) {
      return oddFile[at] | oddFile[at + 1] << 8 | oddFile[at + 2] << 16 | uint32_t{oddFile[at + 3]} << 24;
    };
    // The file has 284 bytes, so RIFF says 276, pad byte included, while the data size stays at
    // the 239 real bytes.
    EXPECT_EQ(oddLe32(4), oddFile.size() - 8);
    EXPECT_EQ(oddLe32(40), 239u);
  }

  auto unwritable = MakeAudioDevice("wav:" + (folder / "missing" / "out.wav").string(), &error);
  // Making the device succeeds because the path is not tried until Open.
  ASSERT_TRUE(unwritable);
  EXPECT_FALSE(unwritable->Open(format, "song", back.Completion()));
  EXPECT_NE(unwritable->LastError().find("cannot write"), std::string::npos);
}

TEST(AudioDevice, PulseWithoutAServerFailsAtOnce) {
  const test::ScratchFolder scratch;
  const auto& folder = scratch.Path();
  ASSERT_FALSE(folder.empty());
  const std::string server = "unix:" + (folder / "no-such-socket").string();
  // Points the PulseAudio client at a socket path that does not exist in the fresh scratch folder,
  // so the result does not depend on a server running on the machine.
  setenv("PULSE_SERVER", server.c_str(), 1);
  auto device = MakeAudioDevice("pulse", nullptr);
  ASSERT_TRUE(device);
  HandBacks back;
  EXPECT_FALSE(device->Open(MakeSoundFormat(32000, 16, 2), "song", back.Completion()));
  EXPECT_NE(device->LastError().find("PulseAudio"), std::string::npos) << device->LastError();
  device->Close();
  unsetenv("PULSE_SERVER");
}

TEST(AudioDevice, UnknownNamesAreRefusedWithTheChoices) {
  // Names match case and all: wav: needs a path, and null takes no colon.
  for (const char* name : {"", "alsa", "wav:", "Pulse", "null:"}) {
    std::string error;
    EXPECT_EQ(MakeAudioDevice(name, &error), nullptr) << name;
    EXPECT_NE(error.find("pulse, null or wav:PATH"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace sorvel
