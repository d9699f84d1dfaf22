// The Library's scanner on one file: the input is a song file, a ZSNES state or a RAR set in a
// library folder of its own, scanned into a library database (SQLite, in memory-backed scratch).
// The first byte picks the file's kind. Checks that the scan ends without a database failure and
// that the library still answers.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "library/library_scanner.h"
#include "library/library_store.h"
#include "playlist/libarchive_reader.h"

// libarchive asks malloc for absurd sizes on some damaged headers and takes the null it gets back
// as the failure it is; ASan's default would stop the run there instead.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  static fuzz::ScratchFolder scratch;
  static const std::filesystem::path folder = scratch.Path() / "songs";
  static std::unique_ptr<library::LibraryStore> store = [] {
    std::filesystem::create_directories(folder);
    auto opened = library::LibraryStore::Open(scratch.Path() / "library.db");
    if (!opened.store) fuzz::Fail("the library cannot be opened: " + opened.message);
    if (!opened.store->AddFolder(folder.string())) fuzz::Fail("the folder cannot be added");
    return std::move(opened.store);
  }();
  static playlist::LibArchiveReader* reader = [] {
    playlist::ArchiveLimits limits;
    limits.maxEntries = 64;
    limits.maxEntryBytes = 1u << 20;
    limits.maxTime = std::chrono::milliseconds(2000);
    playlist::DecoderLimits decoder;
    decoder.separateProcess = false;
    return new playlist::LibArchiveReader(limits, decoder);
  }();
  if (size < 1 || size > 300000) return 0;
  static const char* const kNames[4] = {"song.spc", "state.zst", "set.rsn", "song.sp2"};
  for (const char* name : kNames) std::filesystem::remove(folder / name);
  const std::filesystem::path file = folder / kNames[data[0] & 3];
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  const library::ScanSummary summary = library::ScanLibrary(*store, *reader, {}, folder.string());
  fuzz::Check(summary.error.empty(), "the scan failed on the database");
  fuzz::Check(store->SongCount() >= 0, "the library does not answer");
  return 0;
}
