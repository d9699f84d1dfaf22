// Readers on other threads (the audio thread reads "Speed") run while the user interface writes.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_store.h"
#include "support/scratch_home.h"

namespace sorvel {
namespace {

using test::ScratchFolder;

constexpr char kS[] = "Settings";

TEST(SettingsStoreConcurrency, ReadersSeeOnlyWrittenValuesAndEveryWriteAtOnce) {
  ScratchFolder folder;
  SettingsStore store(folder / "sorvel.INI");
  ASSERT_TRUE(store.WriteProfileInt(kS, "Speed", 640));
  constexpr int kWrites = 60;
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const int32_t speed = store.GetProfileInt(kS, "Speed", -1);
        // Every value ever stored is 640 or 1000 + i.
        if (speed != 640 && (speed < 1000 || speed >= 1000 + kWrites)) badReads.fetch_add(1);
        const std::string label = store.GetProfileString(kS, "Label", "none");
        if (label != "none" && label.rfind("/music/", 0) != 0) badReads.fetch_add(1);
      }
    });
  }
  // Two writers: each write is seen by the very next read on any thread.
  std::thread labelWriter([&] {
    for (int i = 0; i < kWrites; ++i) store.WriteProfileString(kS, "Label", "/music/" + std::to_string(i) + ".spc");
  });
  for (int i = 0; i < kWrites; ++i) {
    ASSERT_TRUE(store.WriteProfileInt(kS, "Speed", 1000 + i));
    ASSERT_EQ(store.GetProfileInt(kS, "Speed", -1), 1000 + i);
  }
  labelWriter.join();
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(badReads.load(), 0);
  SettingsStore reloaded(folder / "sorvel.INI");
  EXPECT_EQ(reloaded.GetProfileInt(kS, "Speed", -1), 1000 + kWrites - 1);
  EXPECT_EQ(reloaded.GetProfileString(kS, "Label"), "/music/" + std::to_string(kWrites - 1) + ".spc");
}

TEST(SettingsStoreConcurrency, AReadDoesNotWaitForTheDiskWrite) {
  ScratchFolder folder;
  SettingsStore store(folder / "sorvel.INI");
  ASSERT_TRUE(store.WriteProfileInt(kS, "Speed", 640));
  std::atomic<bool> writerInsideRewrite{false};
  std::atomic<bool> releaseWriter{false};
  // Hold the writer at the point where its file is on disk but not yet in place.
  store.SetRewriteHookForTesting([&](const std::filesystem::path&) {
    writerInsideRewrite = true;
    while (!releaseWriter.load()) std::this_thread::yield();
    return true;
  });
  std::thread writer([&] { store.WriteProfileInt(kS, "Speed", 320); });
  while (!writerInsideRewrite.load()) std::this_thread::yield();
  // The writer is stalled inside its file write; reads still answer, with the old value.
  EXPECT_EQ(store.GetProfileInt(kS, "Speed", -1), 640);
  EXPECT_EQ(store.GetProfileString(kS, "Speed"), "640");
  releaseWriter = true;
  writer.join();
  EXPECT_EQ(store.GetProfileInt(kS, "Speed", -1), 320);
}

// The watcher swaps in what another writer put on disk while this process's threads read and
// write: every read sees a value someone stored, and no write is lost.
TEST(SettingsStoreConcurrency, OutsideChangesArriveWhileThreadsReadAndWrite) {
  ScratchFolder folder;
  const auto profile = folder / "sorvel.INI";
  SettingsStore store(profile);
  SettingsStore other(profile);  // stands for a second copy of the program
  ASSERT_TRUE(store.WriteProfileInt(kS, "Speed", 640));
  constexpr int kWrites = 40;
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!done.load()) {
      const int32_t speed = store.GetProfileInt(kS, "Speed", -1);
      if (speed != 640 && (speed < 1000 || speed >= 1000 + kWrites)) badReads.fetch_add(1);
    }
  });
  std::thread outside([&] {
    for (int i = 0; i < kWrites; ++i) other.WriteProfileInt(kS, "Outside", i);
  });
  for (int i = 0; i < kWrites; ++i) {
    ASSERT_TRUE(store.WriteProfileInt(kS, "Speed", 1000 + i));
    store.ReloadIfChanged();
  }
  outside.join();
  done = true;
  reader.join();
  EXPECT_EQ(badReads.load(), 0);
  SettingsStore reloaded(profile);
  EXPECT_EQ(reloaded.GetProfileInt(kS, "Speed", -1), 1000 + kWrites - 1);
  EXPECT_EQ(reloaded.GetProfileInt(kS, "Outside", -1), kWrites - 1);
}

}  // namespace
}  // namespace sorvel
