/*
 * Lays out a sound unit snapshot as an SPC file and stores it. SpcImageBytes builds the whole file
 * in memory, and WriteSnapshotAsSpc hands it over in one piece.
 */
#include "songfiles/spc_writer.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "files/output_file.h"
#include "songfiles/spc_layout.h"

namespace sorvel {

std::vector<uint8_t> SpcImageBytes(const ApuSnapshot& s) {
  // The zero fill covers whatever is not set below, such as the tag fields.
  std::vector<uint8_t> image(kSpcFileSize, 0);
  std::memcpy(image.data(), kSpcSignature, sizeof kSpcSignature - 1);
  image[kSpcMarkOffset] = 26;
  image[kSpcMarkOffset + 1] = 26;
  image[kSpcTagMarkOffset] = 27;
  image[kSpcVersionOffset] = 30;
  uint8_t* r = image.data() + kSpcRegistersOffset;
  // The low byte goes first: a pc of 0x1234 is stored as 0x34, 0x12.
  r[0] = static_cast<uint8_t>(s.pc & 0xFF);
  r[1] = static_cast<uint8_t>(s.pc >> 8);
  r[2] = s.a;
  r[3] = s.x;
  r[4] = s.y;
  r[5] = s.psw;
  r[6] = s.sp;
  std::memcpy(image.data() + kSpcRamOffset, s.ram, sizeof s.ram);
  std::memcpy(image.data() + kSpcDspOffset, s.dsp, sizeof s.dsp);
  std::memcpy(image.data() + kSpcExtraRamOffset, s.extraRam, sizeof s.extraRam);
  return image;
}

bool WriteSnapshotAsSpc(const ApuSnapshot& snapshot, const std::string& path) {
  const std::filesystem::path target(path);
  std::error_code error;
  // The error code form does not throw on a failure; the return value comes from the replacement
  // alone.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  const std::vector<uint8_t> image = SpcImageBytes(snapshot);
  return ReplaceFileContents(target, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}

}  // namespace sorvel
