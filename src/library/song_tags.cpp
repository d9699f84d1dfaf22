#include "song_tags.h"

#include <cstdio>
#include <cstring>

#include "songfiles/song_file.h"
#include "songfiles/spc_layout.h"

namespace sorvel::library {
namespace {

// A ZSNES state or movie holds the sound unit up to the end of the RAM under the boot ROM.
constexpr size_t kStateSoundEnd = 266815 + 64;

// The leading decimal digits of a tag's number text, as the player reads lengths; 0 for none.
int LeadingNumber(const std::string& text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 100000000) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The dumping programs the ID666 digit and the xid6 byte name.
std::string EmulatorName(int code) {
  switch (code) {
    case 1: return "ZSNES";
    case 2: return "Snes9x";
    case 3: return "ZST2SPC";
    case 5: return "SNEShout";
    case 6: return "ZSNES/W";
    default: return {};
  }
}

int TicksToMs(std::optional<uint32_t> ticks) {
  return ticks ? static_cast<int>(static_cast<uint64_t>(*ticks) * 1000 / kXid6TicksPerSecond) : 0;
}

// The xid6 text where the chunk holds one (it is not cut to the ID666 field's width), else the
// ID666 one.
std::string Prefer(const std::optional<std::string>& extended, const std::string& id666) {
  return extended && !extended->empty() ? *extended : id666;
}

SongTags TagsOf(const SongFile& song) {
  SongTags tags;
  if (song.hasTag) {
    tags.title = song.tag.songTitle;
    tags.game = song.tag.gameTitle;
    tags.artist = song.tag.artist;
    tags.dumper = song.tag.dumperName;
    tags.comments = song.tag.comments;
    tags.date = song.tag.dumpDate;
    tags.lengthSeconds = LeadingNumber(song.tag.lengthText);
    tags.fadeMs = LeadingNumber(song.tag.fadeText);
    if (song.tag.dumpedFrom) tags.emulator = EmulatorName(*song.tag.dumpedFrom);
  }
  if (!song.xid6) return tags;
  const Xid6Tag& x = *song.xid6;
  tags.hasXid6 = true;
  tags.title = Prefer(x.song, tags.title);
  tags.game = Prefer(x.game, tags.game);
  tags.artist = Prefer(x.artist, tags.artist);
  tags.dumper = Prefer(x.dumper, tags.dumper);
  tags.comments = Prefer(x.comments, tags.comments);
  if (x.date && tags.date.empty()) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", *x.date / 10000 % 10000, *x.date / 100 % 100, *x.date % 100);
    tags.date = text;
  }
  if (x.emulator && !EmulatorName(*x.emulator).empty()) tags.emulator = EmulatorName(*x.emulator);
  tags.ostTitle = x.ostTitle.value_or("");
  tags.publisher = x.publisher.value_or("");
  tags.ostDisc = x.ostDisc.value_or(0);
  tags.ostTrack = x.ostTrack ? *x.ostTrack >> 8 : 0;
  tags.copyrightYear = x.copyrightYear.value_or(0);
  tags.introMs = TicksToMs(x.introTicks);
  tags.loopMs = TicksToMs(x.loopTicks);
  tags.endMs = TicksToMs(x.endTicks);
  tags.xidFadeMs = TicksToMs(x.fadeTicks);
  tags.mutedVoices = x.mutedVoices.value_or(0);
  tags.loopCount = x.loopCount.value_or(0);
  tags.amplification = static_cast<int>(x.amplification.value_or(0));
  return tags;
}

}  // namespace

SongBytesRead ReadSongBytes(std::string_view name, std::string_view bytes) {
  SongBytesRead read;
  const bool state = SongFileKindOf(name) == SongFileKind::kState;
  read.kind = state ? SongKind::kState : SongKind::kSpc;
  if (bytes.empty()) {
    read.problem = "the file is empty";
    return read;
  }
  const size_t whole = state ? kStateSoundEnd : kSpcFileSize;
  if (bytes.size() < whole) {
    read.problem = "cut short: " + CountText(static_cast<int64_t>(bytes.size())) + " of the " +
                   CountText(static_cast<int64_t>(whole)) + " bytes of a song image";
    return read;
  }
  if (!state && std::memcmp(bytes.data(), kSpcSignature, kSpcSignatureTextLength) != 0) {
    read.problem = "not an SPC file (no SPC signature)";
    return read;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  read.tags = TagsOf(SongFileFromBytes(std::string(name), std::vector<uint8_t>(data, data + bytes.size())));
  return read;
}

}  // namespace sorvel::library
