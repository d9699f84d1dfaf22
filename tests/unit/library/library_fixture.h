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
#include "support/rar_writer.h"
#include "support/scratch_folder.h"
#include "tools/spc_image_builder.h"

namespace sorvel::library::test {

using sorvel::test::ScratchFolder;

// The extended tag chunk that follows the song image at $10200: "xid6", the chunk's size, then
// sub-chunks of id, type (0: the value is in the length field, 1: text, 4: a 32-bit number),
// length and data padded to four bytes.
class Xid6Builder {
 public:
  Xid6Builder& Text(uint8_t id, std::string_view text) {
    std::string data(text);
    data += '\0';
    Put(id, 1, static_cast<uint16_t>(data.size()), data);
    return *this;
  }
  Xid6Builder& Short(uint8_t id, uint16_t value) {
    Put(id, 0, value, {});
    return *this;
  }
  Xid6Builder& Number(uint8_t id, uint32_t value) {
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i) data[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    Put(id, 4, 4, data);
    return *this;
  }
  std::string Bytes() const {
    std::string chunk = "xid6";
    const auto size = static_cast<uint32_t>(body_.size());
    for (int i = 0; i < 4; ++i) chunk += static_cast<char>(size >> (8 * i));
    return chunk + body_;
  }

 private:
  void Put(uint8_t id, uint8_t type, uint16_t length, const std::string& data) {
    body_ += static_cast<char>(id);
    body_ += static_cast<char>(type);
    body_ += static_cast<char>(length & 0xff);
    body_ += static_cast<char>(length >> 8);
    body_ += data;
    while (body_.size() % 4) body_ += '\0';
  }
  std::string body_;
};

struct SongSpec {
  SongSpec(std::string title_, std::string game_, std::string artist_ = {}, int ostTrack_ = 0,
           std::string ostTitle_ = {})
      : title(std::move(title_)), game(std::move(game_)), artist(std::move(artist_)), ostTrack(ostTrack_),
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
    Xid6Builder xid6;
    if (!spec.ostTitle.empty()) xid6.Text(0x10, spec.ostTitle);
    if (spec.ostTrack > 0) xid6.Short(0x12, static_cast<uint16_t>(spec.ostTrack << 8));
    bytes.resize(0x10200, '\0');
    bytes += xid6.Bytes();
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
