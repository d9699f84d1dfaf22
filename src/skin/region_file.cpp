/*
 * Converts a list of rectangles to and from a small little-endian binary file and works out where
 * that file lives. SaveRegionFile encodes the list and hands the bytes to WriteSkinFile;
 * LoadRegionFile reads under a size limit and passes the bytes to DecodeRegionFile, which checks
 * the stated sizes before it reads a rectangle. RegionFileToRead picks between a configured path
 * and the default one.
 */
#include "skin/region_file.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "skin/little_endian.h"
#include "skin_file_io.h"

namespace sorvel {
namespace {

constexpr uint8_t kMagic[4] = {'r', 'g', 'n', 0};
constexpr uint32_t kRegionHeaderSize = 32;
constexpr uint32_t kRectanglesType = 1;
constexpr uint32_t kRectBytes = 16;
constexpr uint32_t kTrailerBytes = 36;

// The casts keep the bit pattern, so a negative coordinate such as -1 is stored as FF FF FF FF and
// ReadRect gets it back.
void PutRect(std::vector<uint8_t>& out, const RegionRect& r) {
  PutLe32(out, static_cast<uint32_t>(r.left));
  PutLe32(out, static_cast<uint32_t>(r.top));
  PutLe32(out, static_cast<uint32_t>(r.right));
  PutLe32(out, static_cast<uint32_t>(r.bottom));
}
RegionRect ReadRect(const uint8_t* p) {
  return {static_cast<int32_t>(Le32(p)), static_cast<int32_t>(Le32(p + 4)), static_cast<int32_t>(Le32(p + 8)),
          static_cast<int32_t>(Le32(p + 12))};
}

}  // namespace

std::vector<uint8_t> EncodeRegionFile(std::span<const RegionRect> rects) {
  RegionRect bounds;
  if (!rects.empty()) {
    bounds = rects.front();
    for (const RegionRect& r : rects) {
      bounds.left = std::min(bounds.left, r.left);
      bounds.top = std::min(bounds.top, r.top);
      bounds.right = std::max(bounds.right, r.right);
      bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
  }
  const uint32_t rectBytes = static_cast<uint32_t>(rects.size()) * kRectBytes;
  std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
  // Counts what follows these first eight bytes: two rectangles give 32 + 32 + 36 = 100, in a file
  // of 108 bytes.
  PutLe32(out, kRegionHeaderSize + rectBytes + kTrailerBytes);
  PutLe32(out, kRegionHeaderSize);
  PutLe32(out, kRectanglesType);
  PutLe32(out, static_cast<uint32_t>(rects.size()));
  PutLe32(out, rectBytes);
  PutRect(out, bounds);
  for (const RegionRect& r : rects) PutRect(out, r);
  out.resize(out.size() + kTrailerBytes, 0);
  return out;
}

std::optional<std::vector<RegionRect>> DecodeRegionFile(std::span<const uint8_t> file) {
  if (file.size() < 8 || !std::equal(std::begin(kMagic), std::end(kMagic), file.begin())) return std::nullopt;
  const uint64_t n = Le32(file.data() + 4);
  // The length test above keeps size() - 8 from wrapping. Bytes beyond the stated size are
  // ignored.
  if (n > file.size() - 8 || n < kRegionHeaderSize) return std::nullopt;
  const uint8_t* data = file.data() + 8;
  if (Le32(data) != kRegionHeaderSize || Le32(data + 4) != kRectanglesType) return std::nullopt;
  const uint64_t count = Le32(data + 8);
  // Bounds the reads below: with n = 100, 68 / 16 allows at most 4 rectangles. The trailer need
  // not be present, and the stored bounds and byte count are not consulted.
  if (count > (n - kRegionHeaderSize) / kRectBytes || count > kMaxRegionRects) return std::nullopt;
  std::vector<RegionRect> rects;
  rects.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const RegionRect r = ReadRect(data + kRegionHeaderSize + i * kRectBytes);
    // Zero width or height passes; a single rectangle with reversed edges rejects the whole file.
    if (r.right < r.left || r.bottom < r.top) return std::nullopt;
    rects.push_back(r);
  }
  return rects;
}

bool SaveRegionFile(const std::filesystem::path& path, std::span<const RegionRect> rects) {
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  const std::vector<uint8_t> bytes = EncodeRegionFile(rects);
  return WriteSkinFile(path, bytes);
}

std::optional<std::vector<RegionRect>> LoadRegionFile(const std::filesystem::path& path) {
  const SkinFileBytes file = ReadSkinFile(path, kMaxRegionFileBytes);
  if (file.status != SkinFileStatus::kRead) return std::nullopt;
  return DecodeRegionFile(file.bytes);
}

std::filesystem::path DefaultRegionFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // A relative value is ignored just like an unset or empty one, and the .config folder under HOME
  // is used instead.
  if (config && *config && std::filesystem::path(config).is_absolute()) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : "") / ".config";
  }
  return base / "sorvel" / kRegionFileName;
}

std::filesystem::path RegionFileToRead(std::string_view regionSetting) {
  if (regionSetting.empty()) return DefaultRegionFilePath();
  return std::filesystem::path(std::string(regionSetting));
}

}  // namespace sorvel
