// Song files with an extended (xid6) tag, for the tests of the song-file reader, --info and the
// tag editor: every field set, and the chunk put after an image.
#pragma once

#include <cstdint>
#include <vector>

#include "songfiles/song_file.h"

namespace sorvel::test {

// Every field of the extended tag set: texts with an accent and one as long as dumpers write.
inline Xid6Tag EveryXid6Field() {
  Xid6Tag tag;
  tag.song =
      "Cr\xC3\xA9"
      "dits";
  tag.game = "Game";
  tag.artist = "Composer";
  tag.dumper = "Dumper";
  tag.date = 19950321;
  tag.emulator = 2;
  tag.comments = std::string(255, 'c');
  tag.ostTitle = "Soundtrack";
  tag.ostDisc = 2;
  tag.ostTrack = (14 << 8) | 'b';
  tag.publisher = "Publisher";
  tag.copyrightYear = 1995;
  tag.introTicks = 64000 * 12;
  tag.loopTicks = 64000 * 30 + 32000;
  tag.endTicks = 0;
  tag.fadeTicks = 64000 * 5;
  tag.mutedVoices = 0x81;
  tag.loopCount = 3;
  tag.amplification = 0x18000;
  return tag;
}

// The SPC image with `tag`'s chunk at $10200 (anything after the image is replaced).
inline std::vector<uint8_t> WithXid6(std::vector<uint8_t> image, const Xid6Tag& tag) {
  const std::vector<uint8_t> chunk = Xid6ChunkBytes(tag);
  image.resize(kXid6Offset);
  image.insert(image.end(), chunk.begin(), chunk.end());
  return image;
}

}  // namespace sorvel::test
