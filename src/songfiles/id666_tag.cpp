#include "songfiles/id666_tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "files/file_io.h"
#include "song_bytes.h"
#include "songfiles/song_file.h"
#include "songfiles/tag_text.h"

namespace sorvel {
namespace {

struct TextField {
  std::string SongTag::*member;
  size_t offset;
  size_t width;
};

// The eight text fields, in file order.
constexpr std::array<TextField, 8> kTextFields{{
    {&SongTag::songTitle, kSongTitleOffset, kSongTitleWidth},
    {&SongTag::gameTitle, kGameTitleOffset, kGameTitleWidth},
    {&SongTag::dumperName, kDumperNameOffset, kDumperNameWidth},
    {&SongTag::comments, kCommentsOffset, kCommentsWidth},
    {&SongTag::dumpDate, kDumpDateOffset, kDumpDateWidth},
    {&SongTag::lengthText, kLengthTextOffset, kLengthTextWidth},
    {&SongTag::fadeText, kFadeTextOffset, kFadeTextWidth},
    {&SongTag::artist, kArtistOffset, kArtistWidth},
}};

// The tag starts after the 46-byte file header.
constexpr size_t kTagAreaStart = kSongTitleOffset;
// WriteSongTag ends with the dumping program's digit and its zero byte; clearing also zeroes the
// two bytes after them.
constexpr size_t kWrittenTagEnd = kDumpedFromOffset + 2;

// The first kTagAreaEnd bytes of the file (fewer for a short file), read in one go.
struct TagArea {
  std::array<uint8_t, kTagAreaEnd> bytes{};
  size_t size = 0;  // how many of them the file holds

  // A text field's bytes up to its first zero byte, and no further than the file goes.
  std::string_view RawText(size_t offset, size_t width) const {
    if (offset >= size) return {};
    const char* begin = reinterpret_cast<const char*>(bytes.data()) + offset;
    const size_t available = std::min(width, size - offset);
    return std::string_view(begin, strnlen(begin, available));
  }
};

TagArea TagAreaOf(std::span<const uint8_t> bytes) {
  TagArea area;
  area.size = std::min(bytes.size(), area.bytes.size());
  std::copy_n(bytes.begin(), area.size, area.bytes.begin());
  return area;
}

// An unreadable file gives an empty area, so every reader sees empty texts.
TagArea ReadTagArea(const std::string& path) {
  const SongBytes read = ReadSongBytes(path, kTagAreaEnd);
  return read.bytes ? TagAreaOf(*read.bytes) : TagArea{};
}

// Opens an existing file for an in-place tag write and reads its tag area; -1 when the file
// cannot be opened, is not a regular file, or is too short to hold the whole tag area (a tag is
// never written by extending a file), with the reason in *why.
int OpenForTagWrite(const std::string& path, TagArea& area, std::string* why) {
  auto fail = [&](std::string reason, int fd) {
    if (why) *why = std::move(reason);
    if (fd >= 0) ::close(fd);
    return -1;
  };
  // O_NONBLOCK: nothing but a regular file is written, and the check needs the file open.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno), -1);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(std::strerror(errno), fd);
  if (!S_ISREG(info.st_mode)) return fail("not a regular file", fd);
  if (info.st_size < static_cast<off_t>(kTagAreaEnd)) return fail("the file is too short to hold an ID666 tag", fd);
  if (!ReadAt(fd, 0, area.bytes.data(), area.bytes.size(), &area.size)) return fail(std::strerror(errno), fd);
  if (area.size < kTagAreaEnd) return fail("the file is too short to hold an ID666 tag", fd);
  return fd;
}

// Writes bytes [kTagAreaStart, end) of the area back in one call; the bytes between the fields
// are written with the values just read.
bool WriteTagAreaAndClose(int fd, const TagArea& area, size_t end, std::string* why) {
  bool ok = WriteAllAt(fd, kTagAreaStart, area.bytes.data() + kTagAreaStart, end - kTagAreaStart);
  if (!ok && why) *why = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (why) *why = std::strerror(errno);
  }
  return ok;
}

void PutField(TagArea& area, size_t offset, size_t width, std::string_view bytes) {
  std::memset(area.bytes.data() + offset, 0, width);
  if (!bytes.empty()) std::memcpy(area.bytes.data() + offset, bytes.data(), std::min(bytes.size(), width));
}

std::string DecimalText(uint32_t value) { return std::to_string(value); }

}  // namespace

