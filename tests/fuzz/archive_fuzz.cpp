// Archive listing and extraction through the player's reader, with small limits. The decoder
// runs in this process here (the player runs it in a child process), so that its coverage
// guides the fuzzer and the sanitizers see our side of every call.
//
// Checks: an extracted entry lies inside the target folder, no bigger than the limit, and no
// temporary file is left beside it, whatever the result.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "playlist/libarchive_reader.h"

namespace {

bool Inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const std::string f = file.lexically_normal().string(), d = folder.lexically_normal().string() + "/";
  return f.compare(0, d.size(), d) == 0;
}

void CheckNoLeftovers(const std::filesystem::path& folder) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0)
      sorvel::fuzz::Fail("a temporary file is left: " + name);
    if (it->is_symlink()) sorvel::fuzz::Fail("an extraction made a link");
  }
}

}  // namespace

// libarchive asks malloc for absurd sizes on some damaged headers and takes the null it gets back
// as the failure it is; ASan's default would stop the run there instead.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  using namespace sorvel::playlist;
  static fuzz::MemoryFile file;
  static fuzz::ScratchFolder scratch;
  ArchiveLimits limits;
  limits.maxEntries = 64;
  limits.maxEntryBytes = 1u << 20;
  limits.maxTime = std::chrono::milliseconds(2000);
  DecoderLimits decoder;
  decoder.separateProcess = false;
  static LibArchiveReader* reader = new LibArchiveReader(limits, decoder);
  file.Set(data, size);

  const ArchiveListing listing = reader->ListArchive(file.Path());
  int tried = 0;
  for (const ArchiveEntry& entry : listing.entries) {
    if (tried == 3) break;
    if (entry.name.empty()) continue;
    ++tried;
    const ExtractOutcome outcome = reader->ExtractFromArchive(file.Path(), entry.name, scratch.Path());
    if (outcome.Succeeded()) {
      fuzz::Check(entry.Extractable(), "an entry that is not extractable was written");
      fuzz::Check(Inside(outcome.path, scratch.Path()), "an entry was written outside its folder");
      std::error_code error;
      fuzz::Check(std::filesystem::file_size(outcome.path, error) <= limits.maxEntryBytes, "an entry beyond the limit");
    }
    CheckNoLeftovers(scratch.Path());
  }
  scratch.Clear();
  return 0;
}
