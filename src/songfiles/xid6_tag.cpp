// The extended tag: reading its sub-chunks into Xid6Tag and writing Xid6Tag back as a chunk.
#include <cstring>
#include <type_traits>

#include "songfiles/song_file.h"
#include "songfiles/tag_text.h"

namespace sorvel {
namespace {

constexpr char kXid6Header[4] = {'x', 'i', 'd', '6'};
constexpr size_t kHeaderSize = 8;     // "xid6" and the 32-bit chunk size
constexpr size_t kSubHeaderSize = 4;  // id, type and the 16-bit length or value

// Sub-chunk types: the value in the header's 16-bit field, text ending in a zero byte, a 32-bit
// integer.
constexpr uint8_t kTypeData = 0;
constexpr uint8_t kTypeText = 1;
constexpr uint8_t kTypeInteger = 4;

// Dumping tools keep a text to 256 bytes, its zero byte included.
constexpr size_t kMaxTextBytes = 255;

// Every field with its sub-chunk id, in id order: the one list the reader and the writer share.
template <typename Visit>
void ForEachField(Visit&& visit) {
  visit(0x01, &Xid6Tag::song);
  visit(0x02, &Xid6Tag::game);
  visit(0x03, &Xid6Tag::artist);
  visit(0x04, &Xid6Tag::dumper);
  visit(0x05, &Xid6Tag::date);
  visit(0x06, &Xid6Tag::emulator);
  visit(0x07, &Xid6Tag::comments);
  visit(0x10, &Xid6Tag::ostTitle);
  visit(0x11, &Xid6Tag::ostDisc);
  visit(0x12, &Xid6Tag::ostTrack);
  visit(0x13, &Xid6Tag::publisher);
  visit(0x14, &Xid6Tag::copyrightYear);
  visit(0x30, &Xid6Tag::introTicks);
  visit(0x31, &Xid6Tag::loopTicks);
  visit(0x32, &Xid6Tag::endTicks);
  visit(0x33, &Xid6Tag::fadeTicks);
  visit(0x34, &Xid6Tag::mutedVoices);
  visit(0x35, &Xid6Tag::loopCount);
  visit(0x36, &Xid6Tag::amplification);
}

template <typename Member>
using FieldValue =
    typename std::remove_reference_t<decltype(std::declval<Xid6Tag&>().*std::declval<Member>())>::value_type;

uint32_t LittleEndian(std::span<const uint8_t> data) {
  uint32_t value = 0;
  for (size_t i = 0; i < data.size() && i < 4; ++i) value |= uint32_t{data[i]} << (8 * i);
  return value;
}

size_t Padded(size_t length) { return (length + 3) & ~size_t{3}; }

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::optional<Xid6Tag> ParseXid6(std::span<const uint8_t> bytes) {
  if (bytes.size() < kXid6Offset + kHeaderSize ||
      std::memcmp(bytes.data() + kXid6Offset, kXid6Header, sizeof kXid6Header) != 0)
    return std::nullopt;
  const size_t chunkSize = LittleEndian(bytes.subspan(kXid6Offset + 4, 4));
  const std::span<const uint8_t> chunk =
      bytes.subspan(kXid6Offset + kHeaderSize)
          .first(std::min<size_t>(chunkSize, bytes.size() - kXid6Offset - kHeaderSize));

  Xid6Tag tag;
  size_t at = 0;
  while (at + kSubHeaderSize <= chunk.size()) {
    const uint8_t id = chunk[at];
    const uint8_t type = chunk[at + 1];
    const uint16_t field = static_cast<uint16_t>(chunk[at + 2] | (chunk[at + 3] << 8));
    at += kSubHeaderSize;
    std::span<const uint8_t> data;
    if (type != kTypeData) {
      if (field > chunk.size() - at) break;  // cut off: what came before stands
      data = chunk.subspan(at, field);
      at += std::min(Padded(field), chunk.size() - at);
    }
    ForEachField([&](uint8_t fieldId, auto member) {
      if (fieldId != id) return;
      using Value = FieldValue<decltype(member)>;
      if constexpr (std::is_same_v<Value, std::string>) {
        if (type == kTypeData) return;
        const auto* text = reinterpret_cast<const char*>(data.data());
        tag.*member = TagFieldToUtf8(std::string_view(text, strnlen(text, data.size())));
      } else {
        tag.*member = static_cast<Value>(type == kTypeData ? field : LittleEndian(data));
      }
    });
  }
  return tag;
}

std::vector<uint8_t> Xid6ChunkBytes(const Xid6Tag& tag) {
  std::vector<uint8_t> out(kXid6Header, kXid6Header + sizeof kXid6Header);
  PutLittleEndian(out, 0, 4);  // the chunk size, filled in at the end
  ForEachField([&](uint8_t id, auto member) {
    const auto& value = tag.*member;
    if (!value) return;
    using Value = FieldValue<decltype(member)>;
    out.push_back(id);
    if constexpr (std::is_same_v<Value, std::string>) {
      const std::string text = Utf8ToTagField(*value, kMaxTextBytes);
      out.push_back(kTypeText);
      PutLittleEndian(out, static_cast<uint32_t>(text.size() + 1), 2);
      out.insert(out.end(), text.begin(), text.end());
      out.resize(out.size() + Padded(text.size() + 1) - text.size(), 0);
    } else if constexpr (sizeof(Value) <= 2) {
      out.push_back(kTypeData);
      PutLittleEndian(out, *value, 2);
    } else {
      out.push_back(kTypeInteger);
      PutLittleEndian(out, 4, 2);
      PutLittleEndian(out, *value, 4);
    }
  });
  const uint32_t size = static_cast<uint32_t>(out.size() - kHeaderSize);
  for (size_t i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

}  // namespace sorvel