SongTag ParseSongTag(std::span<const uint8_t> bytes) {
  const TagArea area = TagAreaOf(bytes);
  SongTag tag;
  for (const TextField& field : kTextFields)
    tag.*field.member = TagFieldToUtf8(area.RawText(field.offset, field.width));
  if (kDumpedFromOffset < area.size) {
    tag.dumpedFromByte = area.bytes[kDumpedFromOffset];
    if (tag.dumpedFromByte >= '0' && tag.dumpedFromByte <= '3') tag.dumpedFrom = tag.dumpedFromByte - '0';
  }
  return tag;
}

SongTag ReadSongTag(const std::string& path) {
  const SongBytes read = ReadSongBytes(path, kTagAreaEnd);
  return ParseSongTag(read.bytes ? std::span<const uint8_t>(*read.bytes) : std::span<const uint8_t>());
}

bool WriteSongTag(const std::string& path, const SongTag& tag, std::string* why) {
  TagArea area;
  const int fd = OpenForTagWrite(path, area, why);
  if (fd < 0) return false;
  for (const TextField& field : kTextFields) {
    const std::string_view raw = area.RawText(field.offset, field.width);
    const std::string& text = tag.*field.member;
    // A field the user left alone keeps the bytes it had (whatever code page they are in);
    // only the padding after its text is zeroed.
    if (TagFieldToUtf8(raw) == text) {
      PutField(area, field.offset, field.width, std::string(raw));
    } else {
      PutField(area, field.offset, field.width, Utf8ToTagField(text, field.width));
    }
  }
  if (tag.dumpedFrom && *tag.dumpedFrom >= 0 && *tag.dumpedFrom <= 9) {
    area.bytes[kDumpedFromOffset] = static_cast<uint8_t>('0' + *tag.dumpedFrom);
    area.bytes[kDumpedFromOffset + 1] = 0;
  }
  return WriteTagAreaAndClose(fd, area, kWrittenTagEnd, why);
}

bool ClearSongTag(const std::string& path, std::string* why) {
  TagArea area;
  const int fd = OpenForTagWrite(path, area, why);
  if (fd < 0) return false;
  for (const TextField& field : kTextFields) PutField(area, field.offset, field.width, {});
  // An empty tag still says "no limit" in its length field.
  PutField(area, kLengthTextOffset, kLengthTextWidth, "0");
  std::memset(area.bytes.data() + kDumpedFromOffset, 0, kTagAreaEnd - kDumpedFromOffset);
  return WriteTagAreaAndClose(fd, area, kTagAreaEnd, why);
}

std::string ReadTagTitle(const std::string& path) {
  return TagFieldToUtf8(ReadTagArea(path).RawText(kSongTitleOffset, kSongTitleWidth));
}

std::string PlayLengthText(const SongFile& song, bool binaryLength) {
  const TagArea area = TagAreaOf(song.bytes);
  if (!binaryLength) return TagFieldToUtf8(area.RawText(kLengthTextOffset, kLengthTextWidth));
  // The SPCAmp form: seconds as a 16-bit little-endian number in the first two bytes.
  if (kLengthTextOffset + 1 >= area.size) return {};
  return DecimalText(area.bytes[kLengthTextOffset] | (area.bytes[kLengthTextOffset + 1] << 8));
}

}  // namespace sorvel
