// Cost of the profile operations: a read (what the audio thread pays for "Speed" on every
// buffer, and the player tick a dozen times a second) and a write (a full atomic rewrite).
#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>

#include "settings/settings_store.h"
#include "support/scratch_folder.h"

namespace {

// A profile the size a long-used player has: the player's options and a few dozen other keys.
void FillProfile(sorvel::SettingsStore& store) {
  for (int i = 0; i < 60; ++i) store.WriteProfileInt(sorvel::kSettingsSection, "Key" + std::to_string(i), i);
  store.WriteProfileInt(sorvel::kSettingsSection, "Speed", 640);
  store.WriteProfileString(sorvel::kSettingsSection, "Label", "/home/user/music/Some Game/01 Opening.spc");
}

void BM_ReadSpeed(benchmark::State& state) {
  sorvel::test::ScratchFolder folder;
  sorvel::SettingsStore store(folder / "sorvel.INI");
  FillProfile(store);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetProfileInt(sorvel::kSettingsSection, "speed", 640));
}
BENCHMARK(BM_ReadSpeed);

void BM_ReadLabel(benchmark::State& state) {
  sorvel::test::ScratchFolder folder;
  sorvel::SettingsStore store(folder / "sorvel.INI");
  FillProfile(store);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetProfileString(sorvel::kSettingsSection, "Label", ""));
}
BENCHMARK(BM_ReadLabel);

// Each write stores a new value, so each one rewrites the file and waits for the disk.
void BM_WriteToDisk(benchmark::State& state) {
  sorvel::test::ScratchFolder folder;
  sorvel::SettingsStore store(folder / "sorvel.INI");
  FillProfile(store);
  int32_t value = 0;
  for (auto _ : state) store.WriteProfileInt(sorvel::kSettingsSection, "Speed", ++value);
}
BENCHMARK(BM_WriteToDisk)->Unit(benchmark::kMicrosecond);

void BM_WriteInMemory(benchmark::State& state) {
  sorvel::SettingsStore store;
  FillProfile(store);
  int32_t value = 0;
  for (auto _ : state) store.WriteProfileInt(sorvel::kSettingsSection, "Speed", ++value);
}
BENCHMARK(BM_WriteInMemory);

}  // namespace

BENCHMARK_MAIN();
