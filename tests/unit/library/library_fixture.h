// Fixtures for the library's tests: song files made by the SPC image builder (with ID666 and
// extended xid6 tags), sets made by the stored-RAR writer, and a library in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_store.h"
#include "songfiles/song_file.h"
#include "support/rar_writer.h"
#include "support/scratch_folder.h"
#include "tools/spc_image_builder.h"

namespace sorvel::library::test {

using sorvel::test::ScratchFolder;

struct SongSpec {
  SongSpec(std::string title_, std::string game_, std::string artist_ = {}, int ostTrack_ = 0,
           std::string ostTitle_ = {})
      : title(std::move(title_)),
        game(std::move(game_)),
        artist(std::move(artist_)),
        ostTrack(ostTrack_),
        ostTitle(std::move(ostTitle_)) {}
  std::string title;
  std::string game;
  std::string artist;
  int ostTrack = 0;  // > 0: an xid6 chunk with this OST track
  std::string ostTitle;
  std::string length = "120";
};

// The bytes of an SPC file with these tags (and an xid6 chunk when an OST track or title is set).
inline std::string SongBytes(const SongSpec& spec) {
  sorvel::test::SpcImageBuilder builder;
  builder.SongTitle(spec.title).GameTitle(spec.game).Artist(spec.artist).LengthText(spec.length).FadeText("5000");
  const std::vector<uint8_t> image = builder.Bytes();
  std::string bytes(image.begin(), image.end());
  if (spec.ostTrack > 0 || !spec.ostTitle.empty()) {
    Xid6Tag xid6;
    if (!spec.ostTitle.empty()) xid6.ostTitle = spec.ostTitle;
    if (spec.ostTrack > 0) xid6.ostTrack = static_cast<uint16_t>(spec.ostTrack << 8);
    const std::vector<uint8_t> chunk = Xid6ChunkBytes(xid6);
    bytes.resize(kXid6Offset, '\0');
    bytes.append(chunk.begin(), chunk.end());
  }
  return bytes;
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(sorvel::test::WriteText(path, bytes)) << path;
}

inline void WriteSong(const std::filesystem::path& path, const SongSpec& spec) { WriteBytes(path, SongBytes(spec)); }

// A set of songs named "<nn> <title>.spc", stored.
inline void WriteSet(const std::filesystem::path& path, const std::vector<SongSpec>& songs) {
  std::vector<sorvel::test::RarEntry> entries;
  for (size_t i = 0; i < songs.size(); ++i) {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%02zu ", i + 1);
    entries.push_back({std::string(prefix) + songs[i].title + ".spc", SongBytes(songs[i])});
  }
  WriteBytes(path, sorvel::test::BuildStoredRar4(entries));
}

// A library file in a scratch folder.
struct ScratchLibrary {
  ScratchFolder folder;
  std::filesystem::path path = folder / "data" / "library.db";
  std::unique_ptr<LibraryStore> Open() {
    auto outcome = LibraryStore::Open(path);
    EXPECT_TRUE(outcome.store) << outcome.message;
    return std::move(outcome.store);
  }
};

}  // namespace sorvel::library::test
