// The ID666 tag of an SPC file, the decoding of its texts, and the extended (xid6) tag.
//
// Input: one byte of choices (bit 0: the length is binary, the "TimerFormat" setting; bit 1: a
// save state's length rule; bit 2: the rest is an xid6 chunk at $10200 instead of the file's
// first bytes), then the bytes. Checks what the readers promise: every text is valid UTF-8; a tag
// read and written back unchanged reads the same; a text stored through Utf8ToTagField fits its
// field and is a prefix of the text cut at a character boundary; an xid6 tag written as a chunk
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "playback/song_length.h"
#include "settings/settings_store.h"
#include "songfiles/id666_tag.h"
#include "songfiles/song_file.h"
#include "songfiles/tag_text.h"

namespace {

bool SameTag(const sorvel::SongTag& a, const sorvel::SongTag& b) {
  return a.songTitle == b.songTitle && a.gameTitle == b.gameTitle && a.dumperName == b.dumperName &&
         a.comments == b.comments && a.dumpDate == b.dumpDate && a.lengthText == b.lengthText &&
         a.fadeText == b.fadeText && a.artist == b.artist && a.dumpedFrom == b.dumpedFrom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  static fuzz::MemoryFile file;
  static SettingsStore settings;
  if (size < 1 || size > 4096) return 0;
  settings.WriteProfileString(kSettingsSection, "TimerFormat", (data[0] & 1) ? "1" : "0");
  if (data[0] & 4) {
    std::vector<uint8_t> bytes(kXid6Offset, 0);
    bytes.insert(bytes.end(), data + 1, data + size);
    const std::optional<Xid6Tag> xid6 = ParseXid6(bytes);
    if (!xid6) return 0;
    for (const auto* text :
         {&xid6->song, &xid6->game, &xid6->artist, &xid6->dumper, &xid6->comments, &xid6->ostTitle, &xid6->publisher}) {
      fuzz::Check(!*text || IsValidUtf8(**text), "an xid6 text is not UTF-8");
    }
    // Writing cuts a text to the field's size (a Shift-JIS text grows as UTF-8), so the first
    // rewrite may lose a tail; from then on a rewrite reads back exactly.
    auto rewritten = [](const Xid6Tag& tag) {
      std::vector<uint8_t> file(kXid6Offset, 0);
      const std::vector<uint8_t> chunk = Xid6ChunkBytes(tag);
      file.insert(file.end(), chunk.begin(), chunk.end());
      return ParseXid6(file);
    };
    const std::optional<Xid6Tag> once = rewritten(*xid6);
    fuzz::Check(once.has_value(), "an xid6 tag written as a chunk does not read");
    fuzz::Check(rewritten(*once) == once, "an xid6 tag written twice reads differently");
    const SongFile song = SongFileFromBytes("song.spc", std::move(bytes));
    (void)DecideSongLength(settings, song);
    (void)DecideFadeLength(settings, song);
    return 0;
  }
  file.Set(data + 1, size - 1);

  const SongTag tag = ReadSongTag(file.Path());
  for (const std::string* text : {&tag.songTitle, &tag.gameTitle, &tag.dumperName, &tag.comments, &tag.dumpDate,
                                  &tag.lengthText, &tag.fadeText, &tag.artist}) {
    fuzz::Check(IsValidUtf8(*text), "a tag text is not UTF-8");
  }
  fuzz::Check(IsValidUtf8(ReadTagTitle(file.Path())), "the title is not UTF-8");
  // A length text such as "-5" may read as a negative length; only that the reading survives is
  // checked.
  const SongFile song =
      SongFileFromBytes((data[0] & 2) ? "state.zst" : "song.spc", std::vector<uint8_t>(data + 1, data + size));
  if (!(data[0] & 2))
    fuzz::Check(SameTag(song.tag, tag), "the tag read from memory differs from the tag read from the file");
  (void)DecideSongLength(settings, song);
  (void)DecideFadeLength(settings, song);
  (void)PlayLengthText(song, (data[0] & 1) != 0);

  // The whole input as one field's raw bytes, and back.
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string utf8 = TagFieldToUtf8(raw);
  fuzz::Check(IsValidUtf8(utf8), "TagFieldToUtf8 gave invalid UTF-8");
  const size_t width = 1 + data[0] % 40;
  const std::string stored = Utf8ToTagField(utf8, width);
  fuzz::Check(stored.size() <= width, "a stored text is wider than its field");
  fuzz::Check(utf8.compare(0, stored.size(), stored) == 0, "a stored text is not a prefix of the text");
  fuzz::Check(IsValidUtf8(stored), "a stored text was cut inside a character");

  // Writing the tag back as read leaves it reading the same.
  if (WriteSongTag(file.Path(), tag)) {
    fuzz::Check(SameTag(ReadSongTag(file.Path()), tag), "a tag written back unchanged reads differently");
  }
  return 0;
}
