// The region file: the player window's outline cached between runs.
//
// Layout, little-endian: the characters "rgn" and a zero byte; an unsigned 32-bit length n; then
// n bytes of region data: a 32-byte header (header size 32, type 1 = rectangles, rectangle
// count, byte size of the rectangles, bounding rectangle as four signed 32-bit values) followed
// by the rectangles, each left, top, right, bottom as signed 32-bit values (right and bottom
// exclusive). The writer adds 36 zero bytes after the rectangles and counts them in n.
//
// The reader checks every count against n and n against the file: the rectangles the header
// counts must lie within the n bytes, and the n bytes within the file. A region is a plain list
// of rectangles; a wx front end builds a wxRegion by Union()-ing them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sorvel {

struct RegionRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // exclusive
  int32_t bottom = 0;  // exclusive
  friend bool operator==(const RegionRect&, const RegionRect&) = default;
};

inline constexpr char kRegionFileName[] = "sorvel16.rgn";
// The most rectangles a region file may hold. A window shape stored in bands needs one rectangle
// per run of each row: the 139 scanned rows of the 300 columns need at most 139 x 151 (21,000),
// and an outline that alternates pixel by pixel over the whole scanned area is the worst case.
// Files that hold more are no outline of this window (and would only cost time), so they are
// refused, as is a file larger than such a list with room to spare.
inline constexpr uint32_t kMaxRegionRects = 32768;
inline constexpr size_t kMaxRegionFileBytes = size_t{1} << 20;

std::vector<uint8_t> EncodeRegionFile(std::span<const RegionRect> rects);
// The rectangles of a region file's bytes, or nullopt when the file is not a valid region file
// (counts that do not add up, more than kMaxRegionRects rectangles).
std::optional<std::vector<RegionRect>> DecodeRegionFile(std::span<const uint8_t> file);

// Writes the region file atomically (a temporary file renamed over it), creating its folder.
bool SaveRegionFile(const std::filesystem::path& path, std::span<const RegionRect> rects);
// Reads the region file at `path`; nullopt when it is missing, too large or not valid.
std::optional<std::vector<RegionRect>> LoadRegionFile(const std::filesystem::path& path);

// $XDG_CONFIG_HOME/sorvel/sorvel16.rgn (or ~/.config/sorvel/sorvel16.rgn), where the outline is
// saved; the "Region" setting, when not empty, names the file that is read instead.
std::filesystem::path DefaultRegionFilePath();
// The file LoadRegionFile reads for a "Region" setting of `regionSetting`.
std::filesystem::path RegionFileToRead(std::string_view regionSetting);

}  // namespace sorvel
