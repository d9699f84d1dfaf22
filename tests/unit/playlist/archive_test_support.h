// Archives and folders the playlist tests share: the stored RAR 4 archive holding the entries
// every archive test asks about, and the real archives made by the RAR program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/rar_writer.h"
#include "support/scratch_folder.h"

namespace sorvel::test {

// a.spc, b.txt, c.ZS1, a song in a sub-folder, one climbing out, one absolute, a folder, a
// symbolic link named like a song and an encrypted song.
inline std::vector<RarEntry> SongSetEntries() {
  return {
      {"a.spc", "song a"},
      {"b.txt", "notes"},
      {"c.ZS1", "state c"},
      {"sub/d.spc", "song d"},
      {"../evil.spc", "escaped"},
      {"/abs.spc", "absolute"},
      {"folder.spc", "", RarEntry::Kind::kFolder},
      {"link.spc", "a.spc", RarEntry::Kind::kSymbolicLink},
      {"locked.spc", "secret", RarEntry::Kind::kFile, true},
  };
}

inline std::filesystem::path WriteArchive(const ScratchFolder& folder, const std::string& name,
                                          const std::string& bytes) {
  const std::filesystem::path path = folder / name;
  EXPECT_TRUE(WriteText(path, bytes)) << path;
  return path;
}

// ../shared/fixtures/rar/<name>, or empty when the shared fixtures are not there.
inline std::filesystem::path RealArchive(const std::string& name) {
  const char* root = std::getenv("SORVEL_FIXTURES_DIR");
  if (!root) return {};
  const std::filesystem::path path = std::filesystem::path(root) / "rar" / name;
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) ? path : std::filesystem::path();
}

// Every file below `folder`, as paths relative to it, sorted.
inline std::vector<std::string> FilesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_directory()) files.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace sorvel::test
