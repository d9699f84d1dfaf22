// The ID666 tag of an SPC file and the decoding of its texts.
//
// Input: one byte of choices (bit 0: the length is binary, the "TimerFormat" setting), then the
// file's first bytes. Checks what the readers promise: every text is valid UTF-8; a tag read and
// written back unchanged reads the same; a text stored through Utf8ToTagField fits its field and
// is a prefix of the text cut at a character boundary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "settings/settings_store.h"
#include "songfiles/id666_tag.h"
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
  file.Set(data + 1, size - 1);

  const SongTag tag = ReadSongTag(file.Path());
  for (const std::string* text : {&tag.songTitle, &tag.gameTitle, &tag.dumperName, &tag.comments, &tag.dumpDate,
                                  &tag.lengthText, &tag.fadeText, &tag.artist}) {
    fuzz::Check(IsValidUtf8(*text), "a tag text is not UTF-8");
  }
  fuzz::Check(IsValidUtf8(ReadTagTitle(file.Path())), "the title is not UTF-8");
  // A length text such as "-5" reads as a negative length, as the player always has; only that
  // the reading survives is checked.
  (void)ReadPlayLength(settings, file.Path(), (data[0] & 2) != 0);
  (void)ReadFadeLength(settings, file.Path());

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
